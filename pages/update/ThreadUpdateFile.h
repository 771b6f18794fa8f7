// Sends a setting file or an object file unchanged, in 1024-byte blocks, each write after a
// 10 ms pause; the tail goes out byte by byte.
#pragma once

#include "pages/update/ThreadUpdateFW.h"

class ThreadUpdateFile : public cUpdateThread {
public:
    ThreadUpdateFile(bool createSuspended, std::shared_ptr<const QByteArray> image, const strConnPara& connection,
                     int rowId);
    ~ThreadUpdateFile() override;

protected:
    void run() override;
};
