// Sends an LCD firmware image inside its command sequence: "~@MW", "~O", "~@MW", twenty CR,
// the firmware header, the image in one write, the CRC-16 trailer, the 0x00..0x7F tail, "~Z".
// Progress goes in fixed steps to 100.
#pragma once

#include "pages/update/ThreadUpdateFW.h"

class ThreadUpdateLcdFW : public cUpdateThread {
public:
    ThreadUpdateLcdFW(bool createSuspended, std::shared_ptr<const QByteArray> image, const strConnPara& connection,
                      int rowId);
    ~ThreadUpdateLcdFW() override;

protected:
    void run() override;
};
