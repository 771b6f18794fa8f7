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
