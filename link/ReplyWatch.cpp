#include "link/ReplyWatch.h"

bool IsCutShort(WaitEnd end)
{
    return end == WaitEnd::Closed || end == WaitEnd::TimeBound || end == WaitEnd::SizeBound ||
           end == WaitEnd::Cancelled;
}

std::string WaitEndText(WaitEnd end)
{
    switch (end) {
    case WaitEnd::Closed: return "the printer closed the connection before the reply was complete";
    case WaitEnd::TimeBound: return "the reply did not end in time";
    case WaitEnd::SizeBound: return "the reply was too large";
    case WaitEnd::Cancelled: return "cancelled";
    default: return std::string();
    }
}

std::string CutShortLine(const std::string& exchange, WaitEnd end) { return exchange + " : " + WaitEndText(end); }

std::string IncompleteReplyLine(const std::string& exchange, bool anythingArrived)
{
    return exchange + (!anythingArrived ? " : the printer did not answer" : " : the reply stopped before it was complete");
}

ReplyWatch::ReplyWatch(const LinkSettings& settings)
    : start_(std::chrono::steady_clock::now()),
      totalMs_(settings.replyTotalLimitMs > 0 ? settings.replyTotalLimitMs : kReplyTotalLimitMs),
      sizeLimit_(settings.replySizeLimit > 0 ? settings.replySizeLimit : kReplySizeLimit)
{
}

bool ReplyWatch::Over(size_t receivedBytes, bool peerClosed)
{
    if (LinkShuttingDown()) end_ = WaitEnd::Cancelled;
    else if (peerClosed) end_ = WaitEnd::Closed;
    else if (receivedBytes >= sizeLimit_) end_ = WaitEnd::SizeBound;
    else if (std::chrono::steady_clock::now() - start_ >= std::chrono::milliseconds(totalMs_)) end_ = WaitEnd::TimeBound;
    else return false;
    return true;
}
