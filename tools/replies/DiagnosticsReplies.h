// Default replies of the simulated printer to the tests of the diagnostics page: the
// configuration listing with its media line, the print-head mileage and dot reports, the status
// code of "~S,CHECK" (89 while in dump mode) and silence for the commands that expect no reply.
#pragma once

#include "tools/Simulator.h"

#include <string>

namespace sim {

// The configuration listing ("^XGET,CONFIG"): setting lines starting with "^", the media line
// (for example "^Q50.0,3.0") and the sensor text before "Code Page:", which ends the listing.
std::string DiagnosticsConfigListing(const std::string& mediaLine = "^Q50.0,3.0",
                                     const std::string& sensorText = "Gap");
// The mileage report ("~X6").
std::string DiagnosticsMileageReply();
// The print-head dot report ("^XGET,TPHRESISTANCE"), ending with its "Bad Dot" line.
std::string DiagnosticsDotReply();
// The status answer for a code: CR LF, the code, CR LF.
std::string DiagnosticsStatusReply(const std::string& code);

// Installs the replies above. "~S,CHECK" answers "00", or "89" between a dump-mode command
// ("~S,DUMP", "~JD") and its end ("~S,FEED", "~JE"). Adds one handler to the printer's handlers.
void AddDiagnosticsReplies(Printer& printer);

}  // namespace sim
