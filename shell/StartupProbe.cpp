/*
 * Sorts the identify answer into boot, plain or unrecognised form and fills the model, the
 * firmware and the status-bar text to match.
 */
#include "shell/StartupProbe.h"

#include "link/IdentifyAnswer.h"
#include "services/Cfunc.h"

#include <vector>

StartupProbeResult ParseStartupProbe(const std::string& answer)
{
    StartupProbeResult r;
    if (answer.find("BOOT") != std::string::npos && answer.find("F/W") != std::string::npos) {
        std::string text = answer;
        // Without "F/W :" the whole answer, with its line ends blanked and trimmed, becomes the
        // firmware text and no model is set.
        if (answer.find("F/W :") != std::string::npos) {
            // To the answer's end without its closing line end: a version the printer's silence
            // ended, without one, keeps its last character.
            text = TrimAnsi(FirmwareTextOfIdentify(answer));
            auto blank = text.find(' ');
            // The model is the text up to the first blank; "RL4 1.02" gives "RL4 " before
            // trimming, and with no blank the model stays empty.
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
    // Any piece count other than two leaves form None and every field empty.
    if (pieces.size() == 2) {
        r.form = StartupProbeResult::Plain;
        r.model = pieces[0];
        r.firmware = pieces[1];
        r.identifyText = trimmed;
    }
    return r;
}
