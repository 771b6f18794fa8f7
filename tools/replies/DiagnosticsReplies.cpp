/*
 * Builds the simulated printer's answers to diagnostics queries and installs them. The listing,
 * mileage and dot reports are fixed replies set through SetReply, and one handler tracks dump mode
 * across lines. The dump flag is an atomic held by a shared_ptr that the handler captures, so the
 * flag lives as long as the handler and keeps its value from one call to the next.
 */
#include "tools/replies/DiagnosticsReplies.h"

#include <atomic>
#include <memory>

namespace sim {

std::string DiagnosticsConfigListing(const std::string& mediaLine, const std::string& sensorText)
{
    // The literals up to "^E18" join at compile time. From mediaLine on, std::string operator+
    // builds the rest of the listing.
    return "\r\n"
           "PRINTER CONFIGURATION\r\n"
           "Model: RL4 203DPI\r\n"
           "F/W Version: G1.001\r\n"
           "Serial port: 9600,N,8,1\r\n"
           "^H10\r\n"
           "^S4\r\n"
           "^O0\r\n"
           "^D1\r\n"
           "^AT\r\n"
           "^E18\r\n" +
           mediaLine + "\r\n" +
           "Sensor: " + sensorText + "\r\n" +
           "PORT State L S E U B\r\n"
           "           0 1 1 1 0\r\n"
           "Code Page: 850\r\n";
}

std::string DiagnosticsMileageReply()
{
    return "Print Head Mileage: 1.234 km\r\n"
           "Cutter Counter: 56\r\n";
}

std::string DiagnosticsDotReply()
{
    return "TPH Resistance Test\r\n"
           "Dots: 832\r\n"
           "Average Resistance: 1150 Ohm\r\n"
           "Bad Dot : 0\r\n";
}

// For code "00" the answer is CR LF, "00", CR LF.
std::string DiagnosticsStatusReply(const std::string& code) { return "\r\n" + code + "\r\n"; }

void AddDiagnosticsReplies(Printer& printer)
{
    // Uses the default media line and sensor text.
    printer.SetReply("^XGET,CONFIG", DiagnosticsConfigListing());
    printer.SetReply("~X6", DiagnosticsMileageReply());
    printer.SetReply("^XGET,TPHRESISTANCE", DiagnosticsDotReply());
    auto dumping = std::make_shared<std::atomic<bool>>(false);
    printer.AddHandler([dumping](const std::string& line) -> std::optional<std::string> {
        // Start and end of dump mode only flip the flag and fall through to give no reply.
        if (line == "~S,DUMP" || line == "~JD") {
            *dumping = true;
        } else if (line == "~S,FEED" || line == "~JE") {
            *dumping = false;
        } else if (line == "~S,CHECK") {
            return DiagnosticsStatusReply(*dumping ? "89" : "00");
        }
        // Lines not matched above leave the flag unchanged and get no answer from this handler.
        return std::nullopt;
    });
}

}  // namespace sim
