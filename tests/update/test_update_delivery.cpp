// The update threads count only what a printer acknowledged: a printer that stops taking data
// or resets ends the row as "Fail" with its progress at what arrived, never "100%"; and the
// page's Stop reaches a thread blocked in a send on a printer that takes nothing.
#include "common/support_link.h"
#include "link/LinkState.h"
#include "pages/update/Cctrlprinter.h"
#include "pages/update/ThreadUpdateFW.h"
#include "pages/update/ThreadUpdateFile.h"
#include "services/LinkHooks.h"
#include "tools/Simulator.h"
#include "update/support_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace {

constexpr int kWaitMs = 60000;   // bound for things that should end; never reached when they do

using Clock = std::chrono::steady_clock;

class UpdateDelivery : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLinkState();
        InstallLinkHooks();
        SetUpdatePauseDivisor(1000);
        SetUpdateFactoryPcFlag(0);
        port = printer.ListenTcp("127.0.0.1", 0);
        ASSERT_NE(port, 0);
        controller.Printers.push_back(MakeConnPara("NET", "127.0.0.1", port));
    }
    void TearDown() override
    {
        controller.ClearThreads();
        printer.Stop();
        SetUpdatePauseDivisor(1);
        ResetLinkState();
    }

    // Starts a run on the printer (clearing the threads also clears the selection).
    void Start(const std::string& bytes, bool firmware)
    {
        controller.AddSelected(0);
        controller.Image = Shared(bytes);
        if (firmware) controller.StartUpdateFW();
        else controller.StartUpdateFile();
    }

    sim::Printer printer;
    uint16_t port = 0;
    cCtrlPrinter controller;
};

TEST_F(UpdateDelivery, APrinterThatStopsTakingDataOrResetsEndsAsFailNotDone)
{
    const std::string file = TestImage(300 * 1024, 5);
    sim::Fault smallBuffer;
    smallBuffer.kind = sim::FaultKind::StopReading;
    smallBuffer.stopReadingAfter = 4096;
    smallBuffer.receiveBufferBytes = 4096;
    sim::Fault reset;
    reset.kind = sim::FaultKind::RefuseConnections;
    struct Case {
        const char* name;
        sim::Fault fault;
    };
    UpdateLinkSettings([](LinkSettings& s) { s.sendTimeoutMs = 500; });
    for (const Case& c : {Case{"stops reading after 4 KiB", smallBuffer}, Case{"accepts and resets", reset}}) {
        SCOPED_TRACE(c.name);
        sim::Printer own;   // what an earlier case left behind arrives nowhere near this one
        cCtrlPrinter run;
        const uint16_t ownPort = own.ListenTcp("127.0.0.1", 0);
        ASSERT_NE(ownPort, 0);
        own.SetFault(c.fault);
        run.Printers.push_back(MakeConnPara("NET", "127.0.0.1", ownPort));
        run.AddSelected(0);
        run.Image = Shared(file);
        run.StartUpdateFile();
        ASSERT_TRUE(WaitUntil([&] { return run.IsUpdateFinished(); }, kWaitMs));
        EXPECT_EQ(run.GetUpdateStatus(0), "Fail");
        ASSERT_EQ(run.CurrentThreads().size(), 1u);
        const cUpdateThread* t = run.CurrentThreads().front();
        EXPECT_TRUE(t->Failed());
        EXPECT_LT(t->Sent.load(), static_cast<qint64>(file.size()) / 2) << "progress is what arrived";
        EXPECT_LE(static_cast<qint64>(own.Received().size()), t->Sent.load() + 1024);
        run.ClearThreads();
    }
}

// A printer that reads the whole image, its check word and what the mode sends after it, and then
// resets the connection at once (as a printer that restarts to flash the image) had it all: the row
// reads "100%", whichever comes first, the last acknowledgement seen or the reset.
TEST_F(UpdateDelivery, APrinterThatReadsEverythingAndResetsEndsAsDone)
{
    const std::string image = TestImage(204993, 13);
    struct Case {
        const char* name;
        bool lcd;
        std::string stream;
    };
    const Case cases[] = {
        {"main firmware", false, ExpectedFirmwareStream(image, false)},
        {"LCD firmware", true, ExpectedLcdFirmwareStream(image)},
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(std::string(c.name) + " round " + std::to_string(round));
            sim::Printer own;
            cCtrlPrinter run;
            const uint16_t ownPort = own.ListenTcp("127.0.0.1", 0);
            ASSERT_NE(ownPort, 0);
            sim::Fault readAllThenReset;
            readAllThenReset.kind = sim::FaultKind::DropMidReply;
            readAllThenReset.dropAfterReceived = c.stream.size();
            readAllThenReset.resetOnDrop = true;
            own.SetFault(readAllThenReset);
            run.Printers.push_back(MakeConnPara("NET", "127.0.0.1", ownPort));
            run.AddSelected(0);
            run.Image = Shared(image);
            if (c.lcd) run.StartUpdateLcdFW();
            else run.StartUpdateFW();
            ASSERT_TRUE(WaitUntil([&] { return run.IsUpdateFinished(); }, kWaitMs));
            EXPECT_EQ(run.GetUpdateStatus(0), "100%");
            ASSERT_TRUE(own.WaitForConnectionsEnded(1, kWaitMs));
            EXPECT_TRUE(own.Received() == c.stream) << "got " << own.Received().size() << " bytes";
            run.ClearThreads();
        }
    }
}

// While the end of the stream is awaited, a thread's progress follows what a slow printer
// acknowledges (the socket took the file at once): the status the page polls from its own thread
// climbs in many steps, never goes back, and reads "100%" only once the run ended well.
TEST_F(UpdateDelivery, ProgressFollowsWhatASlowPrinterAcknowledgesToTheEnd)
{
    const std::string file = TestImage(256 * 1024, 6);
    // A printer with little memory: its window opens in small steps as it reads.
    sim::Fault smallBuffer;
    smallBuffer.startReceiveBuffer = 16 * 1024;
    printer.SetFault(smallBuffer);
    for (bool firmware : {true, false}) {
        SCOPED_TRACE(firmware ? "main firmware" : "setting file");
        printer.SetReadRate(64 * 1024);
        Start(file, firmware);
        std::vector<std::string> seen;
        ASSERT_TRUE(WaitUntil(
            [&] {
                const bool finished = controller.IsUpdateFinished();
                const std::string status = controller.GetUpdateStatus(0);
                if (seen.empty() || seen.back() != status) seen.push_back(status);
                return finished;
            },
            kWaitMs));
        const std::string trail = ::testing::PrintToString(seen);
        EXPECT_EQ(seen.back(), "100%") << trail;
        std::vector<int> figures;
        for (const std::string& s : seen) {
            ASSERT_EQ(s.back(), '%') << trail;
            figures.push_back(std::stoi(s));
        }
        EXPECT_TRUE(std::is_sorted(figures.begin(), figures.end())) << trail;
        EXPECT_EQ(std::count(figures.begin(), figures.end(), 100), 1) << trail;
        const auto between = std::count_if(figures.begin(), figures.end(), [](int f) { return f > 0 && f < 100; });
        EXPECT_GE(between, 5) << trail;
        controller.ClearThreads();
        printer.SetReadRate(0);
        WaitQuiet(printer);
        EXPECT_TRUE(printer.ReceivedPerConnection().back() == (firmware ? ExpectedFirmwareStream(file, false) : file));
    }
}

// A row read while its thread ends reads what the run came to: a run that ends well never reads
// "Stop" or "Fail" on the way to its "100%", however the page's look falls against the end.
TEST_F(UpdateDelivery, ARowReadAsItsRunEndsWellNeverReadsStop)
{
    const std::string file = TestImage(2 * 1024, 8);
    for (int run = 0; run < 40; ++run) {
        SCOPED_TRACE(run);
        Start(file, run % 2 == 0);
        std::vector<std::string> seen;
        // Looked at back to back, so that some looks fall right on the thread's end.
        for (bool finished = false; !finished;) {
            finished = controller.IsUpdateFinished();
            const std::string status = controller.GetUpdateStatus(0);
            if (seen.empty() || seen.back() != status) seen.push_back(status);
        }
        const std::string trail = ::testing::PrintToString(seen);
        for (const std::string& s : seen) ASSERT_EQ(s.back(), '%') << trail;
        EXPECT_EQ(seen.back(), "100%") << trail;
        controller.ClearThreads();
    }
}

TEST_F(UpdateDelivery, StopReachesAThreadBlockedInASend)
{
    // The printer reads the first 2 KiB and then nothing; the send would wait a minute.
    UpdateLinkSettings([](LinkSettings& s) { s.sendTimeoutMs = kWaitMs; });
    sim::Fault f;
    f.kind = sim::FaultKind::StopReading;
    f.stopReadingAfter = 2048;
    printer.SetFault(f);
    struct Case {
        const char* name;
        bool firmware;
    };
    for (const Case c : {Case{"setting file", false}, Case{"main firmware", true}}) {
        SCOPED_TRACE(c.name);
        Start(TestImage(8 * 1024 * 1024, 9), c.firmware);
        ASSERT_TRUE(printer.WaitForReceived(2048, kWaitMs));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));   // blocked in a send by now
        ASSERT_FALSE(controller.IsUpdateFinished());
        const auto stoppedAt = Clock::now();
        controller.StopUpdate(-1);
        ASSERT_TRUE(WaitUntil([&] { return controller.IsUpdateFinished(); }, kWaitMs));
        const auto tookMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stoppedAt).count();
        EXPECT_LT(tookMs, 10000) << "the stop ended the send well before its one-minute time-out";
        EXPECT_EQ(controller.GetUpdateStatus(0), "Stop");
        EXPECT_FALSE(controller.CurrentThreads().front()->Failed());
        controller.ClearThreads();
        printer.ClearReceived();   // the next connection reads its own first 2 KiB
    }
}

}  // namespace
