// How a wait for a reply ends, and the watch that holds every wait to its bounds.
#pragma once

#include "link/LinkState.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>

enum class WaitEnd {
    Complete,     // the reply is all there (its end marker came)
    Inactivity,   // the printer said nothing for the wait's inactivity time-out
    Closed,       // the printer closed the connection (or the device hung up)
    TimeBound,    // the reply went on longer than any reply may
    SizeBound,    // the reply grew larger than any reply may
    Cancelled,    // the program is shutting down
};

// What a reader makes of a reply so far, told piece by piece as it arrives.
enum class ReplyProgress {
    Incomplete,    // what the exchange needs has not all come
    WholeIfQuiet,  // all there once the printer falls quiet: its last line needs no line end
    Whole,         // all there now
};

// True for the ends that cut a reply short: the printer closing, a bound, or the program closing.
bool IsCutShort(WaitEnd end);

// What cut a reply short, for the page's message or memo line; empty for the other ends.
std::string WaitEndText(WaitEnd end);

// The line a page shows when an exchange's reply was cut short: "<exchange> : <reason>".
std::string CutShortLine(const std::string& exchange, WaitEnd end);

// The line a page shows when a reply ended (the printer fell silent) before the text that marks
// it whole: "<exchange> : the printer did not answer" when nothing came, else "<exchange> : the
// reply stopped before it was complete".
std::string IncompleteReplyLine(const std::string& exchange, bool anythingArrived);

// Follows the lines of a one-line answer as it grows, given only what is new each time, for an
// answer the printer may precede with its echo of the query (the query without its line ends).
// A line of blanks and control characters alone counts for nothing; a line with text that reads
// as the echo is passed over (only the first such line, or every one); any other line with text
// is the answer. Only the start of the current line is kept, so a reply without line ends costs
// no more than its length.
class AnswerLineWatch {
public:
    enum class LineEnd { CrOrLf, LfOnly };
    enum class EchoAt { FirstLine, AnyLine };
    AnswerLineWatch(std::string echo, LineEnd lineEnd, EchoAt echoAt)
        : echo_(std::move(echo)), crEndsLine_(lineEnd == LineEnd::CrOrLf), echoOnAnyLine_(echoAt == EchoAt::AnyLine)
    {
    }
    // True once an answer line has ended; it stays true.
    bool Add(const std::string& piece);
    bool AnswerLineEnded() const { return answerLine_; }
    // True when the reply so far holds the answer once the printer's silence ends its last line:
    // an answer line has ended, or the current line holds text that is not the echo (nor the
    // start of it, where an echo may come).
    bool AnswerAtSilence() const;
    // The current line's text, blanks and control characters at its ends left out (only its
    // start when it is longer than the echo).
    std::string CurrentLine() const;
    // Text came after the last line end: the reply so far stops inside a line.
    bool InsideLine() const { return !line_.empty(); }
    bool EchoSeen() const { return echoSeen_; }

private:
    std::string echo_;
    bool crEndsLine_;
    bool echoOnAnyLine_;
    std::string line_;            // the current line from its first character above a blank, cut short
    bool cut_ = false;            // text came beyond what line_ keeps
    bool textLineEnded_ = false;  // a line with text has ended
    bool echoSeen_ = false;
    bool answerLine_ = false;
};

// Follows a reply piece by piece for the line that holds a marker (the listing's "Code Page:", the
// dot test's "Bad Dot", the sensing report's "Page:", the NETCONFIG reply's "^Y"): tells when the
// marker has come, when its line has ended (an LF, or a CR with anything after it: a CR at the very
// end may yet be followed by its LF, so a CR LF split between reads is one line end) and what
// stands after the marker in that line. Looks only at what is new and the few characters before
// it that could begin the marker, so a long reply costs no more than its length.
class MarkerLineWatch {
public:
    explicit MarkerLineWatch(std::string marker) : marker_(std::move(marker)) {}
    // Takes the next piece (only what is new); how the reply stands: whole once the marker's line
    // has ended, whole if the printer falls quiet once the marker has come (its silence ends that
    // line), else incomplete.
    ReplyProgress Add(const std::string& piece);
    bool Seen() const { return seen_; }
    bool LineEnded() const { return ended_; }
    // What came after the marker in its line, without its line end (only its first
    // kAfterMarkerKept characters).
    const std::string& AfterMarker() const { return after_; }
    // The marker's line carries a value: something other than blanks, colons and control
    // characters stands after the marker ("Bad Dot : 2", not "Bad Dot :").
    bool HasValue() const;
    // Characters looked at so far, over all pieces.
    size_t Looked() const { return looked_; }

    static constexpr size_t kAfterMarkerKept = 256;

private:
    std::string marker_;
    std::string carry_;   // before the marker: its last characters, fewer than the marker's
    std::string after_;
    bool seen_ = false;
    bool crPending_ = false;   // the marker's line stopped at a CR, so far the last character
    bool ended_ = false;
    size_t looked_ = 0;
};

// Started when a wait starts; asked after every read whether a bound ends the wait.
class ReplyWatch {
public:
    explicit ReplyWatch(const LinkSettings& settings);
    // True when the wait must end: the program is shutting down, the printer closed, the wait
    // has run its total time (or the thread's LinkTimeBound has passed) or the reply reached the
    // size bound. End() then says which.
    bool Over(size_t receivedBytes, bool peerClosed);
    WaitEnd End() const { return end_; }

private:
    std::chrono::steady_clock::time_point start_;
    int totalMs_;
    size_t sizeLimit_;
    WaitEnd end_ = WaitEnd::Complete;
};

// The end a reply wait looks for: its marker (the first place it occurs), then a CR after it and
// at least one more character. Given the reply as it grows, it looks only at what is new since
// the last look (and the marker's length less one characters before it, for a marker split
// between reads), so a long reply costs no more than its length.
class ReplyMarkerWatch {
public:
    explicit ReplyMarkerWatch(std::string marker) : marker_(std::move(marker)) {}
    // True once the text (the whole reply so far; it only ever grows) holds the end. An empty
    // marker never ends the reply.
    bool Seen(const std::string& text);
    // Characters looked at so far, over all calls: each new character once or twice, and per call
    // fewer than the marker's length of the old ones.
    size_t Looked() const { return looked_; }

private:
    std::string marker_;
    size_t searchFrom_ = 0;                  // the marker does not start before this
    size_t markerEnd_ = std::string::npos;   // just after the marker, once found
    size_t crFrom_ = 0;                      // no CR after the marker before this
    size_t looked_ = 0;
};
