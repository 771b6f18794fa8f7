// The port dialog's readings of identify replies, network list entries and the port box's text.

#include "shell/FrmPortSettingText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The boot form of the identify reply: a "BOOT" line, then "F/W : " with model and version. Three
// of the tests below share it so each parser is checked against the same bytes.
const std::string kBoot = "BOOT V1.00\r\nF/W : RL4 G1.001\r\n";

// ParseProbeReply returns 1 when it reads a model and a version, and 0 otherwise. It accepts the
// plain form "model version" (outer blanks trimmed) or the boot form, where the version is
// everything after the model up to the line end, e.g. "Z2.10 extra".
TEST(PortDialogText, SearchProbeReplies)
{
    struct Case {
        std::string reply;
        int result;
        std::string model, version;
    };
    const Case cases[] = {
        {"RL4 G1.001\r\n", 1, "RL4", "G1.001"},
        {"  RL4 G1.001  ", 1, "RL4", "G1.001"},
        {kBoot, 1, "RL4", "G1.001"},
        {"BOOT\r\nF/W : RL4 Z2.10 extra\r\n", 1, "RL4", "Z2.10 extra"},
        {"BOOT F/W : RL4 G1.001", 1, "RL4", "G1.001"},   // no line end: nothing of the version is lost
        {"BOOT V1.00\r\nF/W : RL4\r\n", 0, "", ""},      // boot form without a blank after the model
        {"BOOT V1.00\r\nF/W RL4 G1.001\r\n", 0, "", ""}, // boot form without "F/W :"
        {"BOOT 1.0\r\n", 1, "BOOT", "1.0"},             // "BOOT" without "F/W" is read as the plain form
        {"RL4  G1.001\r\n", 0, "", ""},                  // two blanks make three fields
        {"RL4 G1.001 extra\r\n", 0, "", ""},
        {"RL4\r\n", 0, "", ""},
        {"", 0, "", ""},
        {"\r\n\r\n", 0, "", ""},
    };
    for (const auto& c : cases) {
        // Both outputs start as "old", so every case, failing ones included, proves the parser
        // overwrites model and version; on 0 both must be empty.
        std::string model = "old", version = "old";
        EXPECT_EQ(c.result, ParseProbeReply(c.reply, model, version)) << c.reply;
        EXPECT_EQ(c.model, model) << c.reply;
        EXPECT_EQ(c.version, version) << c.reply;
    }
}

// ParseNetworkProbeReply only takes the "F/W : model version" part, with or without a "BOOT" line.
// A plain "RL4 G1.001" reply, which ParseProbeReply accepts, is false here.
TEST(PortDialogText, NetworkProbeReplies)
{
    struct Case {
        std::string reply;
        bool found;
        std::string model, version;
    };
    const Case cases[] = {
        {kBoot, true, "RL4", "G1.001"},
        {"F/W : RL4 G1.001\r\n", true, "RL4", "G1.001"},  // no "BOOT" needed
        {"RL4 G1.001\r\n", false, "", ""},                // the plain form counts as no answer
        {"F/W : RL4\r\n", false, "", ""},
        {"F/W RL4 G1.001\r\n", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        std::string model = "old", version = "old";
        EXPECT_EQ(c.found, ParseNetworkProbeReply(c.reply, model, version)) << c.reply;
        EXPECT_EQ(c.model, model) << c.reply;
        EXPECT_EQ(c.version, version) << c.reply;
    }
}

// For the boot form, the firmware and identify texts are everything after "F/W : ", with later
// lines joined by two blanks ("RL4 G1.001  FONT 2"). The model is set only when a blank follows
// it. For the plain form, the firmware is the version alone and identify is both words.
TEST(PortDialogText, OkIdentifyReplies)
{
    using Form = OkIdentify::Form;
    struct Case {
        std::string reply;
        Form form;
        std::string model, firmware, identify;
    };
    const Case cases[] = {
        {kBoot, Form::Boot, "RL4", "RL4 G1.001", "RL4 G1.001"},
        {"BOOT\r\nF/W : RL4 G1.001\r\nFONT 2\r\n", Form::Boot, "RL4", "RL4 G1.001  FONT 2", "RL4 G1.001  FONT 2"},
        {"BOOT\r\nF/W : RL4\r\n", Form::Boot, "", "RL4", "RL4"},   // no blank: no model, the text is still used
        {"BOOT V1.00\r\nF/W RL4\r\n", Form::BootNoMarker, "", "", ""},
        {"RL4 G1.001\r\n", Form::Plain, "RL4", "G1.001", "RL4 G1.001"},
        {"BOOT 1.0", Form::Plain, "BOOT", "1.0", "BOOT 1.0"},
        {"RL4 G1.001 X\r\n", Form::Other, "", "", ""},
        {"RL4  G1.001", Form::Other, "", "", ""},
        {"", Form::Other, "", "", ""},
    };
    for (const auto& c : cases) {
        const OkIdentify id = ParseOkIdentifyReply(c.reply);
        EXPECT_EQ(c.form, id.form) << c.reply;
        EXPECT_EQ(c.model, id.model) << c.reply;
        EXPECT_EQ(c.firmware, id.firmwareText) << c.reply;
        EXPECT_EQ(c.identify, id.identifyText) << c.reply;
    }
}

TEST(PortDialogText, FieldsAndRows)
{
    std::vector<std::string> fields = {"stale"};
    // An empty text gives zero fields, not one empty field, and the stale entry is dropped.
    EXPECT_EQ(0, SplitFields(",", "", fields));
    EXPECT_TRUE(fields.empty());
    // An empty field between two commas counts, so the six-field network row keeps its empty
    // fourth field.
    EXPECT_EQ(6, SplitFields(",", "Network,Timeout,Timeout,,127.0.0.7,9100", fields));
    EXPECT_EQ("", fields[3]);

    // A row keeps its fields apart, whatever they hold.
    const PortGridRow row{"USB", "RL4", "300", "Label,Printer#A1", "", "001"};
    // Field is 1-based over the six fields. Indexes 0 and 7 fall outside them and give an empty
    // string rather than failing. A field holding a comma or "#" is returned whole.
    EXPECT_EQ("USB", row.Field(1));
    EXPECT_EQ("Label,Printer#A1", row.Field(4));
    EXPECT_EQ("001", row.Field(6));
    EXPECT_EQ("", row.Field(0));
    EXPECT_EQ("", row.Field(7));

    // The order is pinned as listed, so 115200 is tried before 38400 and 4800 comes last.
    EXPECT_EQ(std::vector<int>({9600, 19200, 115200, 38400, 57600, 4800}), AutoBaudRates());
}

TEST(PortDialogText, NetworkEntries)
{
    struct Case {
        std::string entry;
        bool ok;
        std::string address;
        int port;
    };
    const Case cases[] = {
        {"127.0.0.1,5001", true, "127.0.0.1", 5001},
        {"10.0.0.9,1", true, "10.0.0.9", 1},
        {"10.0.0.9,65535", true, "10.0.0.9", 65535},
        {"10.0.0.9,0", false, "", 0},
        {"10.0.0.9,65536", false, "", 0},
        {"10.0.0.9,", false, "", 0},
        {"10.0.0.9,91x", false, "", 0},
        {"10.0.0.9,-1", false, "", 0},
        {"10.0.0.9,99999999999", false, "", 0},
        {"10.0.0.9", false, "", 0},
    };
    for (const auto& c : cases) {
        std::string address;
        int port = 0;
        EXPECT_EQ(c.ok, ParseNetworkEntry(c.entry, address, port)) << c.entry;
        EXPECT_EQ(c.address, address) << c.entry;
        EXPECT_EQ(c.port, port) << c.entry;
    }
}

// NetPortFromText(text, 9100, 0, 65535): the empty text and texts that read as a number as they
// stand give nullopt. Otherwise line ends are removed and the rest is read as a whole number. A
// fraction, an exponent, letters or a value too big to read give the default 9100; "70000" clamps
// to 65535 and "-5" to 0.
TEST(PortDialogText, PortBoxText)
{
    struct Case {
        std::string text;
        std::optional<int> value;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"9100", std::nullopt},      // a number: nothing to mend
        {"12.5", std::nullopt},
        {"1e3", std::nullopt},
        {"9100\r\n", 9100},          // line ends are removed
        {"91\r\n00", 9100},
        {"12.5\n", 9100},            // a fraction is no port: the default, never an error
        {"1e3\r", 9100},
        {"abc", 9100},
        {"70000\n", 65535},          // clamped to the range
        {"-5\n", 0},
        {"99999999999\n", 9100},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, NetPortFromText(c.text, 9100, 0, 65535)) << c.text;
}

}  // namespace
