/*
 * Watches reply waits. ReplyWatch holds a wait's total-time and size bounds and names the end that
 * cut it short. ReplyMarkerWatch spots a marker followed by a CR and one more character,
 * AnswerLineWatch tells answer lines from an echo, and MarkerLineWatch gathers the rest of the
 * line after a marker. These watches are fed incrementally, keeping search positions or a short
 * carry between calls, with looked_ counting the characters examined. The free functions turn a
 * WaitEnd into report text.
 */
#include "link/ReplyWatch.h"

#include "platform/AnsiText.h"

bool IsCutShort(WaitEnd end)
{
    // Any other end, such as Complete or Inactivity, gives false.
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

// Settings of zero or less fall back to kReplyTotalLimitMs and kReplySizeLimit.
ReplyWatch::ReplyWatch(const LinkSettings& settings)
    : start_(std::chrono::steady_clock::now()),
      totalMs_(settings.replyTotalLimitMs > 0 ? settings.replyTotalLimitMs : kReplyTotalLimitMs),
      sizeLimit_(settings.replySizeLimit > 0 ? settings.replySizeLimit : kReplySizeLimit)
{
}

bool ReplyWatch::Over(size_t receivedBytes, bool peerClosed)
{
    // Ends are tested in priority order: shutdown, then the printer closing, then size, then time.
    // end_ is left alone when none applies.
    if (LinkShuttingDown()) end_ = WaitEnd::Cancelled;
    else if (peerClosed) end_ = WaitEnd::Closed;
    else if (receivedBytes >= sizeLimit_) end_ = WaitEnd::SizeBound;
    else if (std::chrono::steady_clock::now() - start_ >= std::chrono::milliseconds(totalMs_) || LinkTimeBoundPassed())
        end_ = WaitEnd::TimeBound;
    else return false;
    return true;
}

bool ReplyMarkerWatch::Seen(const std::string& text)
{
    if (marker_.empty()) return false;
    if (markerEnd_ == std::string::npos) {
        if (text.size() < marker_.size()) return false;
        const size_t at = text.find(marker_, searchFrom_);
        if (at == std::string::npos) {
            // Only the last characters, fewer than the marker's length, may begin one yet.
            const size_t next = text.size() - marker_.size() + 1;
            looked_ += text.size() - searchFrom_;
            searchFrom_ = next;
            return false;
        }
        looked_ += at + marker_.size() - searchFrom_;
        markerEnd_ = at + marker_.size();
        crFrom_ = markerEnd_;
    }
    // A CR after the marker, followed by at least one more character.
    if (text.size() < 2 || crFrom_ >= text.size() - 1) return false;
    const size_t limit = text.size() - 1;
    const size_t cr = text.find('\r', crFrom_);
    if (cr != std::string::npos && cr < limit) {
        looked_ += cr + 1 - crFrom_;
        crFrom_ = cr;
        return true;
    }
    looked_ += limit - crFrom_;
    crFrom_ = limit;
    return false;
}

bool AnswerLineWatch::Add(const std::string& piece)
{
    // A line longer than the echo is no echo: only that much of it is kept.
    const size_t keep = echo_.size() + 1;
    for (const char c : piece) {
        const bool text = static_cast<unsigned char>(c) > ' ';
        if (c == '\n' || (c == '\r' && crEndsLine_)) {
            if (!line_.empty()) {
                // Unless echoOnAnyLine_ is set, only the first text line can be the echo; empty
                // lines are ignored altogether.
                const bool echo =
                    (echoOnAnyLine_ || !textLineEnded_) && !cut_ && TrimAnsi(line_) == echo_;
                if (echo) echoSeen_ = true;
                else answerLine_ = true;
                textLineEnded_ = true;
            }
            line_.clear();
            cut_ = false;
        } else if (line_.empty() && !text) {
            // Before the line's text.
        } else if (line_.size() < keep) {
            line_ += c;
        } else if (text) {
            cut_ = true;
        }
    }
    return answerLine_;
}

bool AnswerLineWatch::AnswerAtSilence() const
{
    if (answerLine_) return true;
    const std::string line = CurrentLine();
    if (line.empty()) return false;
    // Where an echo may still stand, a line that reads as the echo (or its start) is no answer.
    const bool echoPossible = echoOnAnyLine_ || !textLineEnded_;
    // An unfinished line that is the start of the echo, such as "AB" for "ABC", may still be the
    // echo.
    if (echoPossible && !cut_ && !echo_.empty() && echo_.compare(0, line.size(), line) == 0) return false;
    return true;
}

std::string AnswerLineWatch::CurrentLine() const { return TrimAnsi(line_); }

ReplyProgress MarkerLineWatch::Add(const std::string& piece)
{
    if (!ended_ && !piece.empty() && !marker_.empty()) {
        std::string text;
        size_t from = 0;
        bool look = true;
        if (seen_) {
            text = piece;
        } else {
            // Before the marker is seen, the carry from the last call is joined in front so a
            // split marker is found.
            text = carry_ + piece;
            looked_ += text.size();
            const size_t at = text.find(marker_);
            if (at == std::string::npos) {
                // Only the last characters, fewer than the marker's length, may begin one yet.
                const size_t keep = marker_.size() - 1;
                carry_ = text.size() > keep ? text.substr(text.size() - keep) : text;
                return ReplyProgress::Incomplete;
            }
            seen_ = true;
            carry_.clear();
            from = at + marker_.size();
            look = false;   // counted above
        }
        for (size_t i = from; i < text.size(); ++i) {
            if (look) ++looked_;
            const char c = text[i];
            // A CR followed by anything, or an LF, ends the line.
            if (crPending_ || c == '\n') {
                ended_ = true;
                break;
            }
            if (c == '\r') crPending_ = true;
            else if (after_.size() < kAfterMarkerKept) after_ += c;
        }
    }
    if (ended_) return ReplyProgress::Whole;
    return seen_ ? ReplyProgress::WholeIfQuiet : ReplyProgress::Incomplete;
}

bool MarkerLineWatch::HasValue() const
{
    for (const char c : after_) {
        // " : " gives false, while " : 300" gives true.
        if (static_cast<unsigned char>(c) > ' ' && c != ':') return true;
    }
    return false;
}
