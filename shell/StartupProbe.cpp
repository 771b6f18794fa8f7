#include "shell/StartupProbe.h"

#include "services/Cfunc.h"

#include <vector>

StartupProbeResult ParseStartupProbe(const std::string& answer)
{
    StartupProbeResult r;
    if (answer.find("BOOT") != std::string::npos && answer.find("F/W") != std::string::npos) {
        std::string text = answer;
        const std::string marker = "F/W :";
        auto pos = answer.find(marker);
        if (pos != std::string::npos) {
            // The answer's closing line end is left out (only a CR or LF: a version that arrives
            // without one keeps its last character).
            size_t from = pos + marker.size();
            size_t end = answer.size();
            if (end > from && (answer[end - 1] == '\r' || answer[end - 1] == '\n')) --end;
            text = TrimAnsi(from < end ? answer.substr(from, end - from) : std::string());
            auto blank = text.find(' ');
            if (blank != std::string::npos) r.model = TrimAnsi(text.substr(0, blank + 1));
        }
        for (auto& c : text) {
            if (c == '\r' || c == '\n') c = ' ';
        }
        text = TrimAnsi(text);
        r.form = StartupProbeResult::Boot;
        r.identifyText = text;
        r.firmware = text;
        return r;
    }
    const std::string trimmed = TrimAnsi(answer);
    std::vector<std::string> pieces;
    cFunc().SplitText(" ", trimmed, pieces);
    if (pieces.size() == 2) {
        r.form = StartupProbeResult::Plain;
        r.model = pieces[0];
        r.firmware = pieces[1];
        r.identifyText = trimmed;
    }
    return r;
}
