/*
 * Builds a boot-form identify answer and sets the printer's "~B" reply.
 */
#include "tools/replies/UpdateReplies.h"

namespace sim {

std::string BootModelReply(const std::string& model) { return "BOOT V1.00\r\nModel : " + model + "\r\n"; }

void SetIdentifyAnswer(Printer& printer, const std::string& answer) { printer.SetReply("~B", answer); }

}  // namespace sim
