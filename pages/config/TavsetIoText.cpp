/*
 * Converts between the printer's interface-setting texts and the page's item indexes. Each item
 * list is built once on first call, and its positions are the indexes used by the parsers and
 * composers. For example, baud index 1 is "9600" in BaudrateItems, "96" in ParseSerialPortReply
 * and "96" in ComposeComSet. The Get parsers turn reply text into optional indexes and strings,
 * and the Set composers splice indexes and texts into CR LF framed command lines. OneLineWatch is
 * the only code here that keeps state, and that state covers one reply.
 */
#include "pages/config/TavsetIoText.h"

#include "pages/config/TavsetText.h"

namespace tavset {

// A function-local static is built on first use and stays valid for the rest of the program, so
// the returned reference never dangles.
const std::vector<std::string>& BaudrateItems()
{
    static const std::vector<std::string> items = {"4800", "9600", "19200", "38400", "57600", "115200"};
    return items;
}

const std::vector<std::string>& ParityItems()
{
    static const std::vector<std::string> items = {"None", "Odd", "Even"};
    return items;
}

const std::vector<std::string>& DataBitsItems()
{
    static const std::vector<std::string> items = {"8", "7"};
    return items;
}

const std::vector<std::string>& StopBitsItems()
{
    static const std::vector<std::string> items = {"1", "2"};
    return items;
}

const std::vector<std::string>& ModuleActiveItems()
{
    static const std::vector<std::string> items = {"Disable", "Enable"};
    return items;
}

const std::vector<std::string>& CountryCodeItems()
{
    static const std::vector<std::string> items = {"USA (FCC)", "EU (ETSI)"};
    return items;
}

const std::vector<std::string>& AuthenticationItems()
{
    static const std::vector<std::string> items = {"Open System", "Shared Key"};
    return items;
}

const std::vector<std::string>& DefaultKeyItems()
{
    static const std::vector<std::string> items = {"1", "2", "3", "4"};
    return items;
}

const std::vector<std::string>& KeySizeItems()
{
    static const std::vector<std::string> items = {"Disable", "40 Bits", "104 Bits"};
    return items;
}

const std::vector<std::string>& KeyTypeItems()
{
    static const std::vector<std::string> items = {"HEX", "ASCII"};
    return items;
}

const std::vector<std::string>& PskEncryptionItems()
{
    static const std::vector<std::string> items = {"TKIP", "AES"};
    return items;
}

const std::vector<std::string>& OperationModeItems()
{
    static const std::vector<std::string> items = {"SPP", "HID"};
    return items;
}

// Built fresh on each call because its contents depend on the version. Any occurrence of "AXM"
// drops "WPA2-PSK", leaving three items.
std::vector<std::string> SecurityItems(const std::string& moduleVersion)
{
    std::vector<std::string> items = {"None", "WEP", "WPA-PSK"};
    if (moduleVersion.find("AXM") == std::string::npos) items.push_back("WPA2-PSK");
    return items;
}

bool IsValidIpv4(const std::string& text)
{
    const std::vector<std::string> pieces = SplitAt(".", text);
    if (pieces.size() != 4) return false;
    for (const std::string& p : pieces) {
        if (p.empty()) return false;
        for (char c : p) {
            if (c < '0' || c > '9') return false;
        }
        int v = 0;
        if (!ParseDecimalInt(p, &v) || v < 0 || v > 255) return false;
    }
    return true;
}

std::string StripLineBreaks(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c != '\r' && c != '\n') out += c;
    }
    return out;
}

// skipLf_ is cleared by the first character that arrives, so only a leading LF is ever skipped.
// Once a CR or LF ends the line, all later characters are ignored, even those in the same piece.
// Example with afterCr true: "\nOK\r" skips the LF, marks text on "O", ends at the CR and returns
// Whole. An empty piece changes nothing, so it returns whatever state earlier pieces left.
ReplyProgress OneLineWatch::Add(const std::string& piece)
{
    for (const char c : piece) {
        if (ended_) break;
        if (skipLf_) {
            skipLf_ = false;
            if (c == '\n') {
                skipped_ = true;
                continue;
            }
        }
        if (c == '\r' || c == '\n') {
            ended_ = true;
        } else {
            text_ = true;
        }
    }
    if (ended_) return ReplyProgress::Whole;
    return text_ ? ReplyProgress::WholeIfQuiet : ReplyProgress::Incomplete;
}

// Looks only for the marker anywhere in the reply, without checking for a line end after it.
bool HasWholeSerialLine(const std::string& reply) { return reply.find("Serial port:") != std::string::npos; }

// Every LF is turned into a CR so that CR, LF and CR LF line ends all split the same way. The
// first line that holds the marker is the one parsed.
std::optional<SerialFields> ParseSerialPortReply(const std::string& reply)
{
    static const std::string kMarker = "Serial port:";
    std::string text = reply;
    for (char& c : text) {
        if (c == '\n') c = '\r';
    }
    for (const std::string& line : SplitAt("\r", text)) {
        const size_t pos = line.find(kMarker);
        if (pos == std::string::npos) continue;
        // The text after the marker and the one character that follows it.
        const size_t start = pos + kMarker.size() + 1;
        const std::string rest = start < line.size() ? TrimAnsi(line.substr(start)) : std::string();
        const std::vector<std::string> f = SplitAt(",", rest);
        SerialFields out;
        if (f.size() > 0) {
            // The same two-character codes, in the same order, as ComposeComSet's kBaud table. An
            // unknown code falls back to index 1.
            const std::vector<std::string> codes = {"48", "96", "19", "38", "57", "11"};
            out.baudrate = 1;
            for (size_t i = 0; i < codes.size(); ++i) {
                if (f[0] == codes[i]) out.baudrate = static_cast<int>(i);
            }
        }
        // Any parity other than "O" or "E" reads as index 0 ("None"). In the same way, any data
        // bits other than "7" read as 8, and any stop bits other than "2" read as 1.
        if (f.size() > 1) out.parity = f[1] == "O" ? 1 : f[1] == "E" ? 2 : 0;
        if (f.size() > 2) out.dataBits = f[2] == "7" ? 1 : 0;
        if (f.size() > 3) out.stopBits = f[3] == "2" ? 1 : 0;
        return out;
    }
    return std::nullopt;
}

// An empty reply leaves every field unset. Any first field other than "D", such as "P", gives dhcp
// false.
NetFields ParseNsReply(const std::string& reply)
{
    NetFields out;
    if (reply.empty()) return out;
    const std::vector<std::string> f = SplitAt(",", TrimAnsi(reply));
    if (f.empty()) return out;
    out.dhcp = f[0] == "D";
    if (f.size() > 1) out.ip = f[1];
    if (f.size() > 2) out.subMask = f[2];
    if (f.size() > 3) out.gateway = f[3];
    if (f.size() > 1) out.port = ParseDecimalInt(f.back());
    return out;
}

std::optional<int> ParseWifiIndex(const std::string& reply)
{
    return ParseDecimalInt(TrimAnsi(reply));
}

// The inverse of ComposeWifiSet's shift. Codes 0 and 1 map to themselves, 2 and 3 map to 1 and 2,
// and 4 maps to 3 ("WPA2-PSK").
int SecurityIndexFromCode(int code) { return code > 1 ? code - 1 : code; }

// Five and thirteen characters are ASCII keys of 40 and 104 bits. Ten and twenty-six characters
// are the same sizes in HEX. Every other length, including 0, gives "Disable" and "HEX".
WepKeyFormat WepKeyFormatFor(size_t length)
{
    switch (length) {
    case 5: return {1, 1};
    case 10: return {1, 0};
    case 13: return {2, 1};
    case 26: return {2, 0};
    default: return {0, 0};
    }
}

// The line after the marker must itself end in CR LF, or nothing is returned. Characters other
// than '0' and '1' are skipped, so "1 0 1 1 0" gives {1,0,1,1,0}.
std::vector<int> ParsePortState(const std::string& reply)
{
    static const std::string kMarker = "PORT State L S E U B\r\n";
    std::vector<int> states;
    const size_t pos = reply.find(kMarker);
    if (pos == std::string::npos) return states;
    const size_t start = pos + kMarker.size();
    const size_t end = reply.find("\r\n", start);
    if (end == std::string::npos) return states;
    for (char c : TrimAnsi(reply.substr(start, end - start))) {
        if (states.size() == 5) break;
        if (c == '0' || c == '1') states.push_back(c - '0');
    }
    return states;
}

// A baud index outside 0 to 5, such as -1 from an empty list, sends "96". Any parity index other
// than 0 or 1 sends "E". For example, (5,0,0,0) gives "\r\n^Y11,N,8,1\r\n".
std::string ComposeComSet(int baudIndex, int parityIndex, int dataBitsIndex, int stopBitsIndex)
{
    static const char* const kBaud[] = {"48", "96", "19", "38", "57", "11"};
    const std::string baud = baudIndex >= 0 && baudIndex < 6 ? kBaud[baudIndex] : "96";
    const std::string parity = parityIndex == 0 ? "N" : parityIndex == 1 ? "O" : "E";
    const std::string dataBits = dataBitsIndex == 0 ? "8" : "7";
    const std::string stopBits = stopBitsIndex == 0 ? "1" : "2";
    return "\r\n^Y" + baud + "," + parity + "," + dataBits + "," + stopBits + "\r\n";
}

// Only the empty test uses the trimmed alias. The 16-character limit and the control-character
// test apply to the alias as given. The checks run in the order shown, so only the first failing
// field is reported.
NetField CheckNetSet(const std::string& alias, const std::string& ip, const std::string& subMask,
                     const std::string& gateway)
{
    const std::string trimmed = TrimAnsi(alias);
    if (trimmed.empty() || alias.size() > 16 || HasControlChar(alias)) return NetField::Alias;
    if (!IsValidIpv4(ip)) return NetField::Ip;
    if (!IsValidIpv4(subMask)) return NetField::SubMask;
    if (!IsValidIpv4(gateway)) return NetField::Gateway;
    return NetField::None;
}

// Builds two commands in one text: the alias set, then "^NS". The five commas after the gateway
// leave four empty fields before the port, which is the layout ParsePortState's counterpart
// ParseNsReply reads back. Nothing is checked here.
std::string ComposeNetSet(const std::string& alias, bool dhcp, const std::string& ip, const std::string& subMask,
                          const std::string& gateway, int port)
{
    return "\r\n^XSET,ALIAS," + alias + "\r\n" + "^NS" + (dhcp ? "D," : "P,") + ip + "," + subMask + "," + gateway +
           ",,,,," + std::to_string(port) + "\r\n";
}

// The first failure in SSID, key, PSK order wins. The SSID limit is 32 bytes, and a control
// character in key 3 returns 4.
int CheckWifiTexts(const WifiSetInput& in)
{
    if (HasControlChar(in.ssid) || in.ssid.size() > 32) return 1;
    for (int k = 0; k < 4; ++k) {
        if (HasControlChar(in.wepKeys[static_cast<size_t>(k)])) return 2 + k;
    }
    if (HasControlChar(in.psk)) return 6;
    return 0;
}

WifiSetText ComposeWifiSet(const WifiSetInput& in)
{
    const std::string n = "\r\n";
    WifiSetText out;
    std::string& t = out.text;
    // An index of -1, which Qt gives for a list with no current item, leaves that item out. Only
    // the module-active item is preceded by a CR LF.
    if (in.moduleActive >= 0) t += "\r\n^NW,WSETMAE," + std::to_string(in.moduleActive) + n;
    if (in.countryCode >= 0) t += "^NW,WSETCYC," + std::to_string(in.countryCode) + n;
    t += "^NW,WSETSSID," + in.ssid + n;
    if (in.security >= 0) {
        // The list has no item for code 2, so indexes from 2 upward are sent one higher. For
        // example, "WPA-PSK" at index 2 is sent as 3.
        const int code = in.security >= 2 ? in.security + 1 : in.security;
        t += "^NW,WSETSY," + std::to_string(code) + n;
    }
    if (in.authentication >= 0) t += "^NW,WSETWEPAUTH," + std::to_string(in.authentication) + n;
    // Default key items are zero-based, but the printer numbers keys from 1.
    if (in.defaultKey >= 0) t += "^NW,WSETWEPDK," + std::to_string(in.defaultKey + 1) + n;
    for (size_t k = 0; k < 4; ++k) {
        const std::string& key = in.wepKeys[k];
        const size_t len = key.size();
        // An empty key is sent. Any other length not in the accepted set is left out of the text
        // and adds one message.
        if (len == 0 || len == 5 || len == 10 || len == 13 || len == 26) {
            t += "^NW,WSETWEPK," + std::to_string(k + 1) + "," + key + n;
        } else {
            out.messages.push_back("[" + in.wepKeyCaptions[k] +
                                   "] Data Length is Invalid. \r\n(Acceptable data length are 0, 5, 10, 13, 26)");
        }
    }
    if (in.pskEncryption >= 0) t += "^NW,WSETPSKEM," + std::to_string(in.pskEncryption) + n;
    // An empty PSK is outside 8 to 63, so it is left out and adds a message.
    if (in.psk.size() >= 8 && in.psk.size() <= 63) {
        t += "^NW,WSETPSKY," + in.psk + n;
    } else {
        out.messages.push_back("[" + in.pskCaption +
                               "] Data Length is Invalid. \r\n(Acceptable data length range is 8 ~ 63");
    }
    return out;
}

// Any index other than 0 or 1 counts as unchosen. {1,0,-1,1,1} returns 2.
int FirstUnchosenPort(const std::array<int, 5>& indexes)
{
    for (size_t i = 0; i < indexes.size(); ++i) {
        if (indexes[i] < 0 || indexes[i] > 1) return static_cast<int>(i);
    }
    return -1;
}

// Sends the indexes as given, with no range check. {1,0,1,1,0} gives
// "\r\n^XSET,PORTACTIVE,1,0,1,1,0\r\n".
std::string ComposePortActiveSet(const std::array<int, 5>& indexes)
{
    std::string t = "\r\n^XSET,PORTACTIVE,";
    for (size_t i = 0; i < indexes.size(); ++i) {
        if (i) t += ",";
        t += std::to_string(indexes[i]);
    }
    return t + "\r\n";
}

}  // namespace tavset
