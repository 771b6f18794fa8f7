// The local adapter list and the factory-PC check against crafted "MacList_compress.bin" files.

#include "common/support_tempdir.h"
#include "link/LinkState.h"
#include "platform/Adapters.h"
#include "services/Adapters.h"
#include "services/FactoryPc.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Test double for the adapter source: Adapters() hands back whatever the test last put in the
// vector, so each case controls exactly which IPv4 and hardware addresses the factory-PC check and
// the adapter list see.
class FakeAdapters : public TAdapterSource {
public:
    std::vector<LocalAdapter> adapters;
    std::vector<LocalAdapter> Adapters() override { return adapters; }
};

// Builds a zlib stream (header, deflate data, adler-32 trailer) at level 9; compressBound gives
// the worst-case room, and compress2 overwrites size with the bytes really written, so the string
// is cut to that.
std::string Deflate(const std::string& text)
{
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    EXPECT_EQ(Z_OK, compress2(reinterpret_cast<Bytef*>(&out[0]), &size,
                              reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 9));
    out.resize(size);
    return out;
}

// Lays out a list file as the reader expects it: "QCompress," and a declared text length, CRLF,
// then the stream; e.g. ListFile("\r\n", 2) gives "QCompress,2\r\n" followed by the deflated two
// bytes. The declared length may differ from the text on purpose.
std::string ListFile(const std::string& text, long long declared)
{
    return "QCompress," + std::to_string(declared) + "\r\n" + Deflate(text);
}

// The list is seeded with "stale" so each expectation also shows that the parser replaces the
// caller's contents rather than appending to them.
std::vector<std::string> Parse(const std::string& bytes)
{
    std::vector<std::string> list = {"stale"};
    ParseFactoryPcList(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), list);
    return list;
}

const std::string kMine = "00-1A-2B-3C-4D-5E";
// 59 bytes in three lines (19 + 23 + 17); the middle one is kMine with blanks around it and only
// matches once trimmed.
const std::string kText = "11-22-33-44-55-66\r\n  00-1A-2B-3C-4D-5E  \r\nAA-BB-CC-DD-EE-FF";

class FactoryPc : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The first adapter differs from kMine only in its last digit, so a match needs the whole
        // address; the third has no hardware address at all.
        fake.adapters = {{"192.168.1.5", "00-1A-2B-3C-4D-5F"}, {"10.0.0.2", kMine}, {"0.0.0.0", ""}};
        SetAdapterSource(&fake);
    }
    void TearDown() override { SetAdapterSource(nullptr); }
    // Writes the bytes as the list file in the temporary folder and returns the check's flag for
    // that folder.
    int Check(const std::string& bytes)
    {
        dir.File(kFactoryPcListFile, bytes);
        std::vector<std::string> list;
        return IsFactoryPc(list, dir.path());
    }
    FakeAdapters fake;
    TempDir dir;
};

TEST_F(FactoryPc, TableOfFiles)
{
    const std::string good = ListFile(kText, static_cast<long long>(kText.size()));
    std::string corrupt = good;
    // XOR with 0x5A changes one byte in the middle of the file, inside the deflate data, so
    // inflation or the checksum fails.
    corrupt[good.size() / 2] = static_cast<char>(corrupt[good.size() / 2] ^ 0x5A);
    std::string badZlibHeader = good;
    // The byte after the header's line feed is the first zlib header byte; zeroing it makes the
    // stream unrecognisable.
    badZlibHeader[good.find('\n') + 1] = 0x00;
    // The address is the last line: a stream that stops early never shows it whole.
    const std::string truncated = ListFile("11-22-33-44-55-66\r\n" + kMine, 36);
    // A megabyte of repeated 19-byte lines that deflates to a small file; paired with a huge
    // declared length it checks that the reader stops at its text cap instead of inflating
    // everything.
    std::string bomb(1 << 20, '\0');
    for (size_t i = 0; i + 19 <= bomb.size(); i += 19) bomb.replace(i, 19, "FF-FF-FF-FF-FF-FF\r\n");

    struct Case {
        const char* what;
        std::string bytes;
        int flag;
    };
    // The header's line feed must fall within the first 30 bytes: "QCompress,60" is 12 bytes, so
    // 17 blanks put it at offset 29 and pass, while 18 put it at 30 and fail. A text that inflates
    // whole counts even with its checksum bytes cut, and matching is case-sensitive.
    const Case cases[] = {
        {"good", good, 1},
        {"declared length larger than the text", ListFile(kText, 100000), 1},
        {"blanks and a sign before the length", "QCompress,  +" + std::to_string(kText.size()) + "\r\n" + Deflate(kText), 1},
        {"line feed on the last byte of its window", "QCompress,60" + std::string(17, ' ') + "\n" + Deflate(kText), 1},
        {"line feed past its window", "QCompress,60" + std::string(18, ' ') + "\n" + Deflate(kText), 0},
        {"no line feed at all", "QCompress,60", 0},
        {"header only", "QCompress,", 0},
        {"wrong header", "QCompresS,60\r\n" + Deflate(kText), 0},
        {"empty file", "", 0},
        {"truncated stream", truncated.substr(0, truncated.size() - 5), 0},
        {"stream cut inside the adler checksum", good.substr(0, good.size() - 2), 1},
        {"corrupt stream", corrupt, 0},
        {"not a zlib stream", badZlibHeader, 0},
        {"declared length stops before the address", ListFile(kText, 10), 0},
        {"lower-case address", ListFile("00-1a-2b-3c-4d-5e\r\n", 19), 0},
        {"address cut at a zero byte", ListFile(std::string("00-1A-2B-3C-4D-5\0E\r\n", 20), 20), 0},
        {"no line end after the last address", ListFile(kMine, 17), 1},
        {"huge declared length, zip bomb", ListFile(bomb, 99999999999LL), 0},
        {"oversized file", good + std::string(kFactoryPcFileMax, 'x'), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.flag, Check(c.bytes)) << c.what;
}

TEST_F(FactoryPc, KeepsOnlyWholeLinesWithinTheTextCap)
{
    // A text far beyond the cap: only the whole lines within the first 2047 bytes are kept.
    std::string text;
    while (text.size() < 10000) text += kMine + "\r\n";
    const auto list = Parse(ListFile(text, 99999999));
    // Each kept line takes 19 bytes with its CRLF, so the count is the cap divided by 19; a
    // partial line at the cap is dropped.
    ASSERT_EQ(kFactoryPcTextMax / 19, list.size());
    for (const auto& line : list) EXPECT_EQ(kMine, line);

    // A declared length shorter than the text ends the list early; a cut line is not kept.
    const auto shortList = Parse(ListFile("11-22-33-44-55-66\r\n" + kMine + "\r\n", 21));
    EXPECT_EQ(std::vector<std::string>({"11-22-33-44-55-66"}), shortList);

    // A whole stream keeps its lines as they are, blanks included (they are trimmed when compared).
    const auto whole = Parse(ListFile(kText, 1000));
    EXPECT_EQ(std::vector<std::string>({"11-22-33-44-55-66", "  00-1A-2B-3C-4D-5E  ", "AA-BB-CC-DD-EE-FF"}), whole);
    // A header without a line feed yields nothing, and the seeded "stale" entry is gone too.
    EXPECT_TRUE(Parse("QCompress,5").empty());
}

TEST_F(FactoryPc, ReaderStaysWithinAnyBytes)
{
    // Mutations of a good file; under the sanitizers any read beyond the bytes would show.
    const std::string good = ListFile(kText, static_cast<long long>(kText.size()));
    // A fixed seed keeps the 3000 mutated files the same on every run.
    std::mt19937 random(1234);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = good;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % bytes.size();
            switch (random() % 3) {
            case 0: bytes[at] = static_cast<char>(random()); break;
            case 1: bytes.resize(at); break;
            default: bytes.insert(at, 1, static_cast<char>(random())); break;
            }
            // The next position is taken modulo the size, which needs a non-empty string.
            if (bytes.empty()) break;
        }
        // An exact-size heap copy, so a read past the end is caught.
        std::vector<unsigned char> copy(bytes.begin(), bytes.end());
        std::vector<std::string> list;
        // An empty input is passed as a null pointer with size zero.
        ParseFactoryPcList(copy.empty() ? nullptr : copy.data(), copy.size(), list);
        size_t total = 0;
        for (const auto& line : list) total += line.size() + 2;
        // Each line is counted with two bytes for its line end; the extra 2 allows for a last line
        // that had none.
        EXPECT_LE(total, kFactoryPcTextMax + 2);
    }
}

TEST_F(FactoryPc, MissingFileOrNoMatchingAdapter)
{
    // With no list file the flag is 0 and the output list is emptied.
    std::vector<std::string> list = {"stale"};
    EXPECT_EQ(0, IsFactoryPc(list, dir.path()));
    EXPECT_TRUE(list.empty());

    // A listed all-zero address never matches: adapters without a hardware address are left out.
    fake.adapters = {{"10.0.0.2", ""}};
    // The only adapter has no hardware address, so neither an all-zero entry nor an empty line can
    // match.
    EXPECT_EQ(0, Check(ListFile("00-00-00-00-00-00\r\n\r\n", 21)));
    EXPECT_EQ(0, Check(ListFile("\r\n", 2)));
}

TEST_F(FactoryPc, ReadsTheCurrentFolderByDefault)
{
    dir.File(kFactoryPcListFile, ListFile(kText, 100));
    char cwd[4096];
    ASSERT_NE(nullptr, ::getcwd(cwd, sizeof cwd));
    // IsFactoryPc without a folder reads the working directory; the old one is restored before any
    // expectation so later tests do not run inside the temporary folder.
    ASSERT_EQ(0, ::chdir(dir.path().c_str()));
    std::vector<std::string> list;
    const int flag = IsFactoryPc(list);
    ASSERT_EQ(0, ::chdir(cwd));
    EXPECT_EQ(1, flag);
    EXPECT_EQ(3u, list.size());
}

TEST(LocalAdapters, ListStartsWithDefaultAdapter)
{
    FakeAdapters fake;
    SetAdapterSource(&fake);
    std::vector<std::string> list = {"stale"};
    LoadLocalAdapters(list);
    EXPECT_EQ(std::vector<std::string>({"Default Adapter"}), list);

    fake.adapters = {{"192.168.1.5", "00-1A-2B-3C-4D-5E"}, {"0.0.0.0", ""}, {"10.0.0.2", "02-00-00-00-00-01"}};
    LoadLocalAdapters(list);
    EXPECT_EQ(std::vector<std::string>({"Default Adapter", "192.168.1.5", "0.0.0.0", "10.0.0.2"}), list);

    std::vector<std::string> hardware;
    ListLocalHardwareAddresses(hardware);
    // Only non-empty hardware addresses are listed.
    EXPECT_EQ(std::vector<std::string>({"00-1A-2B-3C-4D-5E", "02-00-00-00-00-01"}), hardware);
    SetAdapterSource(nullptr);
}

TEST(LocalAdapters, SelectingAnAdapterReachesTheLink)
{
    // Clears the link state so a selection left by another test cannot satisfy these expectations.
    ResetLinkState();
    std::string member;
    SelectAdapter(&member, "10.0.0.2");
    EXPECT_EQ("10.0.0.2", member);
    EXPECT_EQ("10.0.0.2", GetSelectedAdapter());
    SelectAdapter(nullptr, kDefaultAdapter);
    EXPECT_EQ("Default Adapter", GetSelectedAdapter());
    EXPECT_EQ("10.0.0.2", member);
}

TEST(LocalAdapters, HardwareAddressForms)
{
    const unsigned char mac[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    const unsigned char zero[6] = {0, 0, 0, 0, 0, 0};
    // Six bytes become upper-case hex pairs joined by hyphens; an all-zero address, a length other
    // than six or a null pointer give an empty string.
    EXPECT_EQ("00-1A-2B-3C-4D-5E", platform::FormatHardwareAddress(mac, 6));
    EXPECT_EQ("", platform::FormatHardwareAddress(zero, 6));
    EXPECT_EQ("", platform::FormatHardwareAddress(mac, 5));
    EXPECT_EQ("", platform::FormatHardwareAddress(nullptr, 6));

    // The colon form with a trailing newline is converted, while a zero, short, hyphenated or
    // non-hex text gives an empty string.
    EXPECT_EQ("00-1A-2B-3C-4D-5E", platform::HardwareAddressFromSysfs("00:1a:2b:3c:4d:5e\n"));
    EXPECT_EQ("", platform::HardwareAddressFromSysfs("00:00:00:00:00:00\n"));
    EXPECT_EQ("", platform::HardwareAddressFromSysfs("00:1a:2b:3c:4d"));
    EXPECT_EQ("", platform::HardwareAddressFromSysfs("00-1a-2b-3c-4d-5e"));
    EXPECT_EQ("", platform::HardwareAddressFromSysfs("0g:1a:2b:3c:4d:5e"));
}

TEST(LocalAdapters, SystemListHasNoLoopbackAndWellFormedEntries)
{
    auto dotted = [](const std::string& text) {
        in_addr a;
        return ::inet_pton(AF_INET, text.c_str(), &a) == 1;
    };
    auto hardware = [](const std::string& text) {
        if (text.size() != 17) return false;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            // Every third character, at offsets 2, 5, 8 and so on, must be a hyphen; the rest must
            // be digits or upper-case A to F.
            const bool ok = i % 3 == 2 ? c == '-' : ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
            if (!ok) return false;
        }
        return true;
    };
    for (const auto& a : platform::ListNetworkAdapters()) {
        EXPECT_NE("lo", a.name);
        EXPECT_TRUE(dotted(a.ipv4)) << a.name << " " << a.ipv4;
        // rfind with position 0 returns 0 exactly when the address starts with "127.".
        EXPECT_NE(0u, a.ipv4.rfind("127.", 0)) << a.name;
        EXPECT_TRUE(a.hardwareAddress.empty() || hardware(a.hardwareAddress)) << a.name << " " << a.hardwareAddress;
        EXPECT_NE("00-00-00-00-00-00", a.hardwareAddress);
    }
    // The system source feeds the shell's list the same way.
    SetAdapterSource(nullptr);
    std::vector<std::string> list;
    LoadLocalAdapters(list);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ("Default Adapter", list.front());
}

}  // namespace
