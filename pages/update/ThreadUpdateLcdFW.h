// Sends an LCD firmware image inside its command sequence: "~@MW", "~O", "~@MW", twenty CR,
// the firmware header, the image in one write, the CRC-16 trailer, the 0x00..0x7F tail, "~Z".
// Progress goes in fixed steps to 100; a step shows once the printer has taken (over TCP:
// acknowledged) everything sent before it.
#pragma once

#include "pages/update/ThreadUpdateFW.h"

#include <deque>
#include <utility>

class ThreadUpdateLcdFW : public cUpdateThread {
public:
    ThreadUpdateLcdFW(bool createSuspended, std::shared_ptr<const QByteArray> image, const strConnPara& connection,
                      int rowId);
    ~ThreadUpdateLcdFW() override;

protected:
    void run() override;

private:
    // The step reached once everything handed so far has reached the printer.
    void Step(const RalvoPrinter& printer, int step);
    // Shows the last step whose bytes the printer has taken (taken: the bytes it has taken).
    void ShowTaken(const RalvoPrinter& printer);
    void ShowTaken(qint64 taken);

    std::deque<std::pair<qint64, int>> steps_;   // (bytes handed before the step, step)
};
