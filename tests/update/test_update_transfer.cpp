// The update threads against simulated printers: the bytes on the wire, stops, failures, and
// several printers served at once. Runs without an event loop (also under ThreadSanitizer).
#include "common/support_link.h"
#include "link/LinkState.h"
#include "pages/update/Cctrlprinter.h"
#include "pages/update/ThreadUpdateFW.h"
#include "pages/update/ThreadUpdateFile.h"
#include "pages/update/ThreadUpdateLcdFW.h"
#include "pages/update/ThreadUpdateLcdGraphic.h"
#include "tools/Simulator.h"
#include "update/support_update.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Each wait is polled by WaitUntil, so a passing test takes only as long as the work it waits for.
constexpr int kWaitMs = 60000;   // bound for things that should end; never reached when they do

// Every test starts from a reset link state, pause divisor 1000 and factory flag 0. TearDown puts
// the divisor back to 1 and clears the flag, so later suites that rely on those values, such as
// the spooler test, do not inherit this suite's setting.
class UpdateTransfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLinkState();
        SetUpdatePauseDivisor(1000);
        SetUpdateFactoryPcFlag(0);
    }
    void TearDown() override
    {
        SetUpdatePauseDivisor(1);
        SetUpdateFactoryPcFlag(0);
        ResetLinkState();
    }

    // A simulated printer on loopback and the record that reaches it.
    strConnPara NetPrinter(sim::Printer& printer)
    {
        // Port 0 lets the system choose a free port. A failed listen is only flagged, and the
        // record is still built from whatever port came back.
        const uint16_t port = printer.ListenTcp("127.0.0.1", 0);
        EXPECT_NE(port, 0);
        return MakeConnPara("NET", "127.0.0.1", port);
    }

    // Runs one thread to its end; gives the single connection's bytes.
    template <class Thread, class... Extra>
    std::string RunOne(sim::Printer& printer, const std::string& bytes, std::string* status, Extra... extra)
    {
        // A fresh controller per run, with a single row at position 0, so GetUpdateStatus(0) below
        // is this printer's row.
        cCtrlPrinter controller;
        controller.Printers.push_back(NetPrinter(printer));
        controller.AddSelected(0);
        controller.Image = Shared(bytes);
        Start<Thread>(controller, extra...);
        EXPECT_TRUE(WaitUntil([&] { return controller.IsUpdateFinished(); }, kWaitMs));
        // The status is read before ClearThreads, while the controller still holds the finished
        // thread.
        if (status) *status = controller.GetUpdateStatus(0);
        controller.ClearThreads();
        // WaitQuiet comes before Stop so that bytes still in flight are counted. With several
        // connections only the last one's bytes are returned, and an empty string means the
        // printer was never reached.
        WaitQuiet(printer);
        printer.Stop();
        const auto per = printer.ReceivedPerConnection();
        return per.empty() ? std::string() : per.back();
    }

    template <class Thread>
    void Start(cCtrlPrinter& c)
    {
        // Chosen at compile time; any thread type not named here falls through to StartUpdateFile.
        if constexpr (std::is_same_v<Thread, ThreadUpdateFW>) c.StartUpdateFW();
        else if constexpr (std::is_same_v<Thread, ThreadUpdateLcdFW>) c.StartUpdateLcdFW();
        else if constexpr (std::is_same_v<Thread, ThreadUpdateLcdGraphic>) c.StartUpdateLcdGraphic();
        else c.StartUpdateFile();
    }
};

TEST(UpdateCrc, CheckValueAndTableAgreeWithBitwise)
{
    // The check value is compared byte by byte: for "123456789" the register is 0x374B. The second
    // half shows that the trailer puts the high byte first and the low byte after.
    const uint16_t reg = UpdateCrc16Of("123456789", 9);
    EXPECT_EQ(reg >> 8, 0x37);
    EXPECT_EQ(reg & 0xFF, 0x4B);
    const std::string image = TestImage(4099, 7);
    const uint16_t r = UpdateCrc16Of(image.data(), image.size());
    EXPECT_EQ(std::string({static_cast<char>(r >> 8), static_cast<char>(r & 0xFF)}), CrcTrailer(image));
}

TEST_F(UpdateTransfer, FirmwareStreamIsExactForEverySizeWithAndWithoutFactoryLine)
{
    // Sizes on both sides of 512 and 1024, plus 0 and 1. Each size is run with and without the
    // factory line, against a new simulated printer every time.
    const size_t sizes[] = {0, 1, 511, 512, 700, 1024, 1234, 5000};
    for (bool factory : {false, true}) {
        for (size_t n : sizes) {
            SetUpdateFactoryPcFlag(factory ? 1 : 0);
            sim::Printer printer;
            // The size doubles as the seed, so each image differs in content as well as length.
            const std::string image = TestImage(n, static_cast<unsigned>(n));
            std::string status;
            const std::string got = RunOne<ThreadUpdateFW>(printer, image, &status);
            EXPECT_EQ(got, ExpectedFirmwareStream(image, factory)) << "size " << n << " factory " << factory;
            // An empty image ends with the trailer too, but its progress never reaches 100.
            EXPECT_EQ(status, n == 0 ? "Stop" : "100%") << n;
        }
    }
}

TEST_F(UpdateTransfer, OtherFileStreamsAreExact)
{
    {
        sim::Printer printer;
        const std::string file = TestImage(2500, 3);
        std::string status;
        EXPECT_EQ(RunOne<ThreadUpdateFile>(printer, file, &status), file);
        EXPECT_EQ(status, "100%");
    }
    {
        sim::Printer printer;
        std::string status;
        // An empty file still opens the connection, but nothing reaches the printer and the row
        // ends as Stop.
        EXPECT_EQ(RunOne<ThreadUpdateFile>(printer, std::string(), &status), std::string());
        EXPECT_EQ(status, "Stop");   // an empty file never gets past 0%
    }
    {
        sim::Printer printer;
        const std::string image = "LCD_" + TestImage(1230, 4);
        std::string status;
        EXPECT_EQ(RunOne<ThreadUpdateLcdFW>(printer, image, &status), ExpectedLcdFirmwareStream(image));
        EXPECT_EQ(status, "100%");
        const auto lines = printer.Lines();
        ASSERT_FALSE(lines.empty());
        // The LCD firmware stream opens with the "~@MW" line and closes with "~Z".
        EXPECT_EQ(lines.front(), "~@MW");
        EXPECT_EQ(lines.back(), "~Z");
    }
    struct GraphicCase {
        const char* name;
        std::string file;
    };
    const std::string body5000 = TestImage(5000, 9);
    // The cases cover a record at the very start, junk ahead of the first "~LOA", a 5000-byte
    // body, and a last header shorter than the others.
    const GraphicCase graphics[] = {
        {"three records from the start",
         "~LOA" + TestImage(19, 1) + TestImage(300, 2) + "~LOA" + TestImage(40, 3) + "~LOA" + TestImage(19, 4)},
        {"junk before the first record", "junk" + std::string("~LOA") + TestImage(60, 5)},
        {"a body in three pieces", "~LOA" + TestImage(19, 6) + body5000},
        {"a short last header", "~LOA" + TestImage(30, 7) + "~LOAxy"},
    };
    for (const auto& g : graphics) {
        sim::Printer printer;
        std::string status;
        EXPECT_EQ(RunOne<ThreadUpdateLcdGraphic>(printer, g.file, &status), ExpectedLcdGraphicStream(g.file))
            << g.name;
        EXPECT_EQ(status, "100%") << g.name;
    }
    {
        sim::Printer printer;
        std::string status;
        // A file with no "~LOA" has no record, so progress is 0 of 0 and the row shows Stop rather
        // than 100%.
        RunOne<ThreadUpdateLcdGraphic>(printer, TestImage(100, 8), &status);
        EXPECT_EQ(status, "Stop");   // no record: 0 of 0
    }
}

TEST_F(UpdateTransfer, FailedOpenAndDroppedConnectionShowFail)
{
    // Kind 0 has nothing listening at the port; kinds 1 to 3 drop the connection mid-transfer.
    // Kinds 0 and 1 use firmware, 2 a plain file, 3 LCD firmware. The 12 MiB image makes sure a
    // write still comes after the drop.
    for (int kind = 0; kind < 4; ++kind) {
        sim::Printer printer;
        cCtrlPrinter controller;
        if (kind == 0) {
            controller.Printers.push_back(MakeConnPara("NET", "127.0.0.1", FreeTcpPort()));   // nothing listens
        } else {
            // The printer reads slowly and drops the connection after 3000 bytes; the image is
            // larger than the socket buffers, so a write comes after the drop and fails.
            controller.Printers.push_back(NetPrinter(printer));
            printer.SetReadRate(30000);
            sim::Fault f;
            f.kind = sim::FaultKind::DropMidReply;
            f.dropAfterReceived = 3000;
            printer.SetFault(f);
        }
        controller.AddSelected(0);
        controller.Image = Shared(TestImage(12 * 1024 * 1024, 11));
        if (kind <= 1) controller.StartUpdateFW();
        else if (kind == 2) controller.StartUpdateFile();
        else controller.StartUpdateLcdFW();
        ASSERT_TRUE(WaitUntil([&] { return controller.IsUpdateFinished(); }, kWaitMs)) << kind;
        EXPECT_EQ(controller.GetUpdateStatus(0), "Fail") << kind;
        // Besides the row text, the thread itself reports failure.
        EXPECT_TRUE(controller.CurrentThreads().front()->Failed());
        controller.ClearThreads();
    }
}

TEST_F(UpdateTransfer, FourPrintersAtOnceOneStoppedMidTransfer)
{
    // Three network printers and a serial printer (a pseudo-terminal behind "COM1"); the serial
    // one stops reading, is stopped from the page's side, and then reads on.
    sim::Printer net[3];
    sim::Printer serial;
    const std::string pty = serial.OpenPty();
    ASSERT_FALSE(pty.empty());
    // The COM table maps the name "COM1" onto the pseudo-terminal, so the fourth record opens the
    // simulated serial printer.
    UpdateLinkSettings([&](LinkSettings& s) {
        s.useComTable = true;
        platform::SerialPortInfo info;
        info.name = "ttyS0";
        info.devicePath = pty;
        s.comTable = {info};
    });
    cCtrlPrinter controller;
    for (auto& p : net) controller.Printers.push_back(NetPrinter(p));
    controller.Printers.push_back(MakeConnPara("COM", "COM1", 115200));
    for (int i = 0; i < 4; ++i) controller.AddSelected(i);
    const std::string image = TestImage(1024 * 1024, 21);
    controller.Image = Shared(image);
    sim::Fault stall;
    stall.kind = sim::FaultKind::StallReader;
    serial.SetFault(stall);

    controller.StartUpdateFW();
    ThreadUpdateFW* serialThread = controller.FwThreads[3];
    // The stop is issued only after at least 1024 bytes went out to the stalled reader, so it
    // lands mid-transfer.
    ASSERT_TRUE(WaitUntil([&] { return serialThread->Sent.load() >= 1024; }, kWaitMs));
    controller.StopUpdate(3);
    // Clearing the stall lets the serial side drain what was written. Without it, a write blocked
    // on the full terminal might keep the stopped thread from ending.
    serial.SetFault(sim::Fault{});
    ASSERT_TRUE(WaitUntil([&] { return controller.IsUpdateFinished(); }, kWaitMs));

    const std::string expected = ExpectedFirmwareStream(image, false);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(controller.GetUpdateStatus(i), "100%");
        WaitQuiet(net[i]);
        net[i].Stop();
        const auto per = net[i].ReceivedPerConnection();
        // Each network printer must see exactly one connection carrying the whole stream,
        // unaffected by the serial row's stop.
        ASSERT_EQ(per.size(), 1u);
        EXPECT_TRUE(per[0] == expected) << "printer " << i << " got " << per[0].size() << " bytes";
    }
    EXPECT_EQ(controller.GetUpdateStatus(3), "Stop");
    WaitQuiet(serial);
    serial.Stop();
    const std::string got = serial.Received();
    // This is the full stream minus the 2-byte CRC trailer and 128 more bytes. What the serial
    // printer received must be a true prefix of the stream that stops before that point.
    const size_t imageEnd = expected.size() - 2 - 128;
    EXPECT_GT(got.size(), 20u + 40u);
    EXPECT_LT(got.size(), imageEnd);
    EXPECT_TRUE(expected.compare(0, got.size(), got) == 0);
    controller.ClearThreads();
}

TEST_F(UpdateTransfer, LcdFirmwareStoppedDuringItsPausesSendsNoImage)
{
    // LCD firmware stopped in its command pauses: no image, no "~Z".
    {
        // Divisor 1 keeps the pauses long enough for the stop to fall inside one.
        SetUpdatePauseDivisor(1);
        sim::Printer printer;
        cCtrlPrinter controller;
        controller.Printers.push_back(NetPrinter(printer));
        controller.AddSelected(0);
        controller.Image = Shared("LCD_" + TestImage(100, 1));
        controller.StartUpdateLcdFW();
        ASSERT_TRUE(printer.WaitForLine("~@MW", kWaitMs));
        // StopUpdate(-1) is used here with a single row selected.
        controller.StopUpdate(-1);
        ASSERT_TRUE(WaitUntil([&] { return controller.IsUpdateFinished(); }, kWaitMs));
        EXPECT_EQ(controller.GetUpdateStatus(0), "Stop");
        // A progress strictly between 0 and 45 shows the run began its commands but stopped before
        // the image.
        const int progress = controller.LcdFwThreads[0]->GetProgress();
        EXPECT_GT(progress, 0);
        EXPECT_LT(progress, 45);
        controller.ClearThreads();
        WaitQuiet(printer);
        printer.Stop();
        EXPECT_EQ(printer.Received().find("RALVO_FW_MARK_STRING"), std::string::npos);
        EXPECT_EQ(printer.Received().find("~Z"), std::string::npos);
    }
}

TEST_F(UpdateTransfer, GraphicThreadsMeetOnceAndAFailedOneDoesNotHoldTheOthers)
{
    sim::Printer a, b;
    cCtrlPrinter controller;
    controller.Printers.push_back(NetPrinter(a));
    controller.Printers.push_back(MakeConnPara("NET", "127.0.0.1", FreeTcpPort()));   // never opens
    controller.Printers.push_back(NetPrinter(b));
    // Row ids need not be positions: select the rows back to front.
    controller.AddSelected(2);
    controller.AddSelected(1);
    controller.AddSelected(0);
    const std::string file = "~LOA" + TestImage(19, 1) + TestImage(3000, 2) + "~LOA" + TestImage(30, 3);
    controller.Image = Shared(file);
    controller.StartUpdateLcdGraphic();
    // A copy of the barrier is kept so it can be read after ClearThreads drops the controller's
    // own.
    std::shared_ptr<cUpdateStartBarrier> barrier = controller.Barrier;
    ASSERT_TRUE(barrier);
    ASSERT_TRUE(WaitUntil([&] { return controller.IsUpdateFinished(); }, kWaitMs));
    // The row that never opens still counts as arriving, which is why the other two are not held
    // back and all three arrive.
    EXPECT_EQ(barrier->Arrived(), 3);
    EXPECT_EQ(controller.GetUpdateStatus(0), "100%");
    EXPECT_EQ(controller.GetUpdateStatus(1), "Fail");
    EXPECT_EQ(controller.GetUpdateStatus(2), "100%");
    controller.ClearThreads();
    // ClearThreads also releases the controller's barrier.
    EXPECT_FALSE(controller.Barrier);
    WaitQuiet(a);
    WaitQuiet(b);
    a.Stop();
    b.Stop();
    EXPECT_EQ(a.Received(), ExpectedLcdGraphicStream(file));
    EXPECT_EQ(b.Received(), ExpectedLcdGraphicStream(file));
}

TEST_F(UpdateTransfer, EmptyInterfaceReopensTheRememberedConnectionWithoutChangingIt)
{
    sim::Printer printer;
    const uint16_t port = printer.ListenTcp("127.0.0.1", 0);
    RememberNetworkPort(port);
    const std::string image = TestImage(1500, 5);
    // The thread is constructed directly and runs with no Start call; the test only waits for
    // Done. Its record has an empty interface, so the port remembered above is the one reached.
    ThreadUpdateFW t(false, Shared(image), MakeConnPara("", "", 0), 0);
    ASSERT_TRUE(WaitUntil([&] { return t.Done.load(); }, kWaitMs));
    EXPECT_EQ(t.GetProgress(), 100);
    EXPECT_FALSE(t.Failed());
    WaitQuiet(printer);
    printer.Stop();
    EXPECT_EQ(printer.Received(), ExpectedFirmwareStream(image, false));
    // After the run the remembered connection is still kind 3 with the same port.
    const RememberedConnection r = GetRememberedConnection();
    EXPECT_EQ(r.Kind, 3);
    EXPECT_EQ(r.NetPort, port);
}

TEST(UpdateProgress, ComputedInSixtyFourBitsWholeOnlyOnceEndedAndStatusOfUnknownRows)
{
    ThreadUpdateFW t(true, Shared(std::string()), strConnPara(), 4);
    // 29,999,999 × 100 is 2,999,999,900, past the 32-bit signed limit of 2,147,483,647. The 99
    // here therefore only comes out if the computation is done in 64 bits.
    t.Total = 30'000'000;
    t.Sent = 29'999'999;
    EXPECT_EQ(t.GetProgress(), 99);
    t.Sent = 30'000'000;
    EXPECT_EQ(t.GetProgress(), 99) << "all handed, but the run has not ended";
    t.Done = true;
    EXPECT_EQ(t.GetProgress(), 100);
    // A zero total gives 0 even though Done is set, so there is no division by zero.
    t.Total = 0;
    EXPECT_EQ(t.GetProgress(), 0);

    cCtrlPrinter c;
    // With no run, every row reads "--" and the controller counts as finished. That still holds
    // after Mode is changed and for a row id that was never added.
    EXPECT_EQ(c.GetUpdateStatus(0), "--");   // no run yet
    EXPECT_TRUE(c.IsUpdateFinished());
    c.Mode = 1;
    EXPECT_EQ(c.GetUpdateStatus(3), "--");
}

}  // namespace
