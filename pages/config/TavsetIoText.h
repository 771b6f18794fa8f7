// Printer texts of the configuration page's "Printer I/O Setup" tab: the item lists and printer
// codes of the serial line, Ethernet, Wi-Fi and port-activity settings, the reply parsers of its
// Get and the command texts of its Set. Plain functions, text in and values out.
#pragma once

#include "link/ReplyWatch.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tavset {

// ---- Item lists ----
const std::vector<std::string>& BaudrateItems();     // "4800" .. "115200"
const std::vector<std::string>& ParityItems();
const std::vector<std::string>& DataBitsItems();
const std::vector<std::string>& StopBitsItems();
const std::vector<std::string>& ModuleActiveItems();
const std::vector<std::string>& CountryCodeItems();
const std::vector<std::string>& AuthenticationItems();
const std::vector<std::string>& DefaultKeyItems();
const std::vector<std::string>& KeySizeItems();
const std::vector<std::string>& KeyTypeItems();
const std::vector<std::string>& PskEncryptionItems();
const std::vector<std::string>& OperationModeItems();
// The Wi-Fi security list for a module version: "WPA2-PSK" only when the version lacks "AXM".
std::vector<std::string> SecurityItems(const std::string& moduleVersion);

// A decimal address of four pieces from 0 to 255, digits only.
bool IsValidIpv4(const std::string& text);
// The text with every CR and every LF removed.
std::string StripLineBreaks(const std::string& text);

// ---- Get ----
// Follows a one-line answer of the interface Get as it comes (only what is new each time): whole
// once its line has ended (a CR or an LF; an empty line is an empty answer), whole if the printer
// falls quiet once anything else has come (its silence ends the line). An LF right at its start
// after a reply that ended at a CR is the rest of that reply's line end (a CR LF split between
// two reads) and counts for nothing.
class OneLineWatch {
public:
    explicit OneLineWatch(bool afterCr) : skipLf_(afterCr) {}
    ReplyProgress Add(const std::string& piece);
    bool LineEnded() const { return ended_; }
    // Something other than a line end came.
    bool TextCame() const { return text_; }
    // The LF that ended the reply before was taken from the start of this one.
    bool SkippedLf() const { return skipped_; }

private:
    bool skipLf_;
    bool skipped_ = false;
    bool ended_ = false;
    bool text_ = false;
};

// The serial line of a configuration listing ("Serial port:" line, its lines ending at a CR or an
// LF) as item indexes; a field the line does not have stays unset. None when no line carries the
// marker.
struct SerialFields {
    std::optional<int> baudrate, parity, dataBits, stopBits;
};
std::optional<SerialFields> ParseSerialPortReply(const std::string& reply);
// Once the read has ended: true when the reply holds a "Serial port:" line, ended by a line end
// or by the printer's silence; a reply that stopped before the line has nothing to apply.
bool HasWholeSerialLine(const std::string& reply);

// The "^NS" reply: D or P, address, mask, gateway, four empty fields and the port.
struct NetFields {
    std::optional<bool> dhcp;
    std::optional<std::string> ip, subMask, gateway;
    std::optional<int> port;       // the last field, when there are several and it is an integer
};
NetFields ParseNsReply(const std::string& reply);

// A Wi-Fi choice reply ("0", "1", ...) trimmed; none when it is not an integer.
std::optional<int> ParseWifiIndex(const std::string& reply);
// The security list's item for a printer code: codes above 1 are one lower (2 also reads "WEP").
int SecurityIndexFromCode(int code);
// Key size and key type items for a WEP key of the given length.
struct WepKeyFormat {
    int sizeIndex;
    int typeIndex;
};
WepKeyFormat WepKeyFormatFor(size_t length);

// The port-state digits after "PORT State L S E U B\r\n", in the order L S E U B; at most five.
std::vector<int> ParsePortState(const std::string& reply);

// ---- Set ----
std::string ComposeComSet(int baudIndex, int parityIndex, int dataBitsIndex, int stopBitsIndex);

// The first Ethernet field that fails its check, in the order alias, IP, mask, gateway.
enum class NetField { None, Alias, Ip, SubMask, Gateway };
// The alias is checked trimmed (not empty, at most 16 characters, no control character).
NetField CheckNetSet(const std::string& alias, const std::string& ip, const std::string& subMask,
                     const std::string& gateway);
std::string ComposeNetSet(const std::string& alias, bool dhcp, const std::string& ip, const std::string& subMask,
                          const std::string& gateway, int port);

struct WifiSetInput {
    int moduleActive = -1, countryCode = -1, security = -1, authentication = -1, defaultKey = -1,
        pskEncryption = -1;
    std::string ssid;
    std::array<std::string, 4> wepKeys;
    std::string psk;
    // Captions of the labels the messages name.
    std::array<std::string, 4> wepKeyCaptions;
    std::string pskCaption;
};
struct WifiSetText {
    std::string text;                     // the composed items
    std::vector<std::string> messages;    // one per item left out, in item order
};
// Which secret or name field holds a control character or is too long to send: 0 none,
// 1 SSID, 2-5 WEP key 1-4, 6 PSK (PSK only for control characters; its length has its own rule).
int CheckWifiTexts(const WifiSetInput& input);
WifiSetText ComposeWifiSet(const WifiSetInput& input);

// Index of the first port-activity list without a chosen item (0 LPT .. 4 Bluetooth), -1 when
// all are chosen.
int FirstUnchosenPort(const std::array<int, 5>& indexes);
std::string ComposePortActiveSet(const std::array<int, 5>& indexes);

// The framing of a Wi-Fi Set.
constexpr const char* kWifiBeforeSet = "\r\n^NW,WREBOOTB4SETTING\r\n";
constexpr const char* kWifiAfterSet = "\r\n^NW,WPARSESUSPEND,2000\r\n~Z\r\n";

}  // namespace tavset
