/*
 * Checks one answer to the network search: it walks the CR LF lines from the leading "P", passes
 * over the first 12 bytes of the fourth line, and gives the fifth line as the printer's port only
 * when it reads as a decimal port.
 */
#include "link/SearchAnswer.h"

#include <algorithm>

namespace {

bool IsPortText(const std::string& text)
{
    // Nine digits at most keep the running value within a long before the range test.
    if (text.empty() || text.size() > 9) return false;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}

}  // namespace

bool ParseSearchAnswer(const char* data, size_t size, std::string* portText)
{
    portText->clear();
    size = std::min(size, kSearchAnswerMax);
    if (size == 0 || data[0] != 'P') return false;
    // Line ends are looked for in the first 1023 positions only.
    const size_t limit = std::min(size, kSearchAnswerMax - 1);
    int lineEnds = 0;
    size_t lineStart = 0;
    size_t i = 0;
    while (i < limit && lineEnds < 7) {
        if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') {
            ++lineEnds;
            if (lineEnds == 5) {
                // A fifth line "9100" gives port text "9100"; "0" or "65536" fails.
                std::string line(data + lineStart, i - lineStart);
                if (!IsPortText(line)) return false;
                *portText = line;
                return true;
            }
            i += 2;
            lineStart = i;
            // Skipping these bytes keeps a CR LF inside them from counting as a line end.
            if (lineEnds == 3) i += 12;  // the start of the fourth line is binary
            continue;
        }
        ++i;
    }
    return false;
}
