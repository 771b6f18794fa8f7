// The update controller's identify against a simulated printer whose answer arrives in pieces:
// it reads on to the end of the line holding "F/W :" or "Model :", so the model and version after
// the marker are listed whole wherever the answer is cut.
#include "link/LinkState.h"
#include "link/RalvoPrinter.h"
#include "pages/update/Cctrlprinter.h"
#include "tools/Simulator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class UpdateIdentify : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLinkState();
        port = printer.ListenTcp("127.0.0.1", 0);
        ASSERT_NE(port, 0);
        SearchPrinter().RememberConnection = false;
    }
    void TearDown() override
    {
        SearchPrinter().ClosePort();
        ResetLinkState();
    }

    // Identifies the simulated printer as the network search does; gives the result.
    int Identify()
    {
        cCtrlPrinter controller;
        if (SearchPrinter().OpenNetwork("127.0.0.1", port) != 1) return -1;
        return controller.IdentifyPrinter("NET");
    }

    sim::Printer printer;
    uint16_t port = 0;
};

TEST_F(UpdateIdentify, AnAnswerCutAfterItsMarkerOrInsideTheVersionIsListedWhole)
{
    printer.SetReply("~B", "BOOT V1.00\r\nF/W : RL4 G1.001\r\n");
    const std::vector<std::vector<std::string>> cutsAfter = {{"F/W :"}, {"F/W : RL4 G1."}, {"F/W :", "F/W : RL4 G1."}};
    for (const auto& after : cutsAfter) {
        SCOPED_TRACE(::testing::PrintToString(after));
        sim::ReplyCuts cuts;
        cuts.after = after;
        // Shorter than the controller's reads wait, which end the answer by their count.
        cuts.pauseMs = 15;
        printer.SetReplyCuts(cuts);
        ASSERT_EQ(Identify(), 1);
        EXPECT_EQ(printer.LastReplyCuts().size(), after.size());
        EXPECT_EQ(SearchPrinter().Model, "RL4");
        EXPECT_EQ(SearchPrinter().FirmwareVersion, "G1.001");
        EXPECT_EQ(SearchPrinter().IdentifyText, "RL4 G1.001");
        EXPECT_TRUE(SearchPrinter().CloudFw);
    }
}

TEST_F(UpdateIdentify, RandomCutsGiveWhatTheWholeAnswerGives)
{
    struct Result {
        int ok;
        std::string model, version, text;
        bool cloud;
        bool operator==(const Result& o) const
        {
            return ok == o.ok && model == o.model && version == o.version && text == o.text && cloud == o.cloud;
        }
    };
    auto identify = [&] {
        const int ok = Identify();
        const RalvoPrinter& p = SearchPrinter();
        return Result{ok, p.Model, p.FirmwareVersion, p.IdentifyText, p.CloudFw};
    };
    // The forms the controller reads: up to its marker line, or the model and version. (An answer
    // with both a Model and an F/W line gives either, by when its reads end; it is not one of them.)
    const std::string answers[] = {"BOOT V1.00\r\nF/W : RL4 G1.001\r\n", "BOOT V1.00\r\nModel : RL4\r\n",
                                   "RL4 G1.001\r\n"};
    size_t cutCount = 0;
    for (const std::string& answer : answers) {
        printer.SetReply("~B", answer);
        printer.SetReplyCuts(sim::ReplyCuts{});
        const Result whole = identify();
        ASSERT_EQ(whole.ok, 1) << answer;
        for (uint64_t seed = 1; seed <= 60; ++seed) {
            // At most three pieces: the controller's six reads (each waiting about 20 ms) take one
            // each and leave room for a busy machine's delays.
            printer.SetReplyCuts(sim::ReplyCuts::Random(seed, 2, 2));
            const Result got = identify();
            cutCount += printer.LastReplyCuts().size();
            EXPECT_TRUE(got == whole) << ::testing::PrintToString(answer) << " seed " << seed << " cut at "
                                      << ::testing::PrintToString(printer.LastReplyCuts()) << ": model " << got.model
                                      << ", version " << got.version;
        }
    }
    EXPECT_GE(cutCount, 250u);
}

}  // namespace
