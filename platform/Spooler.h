// Spooler printers through CUPS: the local queues, and raw jobs sent to one of them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// The names of the queues the CUPS server offers (instances left out), in its order.
std::vector<std::string> ListSpoolerPrinters();

// One raw job on one queue. Data reaches the printer once the job is finished (Close); a job
// that got no data is cancelled instead. Nothing can be read back through the spooler.
class SpoolerJob {
public:
    SpoolerJob() = default;
    ~SpoolerJob();
    SpoolerJob(const SpoolerJob&) = delete;
    SpoolerJob& operator=(const SpoolerJob&) = delete;

    // Creates the job (document name documentName, raw format) on the named queue.
    bool Open(const std::string& queue, const std::string& documentName);
    bool IsOpen() const { return jobId_ > 0; }
    int JobId() const { return jobId_; }
    bool Write(const char* data, size_t size);
    // Finishes the job (or cancels it when it holds no data). True when the job was accepted.
    bool Close();

private:
    std::string queue_;
    void* http_ = nullptr;   // the job's own connection to the server
    int jobId_ = 0;
    size_t written_ = 0;
};

}  // namespace platform
