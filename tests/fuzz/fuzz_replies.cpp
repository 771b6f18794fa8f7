// libFuzzer target for the readers of printer replies: the port dialog's search and identify
// replies, the start-up probe, the identify answer's end, and the replies the configuration and
// diagnostics pages read.
// Each reader gets the same bytes; none may fault, and what they give stays within the reply.
// sources: shell/StartupProbe.cpp services/Cfunc.cpp shell/FrmPortSettingText.cpp services/IniFile.cpp services/GlobalData.cpp platform/AnsiText.cpp platform/RegularFile.cpp pages/config/TavsetText.cpp pages/config/TavsetIoText.cpp pages/diagnostics/MedrixText.cpp link/ReplyWatch.cpp link/LinkState.cpp link/IdentifyAnswer.cpp
// pkg: Qt6Core
#include "link/IdentifyAnswer.h"
#include "link/ReplyWatch.h"
#include "pages/config/TavsetIoText.h"
#include "pages/config/TavsetText.h"
#include "pages/diagnostics/MedrixText.h"
#include "shell/FrmPortSettingText.h"
#include "shell/StartupProbe.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// A text taken from the reply is never longer than the reply.
void Within(const std::string& part, const std::string& reply)
{
    if (part.size() > reply.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string reply(reinterpret_cast<const char*>(data), size);

    const StartupProbeResult probe = ParseStartupProbe(reply);
    Within(probe.identifyText, reply);
    Within(probe.model, reply);
    if (probe.form == StartupProbeResult::None && !probe.model.empty()) std::abort();

    std::string model, version;
    if (ParseProbeReply(reply, model, version) == 0 && (!model.empty() || !version.empty())) std::abort();
    Within(model, reply);
    model.clear();
    version.clear();
    ParseNetworkProbeReply(reply, model, version);
    Within(version, reply);
    const OkIdentify ok = ParseOkIdentifyReply(reply);
    Within(ok.identifyText, reply);
    Within(FirmwareTextOf(reply), reply);
    std::string address;
    int port = 0;
    ParseNetworkEntry(reply, address, port);
    if (auto p = NetPortFromText(reply, 0, 1, 65535)) {
        if (*p < 1 || *p > 65535) std::abort();
    }
    std::vector<std::string> fields;
    SplitFields(",", reply, fields);

    std::string emulation = "TSPL";
    tavset::ParseConfigReply(reply, emulation);
    tavset::ParseNetConfigReply(reply);
    tavset::ParseFirstLineIndex(reply);
    tavset::ParseOffsetReply(reply);
    tavset::ConfigListingWhole(reply);
    tavset::JudgeValueLineReply(reply, tavset::kOffsetXEcho);
    tavset::JudgeNetConfigReply(reply);
    Within(tavset::AfterEcho(reply, tavset::kLanguageEcho), reply);
    Within(tavset::FirmwareVersionFromIdentify(reply), reply);
    tavset::ParseSerialPortReply(reply);
    tavset::ParseNsReply(reply);
    tavset::ParseWifiIndex(reply);
    tavset::ParsePortState(reply);
    tavset::SecurityItems(reply);

    medrix::StatusCodeOfReply(reply);
    Within(medrix::FirmwareVersionOfIdentify(reply), reply);
    medrix::MediaReportLines(medrix::MediaValues(reply));
    medrix::SensingModeLine("^XSET,SENSING,0", reply);
    medrix::SensingReport("^XSET,SENSING,1", reply);
    medrix::CommAnswerOk(reply);
    medrix::DecodeCustomCommand(reply);

    // The answer's end does not depend on how the reply was cut into pieces, and stays found
    // once found, for every reader's marker line.
    for (const IdentifyMarkers* markers : {&kFirmwareLineMarkers, &kFirmwareOrModelLineMarkers}) {
        const bool whole = IdentifyAnswerComplete(reply, *markers);
        IdentifyAnswerWatch watch(*markers);
        bool found = false;
        const size_t step = size > 0 ? 1 + data[0] % 7 : 1;
        for (size_t at = 0; at < reply.size(); at += step) {
            const bool now = watch.Add(reply.substr(at, step));
            if (found && !now && reply.find("BOOT") == std::string::npos) std::abort();
            found = now;
        }
        if (!reply.empty() && found != whole) std::abort();
        // The printer's silence ends the last line: a whole answer stays whole, one whole only at
        // silence is whole once a line end follows, and the watch fed in pieces agrees.
        const bool atSilence = IdentifyAnswerWhole(reply, *markers, true);
        if (whole && !atSilence) std::abort();
        if (atSilence && !IdentifyAnswerComplete(reply + "\n", *markers)) std::abort();
        if (!reply.empty() && watch.WholeAtSilence() != atSilence) std::abort();
    }
    // The one-line answer watch judges the silence's last line the same however the reply was cut.
    if (size > 0) {
        AnswerLineWatch whole("~S,CHECK", AnswerLineWatch::LineEnd::LfOnly, AnswerLineWatch::EchoAt::AnyLine);
        whole.Add(reply);
        AnswerLineWatch cut("~S,CHECK", AnswerLineWatch::LineEnd::LfOnly, AnswerLineWatch::EchoAt::AnyLine);
        const size_t step = 1 + data[0] % 5;
        for (size_t at = 0; at < reply.size(); at += step) cut.Add(reply.substr(at, step));
        if (whole.AnswerAtSilence() != cut.AnswerAtSilence() || whole.CurrentLine() != cut.CurrentLine()) std::abort();
        if (whole.AnswerLineEnded() && !whole.AnswerAtSilence()) std::abort();
    }
    // A reply wait's end, looked for piece by piece, is where a search of the whole text finds it:
    // the marker's first place, a CR after it and one more character.
    if (size > 1) {
        const std::string marker = reply.substr(0, 1 + data[1] % 4);
        const std::string text = reply.substr(marker.size());
        ReplyMarkerWatch watch(marker);
        const size_t step = 1 + data[0] % 5;
        std::string sofar;
        for (size_t at = 0; at < text.size(); at += step) {
            sofar += text.substr(at, step);
            const auto pos = sofar.find(marker);
            bool whole = false;
            if (pos != std::string::npos) {
                std::string after = sofar.substr(pos + marker.size());
                if (!after.empty()) after.pop_back();
                whole = after.find('\r') != std::string::npos;
            }
            if (watch.Seen(sofar) != whole) std::abort();
            if (whole) break;
        }
    }
    // A result line followed piece by piece is seen and ended where a search of the whole text
    // finds the marker and after it an LF, or a CR with one more character, however the reply was
    // cut.
    if (size > 1) {
        const std::string marker = reply.substr(0, 1 + data[1] % 4);
        const std::string text = reply.substr(marker.size());
        MarkerLineWatch watch(marker);
        const size_t step = 1 + data[0] % 5;
        std::string sofar;
        for (size_t at = 0; at < text.size() && !watch.LineEnded(); at += step) {
            const std::string piece = text.substr(at, step);
            sofar += piece;
            watch.Add(piece);
            const auto pos = sofar.find(marker);
            const bool seen = pos != std::string::npos;
            bool ended = false;
            if (seen) {
                const size_t end = sofar.find_first_of("\r\n", pos + marker.size());
                ended = end != std::string::npos && (sofar[end] == '\n' || end + 1 < sofar.size());
            }
            if (watch.Seen() != seen || watch.LineEnded() != ended) std::abort();
        }
    }
    medrix::IdentifyAnswered(reply, false);
    medrix::IdentifyAnswered(reply, true);
    // A status answer's progress and verdict do not depend on how the reply was cut into pieces.
    {
        medrix::StatusAnswerWatch whole;
        const ReplyProgress once = whole.Add(reply);
        medrix::StatusAnswerWatch pieces;
        ReplyProgress progress = ReplyProgress::Incomplete;
        const size_t step = size > 0 ? 1 + data[0] % 7 : 1;
        for (size_t at = 0; at < reply.size(); at += step) progress = pieces.Add(reply.substr(at, step));
        if (!reply.empty() && (progress != once || pieces.AnswerLength() != whole.AnswerLength() ||
                               pieces.AnswerAtSilence() != whole.AnswerAtSilence()))
            std::abort();
        if (whole.AnswerLength() != std::string::npos && whole.AnswerLength() > reply.size()) std::abort();
        Within(medrix::JudgeStatusReply(reply, whole, once == ReplyProgress::Whole).code, reply);
    }
    return 0;
}
