#include "platform/Spooler.h"

#include <cups/cups.h>

namespace platform {

std::vector<std::string> ListSpoolerPrinters()
{
    std::vector<std::string> names;
    cups_dest_t* dests = nullptr;
    int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i) {
        if (dests[i].instance != nullptr || dests[i].name == nullptr) continue;
        names.emplace_back(dests[i].name);
    }
    cupsFreeDests(count, dests);
    return names;
}

namespace {

// The state the server gives for a job; 0 when it cannot be asked.
int JobState(int jobId)
{
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    int state = 0;
    if (response) {
        if (ipp_attribute_t* a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) state = ippGetInteger(a, 0);
        ippDelete(response);
    }
    return state;
}

}  // namespace

SpoolerJob::~SpoolerJob() { Close(); }

bool SpoolerJob::Open(const std::string& queue, const std::string& documentName)
{
    Close();
    if (queue.empty()) return false;
    // Each job talks over a connection of its own, so that an unfinished upload can be dropped
    // without disturbing other requests.
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
    if (!http) return false;
    int id = cupsCreateJob(http, queue.c_str(), documentName.c_str(), 0, nullptr);
    if (id <= 0) {
        httpClose(http);
        return false;
    }
    if (cupsStartDocument(http, queue.c_str(), id, documentName.c_str(), CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
        httpClose(http);
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), id, 0);
        return false;
    }
    queue_ = queue;
    http_ = http;
    jobId_ = id;
    written_ = 0;
    return true;
}

bool SpoolerJob::Write(const char* data, size_t size)
{
    if (jobId_ <= 0) return false;
    if (size == 0) return true;
    if (cupsWriteRequestData(static_cast<http_t*>(http_), data, size) != HTTP_STATUS_CONTINUE) return false;
    written_ += size;
    return true;
}

bool SpoolerJob::Close()
{
    if (jobId_ <= 0) return false;
    http_t* http = static_cast<http_t*>(http_);
    bool ok = true;
    if (written_ > 0) {
        ok = cupsFinishDocument(http, queue_.c_str()) == IPP_STATUS_OK;
        httpClose(http);
        // A job the server already ended (cancelled or aborted) delivers nothing.
        if (ok) {
            const int state = JobState(jobId_);
            ok = state != IPP_JSTATE_CANCELED && state != IPP_JSTATE_ABORTED;
        }
    } else {
        // A job without data is dropped: abandon the upload and cancel the job.
        httpClose(http);
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue_.c_str(), jobId_, 0);
    }
    http_ = nullptr;
    jobId_ = 0;
    written_ = 0;
    queue_.clear();
    return ok;
}

}  // namespace platform
