// Text and file helpers, the stopwatch and the model resolution lookup.

#include "common/support_tempdir.h"
#include "services/Cfunc.h"
#include "services/Cqrytmdef.h"
#include "services/ModelResolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> Split(const std::string& delimiter, const std::string& text, int* count)
{
    cFunc f;
    std::vector<std::string> pieces = {"left over"};
    *count = f.SplitText(delimiter, text, pieces);
    return pieces;
}

TEST(SplitText, Cases)
{
    struct Case {
        std::string delimiter, text;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {",", "", {}},
        {",", "a,b,", {"a", "b", ""}},
        {",", "abc", {"abc"}},
        {",", ",a,,b", {"", "a", "", "b"}},
        {"\r\n", "00-1A\r\n11-2B\r\n", {"00-1A", "11-2B", ""}},
        {" ", "RL4  G1.001", {"RL4", "", "G1.001"}},
        {"", "abc", {"abc"}},  // nothing to split at, and no endless loop
    };
    for (const auto& c : cases) {
        int count = -1;
        const auto pieces = Split(c.delimiter, c.text, &count);
        EXPECT_EQ(c.pieces, pieces) << "text [" << c.text << "]";
        EXPECT_EQ(static_cast<int>(c.pieces.size()), count) << "text [" << c.text << "]";
    }
}

TEST(SplitAtLastDelimiter, Cases)
{
    struct Case {
        std::string delimiter, text, head, tail;
        int result;
    };
    const Case cases[] = {
        {"\r\n", "one\r\ntwo\r\nthr", "one\r\ntwo\r\n", "thr", 1},
        {"\r\n", "partial", "", "partial", 0},
        {"\r\n", "", "", "", 0},
        {"\r\n", "done\r\n", "done\r\n", "", 1},
        {"aa", "aaa", "aa", "a", 1},  // occurrences are taken from the front
        {"", "abc", "", "abc", 0},
    };
    cFunc f;
    for (const auto& c : cases) {
        std::string head = "x", tail = "y";
        EXPECT_EQ(c.result, f.SplitAtLastDelimiter(c.delimiter, c.text, head, tail)) << c.text;
        EXPECT_EQ(c.head, head) << c.text;
        EXPECT_EQ(c.tail, tail) << c.text;
    }
}

TEST(ListFilesByExt, MatchesExtensionWithoutCaseSkipsHiddenAndCountsWholeList)
{
    TempDir dir;
    dir.File("b.lng", "");
    dir.File("A.LNG", "");
    dir.File("c.Lng", "");
    dir.File(".hidden.lng", "");
    dir.File("d.lng.bak", "");
    dir.File("lng", "");
    ASSERT_EQ(0, ::mkdir((dir.path() + "/folder.lng").c_str(), 0700));

    cFunc f;
    std::vector<std::string> list = {"already there"};
    // The folder is given without its trailing delimiter.
    EXPECT_EQ(5, f.ListFilesByExt(dir.path(), ".lng", list));
    const std::vector<std::string> expected = {"already there", dir.path() + "/A.LNG", dir.path() + "/b.lng",
                                               dir.path() + "/c.Lng", dir.path() + "/folder.lng"};
    EXPECT_EQ(expected, list);

    std::vector<std::string> none;
    EXPECT_EQ(0, f.ListFilesByExt(dir.path() + "/missing", ".lng", none));
}

TEST(Stopwatch, MeasuresFromConstructionEveryTime)
{
    cQryTmDef watch;
    EXPECT_GT(watch.Frequency, 0.0);
    const long double first = watch.ElapsedMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const long double second = watch.ElapsedMs();
    EXPECT_GE(first, 0.0L);
    // Both readings count from the construction, so the second includes the first.
    EXPECT_GE(second, first + 20.0L);
    EXPECT_EQ(watch.LastCount, static_cast<double>(watch.Counter));
}

const char kModels[] =
    "<Models>\r\n"
    "  <Model Name=\"RL4\">\r\n"
    "    <Resolution>300</Resolution>\r\n"
    "  </Model>\r\n"
    "  <Model Name=\"RL4X\">\r\n"
    "    <Resolution>600</Resolution>\r\n"
    "  <Model Name=\"NoTag\">\n"
    "    <Dpi>300</Dpi>\n"
    "  <Model Name=\"NoTag\">\r"
    "    <Resolution>203</Resolution>\r"
    "  <Model Name=\"\">\r\n"
    "    <Resolution>12</Resolution>\r\n"
    "  <Model Name=\"Last\">";

TEST(ModelResolution, Lookup)
{
    struct Case {
        std::string model, resolution;
    };
    const Case cases[] = {
        {"RL4", "300"},     // the quotes keep RL4 from matching RL4X
        {"RL4X", "600"},
        {"NoTag", "200"},   // the first line holding the model decides, even with a later match
        {"", "12<"},        // two quotes in a row; always the 3 characters after the tag
        {"Last", "200"},    // no line after the last one
        {"Missing", "200"},
        {"rl4", "200"},     // case-sensitive
    };
    for (const auto& c : cases) EXPECT_EQ(c.resolution, ModelResolutionFromText(c.model, kModels)) << c.model;
}

TEST(ModelResolution, ReadsTheFileOfTheFolder)
{
    TempDir dir;
    EXPECT_EQ("200", GetModelResolution("RL4", dir.path()));  // no file
    dir.File("PrinterModel.xml", kModels);
    EXPECT_EQ("300", GetModelResolution("RL4", dir.path()));
    EXPECT_EQ("600", GetModelResolution("RL4X", dir.path() + "/"));

    // Without a folder the current folder is read.
    char cwd[4096];
    ASSERT_NE(nullptr, ::getcwd(cwd, sizeof cwd));
    ASSERT_EQ(0, ::chdir(dir.path().c_str()));
    EXPECT_EQ("300", GetModelResolution("RL4"));
    ASSERT_EQ(0, ::chdir(cwd));
}

}  // namespace
