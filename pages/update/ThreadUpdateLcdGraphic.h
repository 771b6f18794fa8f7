// Sends an LCD graphic file record by record (a record begins with "~LOA"): nine CR, the 23-byte
// record header, the body in 2048-byte pieces, four CR. When the file begins with a record, the
// threads of a run meet after the first header before any body goes out.
#pragma once

#include "pages/update/ThreadUpdateFW.h"

#include <condition_variable>
#include <mutex>
#include <vector>

// Where the graphic threads of one run meet: each arrives once; a waiting thread goes on when
// all have arrived or the wait has run out.
class cUpdateStartBarrier {
public:
    explicit cUpdateStartBarrier(int parties) : parties_(parties) {}
    void Arrive();
    // Arrives, then waits up to ms for the others; true when all came.
    bool ArriveAndWait(int ms);
    int Arrived() const;

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    int parties_;
    int arrived_ = 0;
};

// Positions at which a record ("~LOA") begins.
bool IsGraphicRecordStart(const char* data, qint64 size, qint64 pos);
int CountGraphicRecords(const char* data, qint64 size);

class ThreadUpdateLcdGraphic : public cUpdateThread {
public:
    ThreadUpdateLcdGraphic(bool createSuspended, std::shared_ptr<cUpdateStartBarrier> barrier,
                           std::shared_ptr<const QByteArray> image, const strConnPara& connection, int rowId);
    ~ThreadUpdateLcdGraphic() override;

    std::shared_ptr<cUpdateStartBarrier> Barrier;

protected:
    void run() override;

private:
    // Sends the file; true when all of it went out.
    bool Execute(RalvoPrinter& printer);
    // Sent := the records whose last byte the printer has acknowledged (delivered: the bytes it
    // has acknowledged on the connection).
    void CountAcknowledged(const RalvoPrinter& printer);
    void CountAcknowledged(size_t delivered);
    bool arrived_ = false;
    // Where on the connection each record handed to the port ends, in order.
    std::vector<qint64> recordEnds_;
    size_t acknowledged_ = 0;
};
