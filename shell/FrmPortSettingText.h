// Texts of the port dialog's printer search: the identify replies as the dialog reads them, the
// rows of its printer grid, the network list entries and the port box's text.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The identify query the dialog sends (the printer object adds its own CR LF).
constexpr const char* kIdentifyQuery = "\r\n~B\r\n";

// Splits text at every delimiter: the empty text gives no field, empty fields count, the text
// after the last delimiter is the last field. Gives the count.
int SplitFields(const std::string& delimiter, const std::string& text, std::vector<std::string>& fields);

// The text after the first "F/W :" of a reply, trimmed: the link's firmware text of the answer
// (to its end, without its closing line end), so a reply that the printer's silence ended, without
// a line end, keeps its version whole.
std::string FirmwareTextOf(const std::string& reply);

// The search probes (USB and serial): a boot-form reply (holding "BOOT" and "F/W") needs "F/W :"
// followed by model, blank and version; any other reply must be exactly two blank-separated
// words, model and version. Gives 1 and both texts, else 0 (both left empty).
int ParseProbeReply(const std::string& reply, std::string& model, std::string& version);

// The network search probe: a reply holding "F/W :" followed by model, blank and version gives
// true and both texts; anything else is a printer that did not answer.
bool ParseNetworkProbeReply(const std::string& reply, std::string& model, std::string& version);

// What the dialog's OK learns from the identify reply of the chosen printer.
struct OkIdentify {
    enum class Form {
        Boot,          // "BOOT" and "F/W :": identify text from the firmware text, boot-form flag 1
        BootNoMarker,  // "BOOT" and "F/W" without "F/W :": no identity, as Other
        Plain,         // two words: model and version, boot-form flag 0
        Other,         // anything else (no answer included): no identity; the identify text and
                       // the current emulation become empty
    };
    Form form = Form::Other;
    std::string model;          // the model whose resolution is looked up; empty: none
    std::string firmwareText;   // what the emulation is derived from
    std::string identifyText;   // the printer object's new identify text
};
OkIdentify ParseOkIdentifyReply(const std::string& reply);

// One row of the printer grid: columns 1 to 6.
struct PortGridRow {
    std::string Interface;   // "USB", "COM" or "Network"
    std::string Model;       // model, or "Timeout"
    std::string Dpi;         // resolution, or "Timeout"
    std::string BaudOrName;  // USB printer name or baud rate; empty for network rows
    std::string Address;     // network rows: the printer's address
    std::string Port;        // USB port number, serial port name or TCP port
    // Column 1 to 6; empty for any other column.
    const std::string& Field(int column) const;
};

// Kinds of search, by the index of the search-interface box; any other index counts as kSearchUsb.
enum SearchKind { kSearchUsb = 0, kSearchCom = 1, kSearchNetwork = 2, kSearchAll = 3 };

// Baud rates the automatic switch tries, in order.
const std::vector<int>& AutoBaudRates();

// Reads one network list entry "address,port". False when the port is not a decimal from 1 to
// 65535 (such an entry is skipped).
bool ParseNetworkEntry(const std::string& entry, std::string& address, int& port);

// What the port box does with a changed text: nothing (nullopt) while the text is empty or reads
// as a number; otherwise CR and LF are removed and an integer text gives its value, any other
// text the control's tag; either clamped to minimum..maximum.
std::optional<int> NetPortFromText(const std::string& text, int tag, int minimum, int maximum);
