#include "link/IdentifyAnswer.h"

#include "platform/AnsiText.h"

#include <cstddef>

namespace {

// Two words with exactly one blank between them, after trimming.
bool IsTwoWordLine(const std::string& line)
{
    const std::string trimmed = TrimAnsi(line);
    const auto blank = trimmed.find(' ');
    if (blank == std::string::npos || blank == 0 || blank + 1 >= trimmed.size()) return false;
    return trimmed.find(' ', blank + 1) == std::string::npos;
}

}  // namespace

const IdentifyMarkers kFirmwareLineMarkers{"F/W"};
const IdentifyMarkers kFirmwareOrModelLineMarkers{"F/W :", "Model :"};

bool IdentifyAnswerComplete(const std::string& text, const IdentifyMarkers& markers)
{
    IdentifyAnswerWatch watch(markers);
    return watch.Add(text);
}

bool IdentifyAnswerWhole(const std::string& text, const IdentifyMarkers& markers, bool endedBySilence)
{
    IdentifyAnswerWatch watch(markers);
    return watch.Add(text) || (endedBySilence && watch.WholeAtSilence());
}

std::string FirmwareTextOfIdentify(const std::string& reply)
{
    const std::string marker = "F/W :";
    const size_t at = reply.find(marker);
    if (at == std::string::npos) return std::string();
    std::string text = reply.substr(at + marker.size());
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return text;
}

bool IdentifyAnswerWatch::WholeAtSilence() const
{
    if (AnswerLength() != std::string::npos) return true;
    // A CR the silence left without its LF has ended the line already; line_ still holds it.
    if (line_.empty()) return false;
    if (boot_) {
        // The marker's line ended by silence counts once something stands after the marker: a
        // printer that fell quiet right after "F/W :" has not said its version.
        for (const std::string& marker : markers_) {
            const size_t at = marker.empty() ? std::string::npos : line_.find(marker);
            if (at == std::string::npos) continue;
            const std::string after = TrimAnsi(line_.substr(at + marker.size()));
            if (after.find_first_not_of(": ") != std::string::npos) return true;
        }
        return false;
    }
    return IsTwoWordLine(line_);
}

void IdentifyAnswerWatch::LineEnded(size_t end)
{
    if (markerLineEnd_ == std::string::npos) {
        for (const std::string& marker : markers_) {
            if (!marker.empty() && line_.find(marker) != std::string::npos) {
                markerLineEnd_ = end;
                break;
            }
        }
    }
    if (twoWordsLineEnd_ == std::string::npos && IsTwoWordLine(line_)) twoWordsLineEnd_ = end;
    line_.clear();
}

size_t IdentifyAnswerWatch::AnswerLength() const { return boot_ ? markerLineEnd_ : twoWordsLineEnd_; }

bool IdentifyAnswerWatch::Add(const std::string& piece)
{
    const std::string seen = tail_ + piece;
    if (seen.find("BOOT") != std::string::npos) boot_ = true;
    tail_ = seen.size() > 3 ? seen.substr(seen.size() - 3) : seen;

    for (char c : piece) {
        if (crPending_) {
            // A CR followed by anything ends its line; an LF right after it is part of that end.
            crPending_ = false;
            if (c == '\n') {
                LineEnded(++fed_);
                continue;
            }
            LineEnded(fed_);
        }
        ++fed_;
        if (c == '\r') {
            crPending_ = true;
        } else if (c == '\n') {
            LineEnded(fed_);
        } else {
            line_ += c;
        }
    }
    return AnswerLength() != std::string::npos;
}
