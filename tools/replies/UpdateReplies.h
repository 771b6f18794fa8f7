// Identify answers of printers as the firmware-update search meets them: the plain form, the
// boot form with "F/W :" and the boot form with "Model :" of a printer that lost its firmware.
#pragma once

#include "tools/Simulator.h"

#include <string>

namespace sim {

// "BOOT V1.00" CR LF "Model : <model>" CR LF.
std::string BootModelReply(const std::string& model);

// Makes the printer answer "~B" with the given bytes (any of the forms, or something else).
void SetIdentifyAnswer(Printer& printer, const std::string& answer);

}  // namespace sim
