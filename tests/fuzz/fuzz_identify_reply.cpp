// libFuzzer target for the update page's reading of a printer's answer to the identify query:
// every answer is taken in the boot form, the model-and-version form or refused; what it gives
// comes from the answer, and a refused answer leaves nothing behind.
// sources: pages/update/Cctrlprinter.cpp pages/update/ConnPara.cpp pages/update/ThreadUpdateFW.cpp pages/update/ThreadUpdateFile.cpp pages/update/ThreadUpdateLcdFW.cpp pages/update/ThreadUpdateLcdGraphic.cpp services/Cfunc.cpp services/ModelResolution.cpp link/RalvoPrinter.cpp link/QXweb.cpp link/TCom.cpp link/WgSocket.cpp link/LinkState.cpp link/ReplyWatch.cpp link/SearchAnswer.cpp link/IdentifyAnswer.cpp platform/AnsiText.cpp platform/RegularFile.cpp platform/DeviceFile.cpp platform/OpenFailure.cpp platform/Devices.cpp platform/Sockets.cpp platform/Spooler.cpp platform/Adapters.cpp
// libs: -lcups -lpthread
// pkg: Qt6Core
#include "pages/update/Cctrlprinter.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string Resolution(const std::string& model, const std::string& /*folder*/)
{
    return model.empty() ? "200" : "300";
}

bool Within(const std::string& part, const std::string& reply) { return part.size() <= reply.size(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string reply(reinterpret_cast<const char*>(data), size);
    const IdentifyResult r = ParseIdentifyReply(reply, size % 2 ? Resolution : nullptr, std::string());
    if (r.Ok != 0 && r.Ok != 1) std::abort();
    if (!r.Ok && !r.IdentifyText.empty()) std::abort();
    if (!Within(r.Model, reply) || !Within(r.IdentifyText, reply)) std::abort();
    if (r.FirmwareVersion != "N/A" && !Within(r.FirmwareVersion, reply)) std::abort();
    if (r.CloudFw > 1) std::abort();
    static const char* const kEmulations[] = {"Auto", "QXPL", "QEPL", "QZPL"};
    bool known = false;
    for (const char* e : kEmulations) known = known || r.Emulation == e;
    if (!known) std::abort();
    const std::string emulation = EmulationFromVersion(reply, "Auto");
    known = false;
    for (const char* e : kEmulations) known = known || emulation == e;
    if (!known) std::abort();
    return 0;
}
