// The printer texts of the "Printer I/O Setup" tab: reply parsers and Set command texts.
#include "pages/config/TavsetIoText.h"

#include <gtest/gtest.h>

using namespace tavset;

TEST(IoText, SerialLine)
{
    struct Case {
        const char* reply;
        int baud, parity, dataBits, stopBits;
    } cases[] = {
        {"x\r\nSerial port: 57,E,7,2\r\nmore\r\n", 4, 2, 1, 1},
        {"Serial port: 12,X,9,3\r\n", 1, 0, 0, 0},
        // With the code right after the colon its first character is the one skipped.
        {"Serial port:48,N,8,1\r\n", 1, 0, 0, 0},
        {"Serial port: 11,O,8,1 \r\n", 5, 1, 0, 0},
        {"Serial port: 96,N,8,1\r\nSerial port: 48,E,7,2\r\n", 1, 0, 0, 0},
    };
    // The last case holds two serial lines and expects the indexes of the first one, 96,N,8,1, not
    // the E,7,2 of the second. The case with a space after "1" still gives 5,1,0,0. The codes
    // 12,X,9,3 give the same indexes as 96,N,8,1.
    for (const Case& c : cases) {
        const auto f = ParseSerialPortReply(c.reply);
        // The ASSERT stops the case before the optional is dereferenced, and it prints the reply
        // that failed.
        ASSERT_TRUE(f) << c.reply;
        EXPECT_EQ(f->baudrate, c.baud) << c.reply;
        EXPECT_EQ(f->parity, c.parity) << c.reply;
        EXPECT_EQ(f->dataBits, c.dataBits) << c.reply;
        EXPECT_EQ(f->stopBits, c.stopBits) << c.reply;
    }
    // The label is matched with its exact case, so an upper-case label is no serial line at all.
    EXPECT_FALSE(ParseSerialPortReply("SERIAL PORT: 96,N,8,1\r\n"));
    EXPECT_FALSE(ParseSerialPortReply(""));
    // Missing fields stay unset.
    const auto partial = ParseSerialPortReply("Serial port: 19,O\r\n");
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->baudrate, 2);
    EXPECT_EQ(partial->parity, 1);
    // EXPECT_FALSE checks that the field holds no value, so an absent field can be told apart from
    // a parsed index 0.
    EXPECT_FALSE(partial->dataBits);
    EXPECT_FALSE(partial->stopBits);
}

// Once the read has ended, the serial line counts when it came, ended by a line end or by the
// printer's silence; lines end at a CR or an LF alone too.
TEST(IoText, ASerialLineCountsOnceItCame)
{
    const struct {
        const char* reply;
        bool whole;
    } cases[] = {
        {"x\r\nSerial port: 96,N,8,1\r\nmore", true},
        {"Serial port: 96,N,8,1\r\n", true},
        {"x\r\nSerial port: 96,N", true},
        {"x\r\nSerial No: 1\r\n", false},
        {"x\r\nSerial po", false},
        {"", false},
    };
    // The line counts once its "Serial port:" label has come, even if it was cut off after "96,N".
    // Another "Serial" line does not count, and neither does a label cut off before its colon.
    for (const auto& c : cases) EXPECT_EQ(HasWholeSerialLine(c.reply), c.whole) << c.reply;
    // With LF-only line ends the serial line still ends at its LF, so the following "PORT State"
    // line does not leak into the stop bits.
    const auto lf = ParseSerialPortReply("x\nSerial port: 57,E,7,2\nPORT State L S E U B\n");
    ASSERT_TRUE(lf);
    EXPECT_EQ(lf->baudrate, 4);
    EXPECT_EQ(lf->stopBits, 1);
    // A reply that stops without any line end still yields all four fields.
    const auto bare = ParseSerialPortReply("x\r\nSerial port: 38,O,7,2");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->baudrate, 3);
    EXPECT_EQ(bare->stopBits, 1);
}

// A one-line answer of the interface Get: whole at its first CR or LF (a blank line is an empty
// answer), whole if the printer falls quiet once something else came. After a reply that ended at
// a CR, an LF at the start is that line end's rest: the next answer is not taken as empty.
TEST(IoText, OneLineAnswersEndAtACrOrAnLfAndAnLfLeftOverCountsForNothing)
{
    using P = ReplyProgress;
    // afterCr starts the watch as if the previous answer had ended at a CR. pieces arrive one Add
    // call at a time, and last is the progress after the final piece.
    struct Case {
        const char* name;
        bool afterCr;
        std::vector<std::string> pieces;
        P last;
        bool lineEnded, textCame, skippedLf;
    } cases[] = {
        {"line", false, {"RaLVO\r\n"}, P::Whole, true, true, false},
        {"CR, its LF later", false, {"RaLVO\r"}, P::Whole, true, true, false},
        {"bare", false, {"Ra", "LVO"}, P::WholeIfQuiet, false, true, false},
        {"empty answer", false, {"\r\n"}, P::Whole, true, false, false},
        {"nothing", false, {}, P::Incomplete, false, false, false},
        {"the last one's LF, then the answer", true, {"\n", "4\r\n"}, P::Whole, true, true, true},
        {"the last one's LF alone", true, {"\n"}, P::Incomplete, false, false, true},
        {"the last one's LF, then an empty answer", true, {"\n\r\n"}, P::Whole, true, false, true},
        {"after a CR, no LF came", true, {"1\r\n"}, P::Whole, true, true, false},
        // Only the very first character can be that LF.
        {"an LF further on", true, {"\r", "\n"}, P::Whole, true, false, false},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh watch, so no line end or skipped LF carries over from an earlier
        // case.
        OneLineWatch watch(c.afterCr);
        // With no pieces at all, last keeps this start value, and the "nothing" case expects
        // exactly Incomplete.
        P last = P::Incomplete;
        // Only the result of the final Add is compared. Earlier results, such as WholeIfQuiet
        // after "Ra", are overwritten.
        for (const std::string& piece : c.pieces) last = watch.Add(piece);
        EXPECT_EQ(last, c.last) << c.name;
        EXPECT_EQ(watch.LineEnded(), c.lineEnded) << c.name;
        EXPECT_EQ(watch.TextCame(), c.textCame) << c.name;
        // In the "an LF further on" case the first character is a CR, which ends an empty answer
        // at once. The later LF is then not counted as a skipped leftover.
        EXPECT_EQ(watch.SkippedLf(), c.skippedLf) << c.name;
    }
}

TEST(IoText, EthernetReply)
{
    // The first field is D for DHCP on and P for off. The port is the ninth field, after four
    // empty ones, and the trailing CRLF does not spoil it.
    NetFields f = ParseNsReply("D,192.168.1.20,255.255.255.0,192.168.1.1,,,,,9100\r\n");
    EXPECT_EQ(f.dhcp, true);
    EXPECT_EQ(f.ip, "192.168.1.20");
    EXPECT_EQ(f.subMask, "255.255.255.0");
    EXPECT_EQ(f.gateway, "192.168.1.1");
    EXPECT_EQ(f.port, 9100);

    f = ParseNsReply("P,10.0.0.2,255.0.0.0,10.0.0.1,,,,,600");
    EXPECT_EQ(f.dhcp, false);
    EXPECT_EQ(f.port, 600);

    // An empty reply leaves every field without a value.
    f = ParseNsReply("");
    EXPECT_FALSE(f.dhcp);
    EXPECT_FALSE(f.ip);
    EXPECT_FALSE(f.port);

    // Fewer fields: what is missing stays unset; a last field that is no integer sets no port.
    f = ParseNsReply("D,1.2.3.4");
    EXPECT_EQ(f.ip, "1.2.3.4");
    EXPECT_FALSE(f.subMask);
    EXPECT_FALSE(f.port);
    // "91.5" is no integer, so the port stays unset while the fields before it are still filled.
    f = ParseNsReply("P,1.2.3.4,255.0.0.0,1.2.3.1,,,,,91.5");
    EXPECT_FALSE(f.port);
    EXPECT_EQ(f.gateway, "1.2.3.1");
}

TEST(IoText, WifiCodes)
{
    // The item count depends on the case of the version text: "AXM" gives 3 items and "axm" gives
    // 4.
    EXPECT_EQ(SecurityItems("WLAN AXM 1.0").size(), 3u);
    EXPECT_EQ(SecurityItems("WLAN axm 1.0").size(), 4u);
    const int codes[] = {0, 1, 2, 3, 4};
    const int indexes[] = {0, 1, 1, 2, 3};
    // Codes 1 and 2 both map to index 1, so an index cannot be turned back into a single code.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(SecurityIndexFromCode(codes[i]), indexes[i]);

    // The key length maps to {size index, type index}: 5 and 13 give type 1, while 10 and 26 give
    // type 0. Any other length, such as 7 or 0, gives {0, 0}.
    const std::pair<size_t, std::pair<int, int>> formats[] = {
        {5, {1, 1}}, {10, {1, 0}}, {13, {2, 1}}, {26, {2, 0}}, {7, {0, 0}}, {0, {0, 0}}};
    for (const auto& f : formats) {
        const WepKeyFormat k = WepKeyFormatFor(f.first);
        EXPECT_EQ(k.sizeIndex, f.second.first) << f.first;
        EXPECT_EQ(k.typeIndex, f.second.second) << f.first;
    }

    // Surrounding spaces and line ends are trimmed. A fraction or an empty text gives nullopt.
    EXPECT_EQ(ParseWifiIndex("1\r\n"), 1);
    EXPECT_EQ(ParseWifiIndex(" 2 "), 2);
    EXPECT_EQ(ParseWifiIndex("1.5\r\n"), std::nullopt);
    EXPECT_EQ(ParseWifiIndex(""), std::nullopt);
    // Every CR and LF is removed, including those between words, so "Net" and "A" are joined.
    EXPECT_EQ(StripLineBreaks("\r\nNet\r\nA\n"), "NetA");
}

TEST(IoText, PortState)
{
    // The values are read from the line after the "PORT State L S E U B" header, and that line
    // must end with a line break.
    EXPECT_EQ(ParsePortState("x\r\nPORT State L S E U B\r\n1 0 1 1 0\r\nCode Page:"),
              (std::vector<int>{1, 0, 1, 1, 0}));
    EXPECT_EQ(ParsePortState("PORT State L S E U B\r\n 1 1\r\n"), (std::vector<int>{1, 1}));
    // At most five values are taken, and the "x" between 1 and 0 does not stop the reading.
    EXPECT_EQ(ParsePortState("PORT State L S E U B\r\n1x0 1 1 0 1 1\r\n"), (std::vector<int>{1, 0, 1, 1, 0}));
    EXPECT_TRUE(ParsePortState("PORT State L S E U B\r\n1 0 1 1 0").empty());
    // The header has to end its own line. Values on the same line as the header give nothing.
    EXPECT_TRUE(ParsePortState("PORT State L S E U B 1 0 1 1 0\r\n").empty());
    EXPECT_TRUE(ParsePortState("").empty());
}

TEST(IoText, Ipv4)
{
    // Exactly four decimal parts from 0 to 255 are accepted. Signs, exponents, leading spaces and
    // a trailing line end are all refused.
    const std::pair<const char*, bool> cases[] = {
        {"192.168.1.20", true}, {"0.0.0.0", true},   {"255.255.255.255", true}, {"192.168.1", false},
        {"1.2.3.4.5", false},   {"1.2.3.256", false}, {"1.2.3.-1", false},      {"1.2.3.", false},
        {"a.b.c.d", false},     {"1.2.3.4e0", false}, {" 1.2.3.4", false},      {"", false},
        {"1.2.3.4\r\n", false}, {"+1.2.3.4", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidIpv4(c.first), c.second) << c.first;
}

TEST(IoText, SerialAndPortActiveTexts)
{
    // The list indexes are turned back into codes, and the text is framed by a CRLF before and
    // after.
    EXPECT_EQ(ComposeComSet(1, 0, 0, 0), "\r\n^Y96,N,8,1\r\n");
    EXPECT_EQ(ComposeComSet(5, 2, 1, 1), "\r\n^Y11,E,7,2\r\n");
    // Indexes of -1 (nothing chosen) give the same text as 96,E,7,2.
    EXPECT_EQ(ComposeComSet(-1, -1, -1, -1), "\r\n^Y96,E,7,2\r\n");
    EXPECT_EQ(ComposePortActiveSet({1, 1, 1, 1, 1}), "\r\n^XSET,PORTACTIVE,1,1,1,1,1\r\n");
    EXPECT_EQ(ComposePortActiveSet({0, 1, 0, 1, 0}), "\r\n^XSET,PORTACTIVE,0,1,0,1,0\r\n");
    EXPECT_EQ(FirstUnchosenPort({1, 1, 1, 1, 1}), -1);
    // The result is the position of the first -1 entry: {1,1,-1,1,-1} gives 2. When all five ports
    // are chosen it gives -1.
    EXPECT_EQ(FirstUnchosenPort({1, 1, -1, 1, -1}), 2);
}

TEST(IoText, EthernetChecksAndText)
{
    struct Case {
        const char* alias;
        const char* ip;
        const char* mask;
        const char* gateway;
        NetField failing;
    } cases[] = {
        {"RaLVO", "192.168.1.20", "255.255.255.0", "192.168.1.1", NetField::None},
        {"  lead", "0.0.0.0", "0.0.0.0", "0.0.0.0", NetField::None},
        {"   ", "192.168.1.20", "255.255.255.0", "192.168.1.1", NetField::Alias},
        {"", "192.168.1.20", "255.255.255.0", "192.168.1.1", NetField::Alias},
        {"A\r\n^XSET,X", "192.168.1.20", "255.255.255.0", "192.168.1.1", NetField::Alias},
        {"12345678901234567", "192.168.1.20", "255.255.255.0", "192.168.1.1", NetField::Alias},
        {"1234567890123456", "192.168.1.20", "255.255.255.0", "192.168.1.1", NetField::None},
        {"RaLVO", "192.168.1", "255.255.255.0", "192.168.1.1", NetField::Ip},
        {"RaLVO", "192.168.1.20", "255.255.255.", "192.168.1.1", NetField::SubMask},
        {"RaLVO", "192.168.1.20", "255.255.255.0", "x", NetField::Gateway},
    };
    // CheckNetSet reports the first bad field in the order alias, IP, mask, gateway. An alias must
    // not be blank, may not contain a line break, and may be at most 16 characters; leading spaces
    // are allowed.
    for (const Case& c : cases) EXPECT_EQ(CheckNetSet(c.alias, c.ip, c.mask, c.gateway), c.failing) << c.alias;

    // The alias is sent as typed, leading space included. The DHCP flag chooses ^NSD or ^NSP.
    EXPECT_EQ(ComposeNetSet(" RaLVO", true, "192.168.1.20", "255.255.255.0", "192.168.1.1", 9100),
              "\r\n^XSET,ALIAS, RaLVO\r\n^NSD,192.168.1.20,255.255.255.0,192.168.1.1,,,,,9100\r\n");
    EXPECT_EQ(ComposeNetSet("P1", false, "10.0.0.2", "255.0.0.0", "10.0.0.1", 500),
              "\r\n^XSET,ALIAS,P1\r\n^NSP,10.0.0.2,255.0.0.0,10.0.0.1,,,,,500\r\n");
}

TEST(IoText, WifiText)
{
    WifiSetInput in;
    in.wepKeyCaptions = {"WEP Key #1", "WEP Key #2", "WEP Key #3", "WEP Key #4"};
    in.pskCaption = "Pre-Share Key";
    in.ssid = "Net";
    in.psk = "12345678";
    // Nothing chosen: the choices are left out; SSID, keys and PSK go.
    WifiSetText t = ComposeWifiSet(in);
    // When nothing is chosen, the text has no leading CRLF. Each of the four WEP keys is still
    // sent, empty.
    EXPECT_EQ(t.text,
              "^NW,WSETSSID,Net\r\n^NW,WSETWEPK,1,\r\n^NW,WSETWEPK,2,\r\n^NW,WSETWEPK,3,\r\n^NW,WSETWEPK,4,\r\n"
              "^NW,WSETPSKY,12345678\r\n");
    EXPECT_TRUE(t.messages.empty());

    in.moduleActive = 1;
    in.countryCode = 0;
    in.security = 2;
    in.authentication = 1;
    in.defaultKey = 0;
    in.pskEncryption = 1;
    in.wepKeys = {"12345", "123456", "1234567890123", "12345678901234567890123456"};
    in.psk = "1234567";
    // Security index 2 is sent as code 3 and default key index 0 as 1. The 6-character second key
    // and the 7-character PSK are left out of the text, yet WSETPSKEM is still sent.
    t = ComposeWifiSet(in);
    EXPECT_EQ(t.text,
              "\r\n^NW,WSETMAE,1\r\n^NW,WSETCYC,0\r\n^NW,WSETSSID,Net\r\n^NW,WSETSY,3\r\n^NW,WSETWEPAUTH,1\r\n"
              "^NW,WSETWEPDK,1\r\n^NW,WSETWEPK,1,12345\r\n^NW,WSETWEPK,3,1234567890123\r\n"
              "^NW,WSETWEPK,4,12345678901234567890123456\r\n^NW,WSETPSKEM,1\r\n");
    // There is one message for each rejected text, in field order, each headed by that field's
    // caption.
    ASSERT_EQ(t.messages.size(), 2u);
    EXPECT_EQ(t.messages[0], "[WEP Key #2] Data Length is Invalid. \r\n(Acceptable data length are 0, 5, 10, 13, 26)");
    EXPECT_EQ(t.messages[1], "[Pre-Share Key] Data Length is Invalid. \r\n(Acceptable data length range is 8 ~ 63");

    in.security = 3;
    in.psk = std::string(64, 'k');
    t = ComposeWifiSet(in);
    // Security index 3 is sent as code 4.
    EXPECT_NE(t.text.find("^NW,WSETSY,4\r\n"), std::string::npos);
    EXPECT_EQ(t.text.find("WSETPSKY"), std::string::npos) << "longer than the edit allows";

    WifiSetInput bad = in;
    // The 64-character PSK passes CheckWifiTexts even though ComposeWifiSet leaves it out: the
    // check looks at the characters, not at the PSK length.
    EXPECT_EQ(CheckWifiTexts(bad), 0);
    bad.ssid = "Net\r\n~Z";
    // The result numbers the first bad text: 1 for the SSID, 2 to 5 for the WEP keys and 6 for the
    // PSK. A line break, a tab or an SSID longer than 32 characters fails.
    EXPECT_EQ(CheckWifiTexts(bad), 1);
    bad.ssid = std::string(33, 's');
    EXPECT_EQ(CheckWifiTexts(bad), 1);
    bad = in;
    bad.wepKeys[2] = "12\t45";
    EXPECT_EQ(CheckWifiTexts(bad), 4);
    bad = in;
    bad.psk = "abcdefgh\r";
    EXPECT_EQ(CheckWifiTexts(bad), 6);
}
