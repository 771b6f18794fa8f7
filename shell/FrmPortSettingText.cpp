/*
 * Parses what printers send back to the identify query, and the texts of the port dialog's
 * controls. A reply counts as boot form when it holds both the boot marker and the firmware word;
 * its model and version then come from the firmware text after "F/W :". Any other reply must split
 * into exactly two blank-separated fields. ParseProbeReply, ParseNetworkProbeReply and
 * ParseOkIdentifyReply all use Holds, FirmwareTextOf and SplitFields, so a change to a marker
 * constant changes all three. The remaining helpers map grid columns to fields, list baud rates,
 * read network entries and turn the port box's text into a clamped port.
 */
#include "shell/FrmPortSettingText.h"

#include "link/IdentifyAnswer.h"
#include "services/Cfunc.h"
#include "services/IniFile.h"

namespace {

// kBootMarker and kFirmwareWord together select the boot form; kFirmwareMarker must then also
// appear, so a reply with "F/W" but no " :" after it is rejected.
const char kBootMarker[] = "BOOT";
const char kFirmwareWord[] = "F/W";
const char kFirmwareMarker[] = "F/W :";

bool Holds(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

// Model and version of a firmware text "model version": the text before the first blank and
// the rest after it, both trimmed. False when there is no blank.
bool SplitModelVersion(const std::string& text, std::string& model, std::string& version)
{
    // Splits at the first blank only, so "M1 2.0 b" gives model "M1" and version "2.0 b".
    const auto blank = text.find(' ');
    if (blank == std::string::npos) return false;
    model = TrimAnsi(text.substr(0, blank));
    version = TrimAnsi(text.substr(blank + 1));
    return true;
}

// A text as a number the way the port box tests it: blanks around it, an optional sign, digits
// with at most one decimal point, an optional exponent.
bool ReadsAsNumber(const std::string& text)
{
    // Only spaces are trimmed, so a tab or CR anywhere fails the test: " -1.5e3 " and "1." pass,
    // while ".", "1e" and "12\r" fail.
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    if (b == e) return false;
    size_t i = b;
    if (text[i] == '+' || text[i] == '-') ++i;
    size_t digits = 0;
    bool point = false;
    for (; i < e; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    if (i < e && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < e && (text[i] == '+' || text[i] == '-')) ++i;
        size_t expDigits = 0;
        for (; i < e && text[i] >= '0' && text[i] <= '9'; ++i) ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == e;
}

}  // namespace

int SplitFields(const std::string& delimiter, const std::string& text, std::vector<std::string>& fields)
{
    cFunc func;
    return func.SplitText(delimiter, text, fields);
}

std::string FirmwareTextOf(const std::string& reply) { return TrimAnsi(FirmwareTextOfIdentify(reply)); }

// Both outputs are cleared first and written only once the reply is accepted, so a rejected reply
// leaves both empty.
int ParseProbeReply(const std::string& reply, std::string& model, std::string& version)
{
    model.clear();
    version.clear();
    if (Holds(reply, kBootMarker) && Holds(reply, kFirmwareWord)) {
        if (!Holds(reply, kFirmwareMarker)) return 0;
        std::string m, v;
        if (!SplitModelVersion(FirmwareTextOf(reply), m, v)) return 0;
        model = m;
        version = v;
        return 1;
    }
    std::vector<std::string> fields;
    // The plain form wants exactly two fields from the trimmed reply; one word or three give 0.
    if (SplitFields(" ", TrimAnsi(reply), fields) != 2) return 0;
    model = fields[0];
    version = fields[1];
    return 1;
}

bool ParseNetworkProbeReply(const std::string& reply, std::string& model, std::string& version)
{
    model.clear();
    version.clear();
    if (!Holds(reply, kFirmwareMarker)) return false;
    std::string m, v;
    if (!SplitModelVersion(FirmwareTextOf(reply), m, v)) return false;
    model = m;
    version = v;
    return true;
}

OkIdentify ParseOkIdentifyReply(const std::string& reply)
{
    OkIdentify result;
    if (Holds(reply, kBootMarker) && Holds(reply, kFirmwareWord)) {
        if (!Holds(reply, kFirmwareMarker)) {
            result.form = OkIdentify::Form::BootNoMarker;
            return result;
        }
        result.form = OkIdentify::Form::Boot;
        // The model is cut before CR and LF become blanks. So "M1\r\n2.0", which holds no blank,
        // leaves the model empty, while both stored texts become "M1", two blanks and "2.0".
        std::string text = FirmwareTextOf(reply);
        const auto blank = text.find(' ');
        if (blank != std::string::npos) result.model = TrimAnsi(text.substr(0, blank));
        for (auto& c : text) {
            if (c == '\r' || c == '\n') c = ' ';
        }
        text = TrimAnsi(text);
        result.firmwareText = text;
        result.identifyText = text;
        return result;
    }
    const std::string trimmed = TrimAnsi(reply);
    std::vector<std::string> fields;
    if (SplitFields(" ", trimmed, fields) == 2) {
        result.form = OkIdentify::Form::Plain;
        result.model = fields[0];
        result.firmwareText = fields[1];
        result.identifyText = trimmed;
        return result;
    }
    result.form = OkIdentify::Form::Other;
    return result;
}

const std::string& PortGridRow::Field(int column) const
{
    // A function-local static keeps the returned reference valid for column 0 and any column past
    // 6.
    static const std::string kNone;
    switch (column) {
    case 1: return Interface;
    case 2: return Model;
    case 3: return Dpi;
    case 4: return BaudOrName;
    case 5: return Address;
    case 6: return Port;
    default: return kNone;
    }
}

const std::vector<int>& AutoBaudRates()
{
    // Built once on the first call; the listed order is the trial order, which is not ascending.
    static const std::vector<int> rates = {9600, 19200, 115200, 38400, 57600, 4800};
    return rates;
}

bool ParseNetworkEntry(const std::string& entry, std::string& address, int& port)
{
    std::vector<std::string> fields;
    SplitFields(",", entry, fields);
    if (fields.size() < 2) return false;
    const std::string& text = fields[1];
    // Nine digits at most always fit a long, so std::stol can neither overflow nor throw here; an
    // empty port or a sign is rejected, and fields after the second are ignored.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    const long value = std::stol(text);
    if (value < 1 || value > 65535) return false;
    address = fields[0];
    port = static_cast<int>(value);
    return true;
}

std::optional<int> NetPortFromText(const std::string& text, int tag, int minimum, int maximum)
{
    // A text that passes ReadsAsNumber yields nullopt and is left to the box. Only other texts,
    // such as "12" followed by CR LF, are turned into a port here.
    if (text.empty() || ReadsAsNumber(text)) return std::nullopt;
    std::string cleaned;
    for (char c : text) {
        if (c != '\r' && c != '\n') cleaned += c;
    }
    int value = tag;
    // A text with a fraction or an exponent, or beyond the integer range, is no port either.
    if (!ParseDecimalInt(cleaned, &value)) value = tag;
    // The clamp applies to the tag as well: with tag 0 and a range of 1 to 65535, an unreadable
    // text gives 1.
    if (value < minimum) value = minimum;
    if (value > maximum) value = maximum;
    return value;
}
