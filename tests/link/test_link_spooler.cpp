// Spooler printers through a real CUPS server started for the test: a raw queue whose device is
// the simulated printer's TCP port. The server listens only on a UNIX socket in a temporary folder.
#include "common/support_cups.h"
#include "link/LinkState.h"
#include "link/RalvoPrinter.h"
#include "tools/Simulator.h"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

CupsEnvironment* const kCups = RegisterCupsServer();

class SpoolerPrinter : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        skipWhy = kCups->WhyNot();
        if (!skipWhy.empty()) return;
        // A repeated run sets the suite up again after its end deleted the printer.
        if (!device) device = new sim::Printer;
        simPort = device->ListenTcp("127.0.0.1", 0);
        if (!kCups->AddRawQueue("RALVO_RAW", simPort)) skipWhy = "lpadmin could not create the raw queue";
    }

    static void TearDownTestSuite()
    {
        delete device;
        device = nullptr;
    }

    void SetUp() override
    {
        if (!skipWhy.empty()) GTEST_SKIP() << skipWhy;
        ResetLinkState();
    }

    static std::string skipWhy;
    static uint16_t simPort;
    static sim::Printer* device;
};

std::string SpoolerPrinter::skipWhy;
uint16_t SpoolerPrinter::simPort = 0;
sim::Printer* SpoolerPrinter::device = new sim::Printer;

TEST_F(SpoolerPrinter, QueuesAreListedWithAFilterInAnyCase)
{
    RalvoPrinter p;
    auto all = p.ListDriverPrinters("");
    EXPECT_NE(std::find(all.begin(), all.end(), "RALVO_RAW"), all.end());
    EXPECT_EQ(p.ListDriverPrinters("ralvo_r"), (std::vector<std::string>{"RALVO_RAW"}));
    EXPECT_TRUE(p.ListDriverPrinters("nothing-like-it").empty());
}

TEST_F(SpoolerPrinter, RawJobDeliversExactlyItsBytesAndEmptyJobsAreDropped)
{
    RalvoPrinter p;
    // A job that got no data is cancelled and never reaches the printer.
    ASSERT_EQ(p.OpenByName("RALVO_RAW"), 1);
    EXPECT_EQ(p.GetPortKind(), "Driver");
    EXPECT_EQ(p.SendBuffer("", 0), 1);
    p.ClosePort();

    ASSERT_EQ(p.OpenByName("RALVO_RAW"), 1);
    EXPECT_EQ(p.SendCommand("\r\n~B\r\n"), 1);
    EXPECT_EQ(p.SendByte(0x1B), 1);
    const std::string binary("\0\x01\xff\r\n", 5);
    EXPECT_EQ(p.SendBuffer(binary.data(), static_cast<long>(binary.size())), 1);
    EXPECT_EQ(p.ReadChunk(), "") << "nothing can be read back through the spooler";
    p.ClosePort();

    const std::string expected = "\r\n~B\r\n\r\n\x1b" + binary;
    ASSERT_TRUE(device->WaitForReceived(expected.size(), 30000));
    EXPECT_EQ(device->Received(), expected);
    EXPECT_EQ(device->ConnectionCount(), 1u);
}

TEST_F(SpoolerPrinter, AJobTheServerEndsBeforeItIsFinishedIsAFailedSend)
{
    RalvoPrinter p;
    ASSERT_EQ(p.OpenByName("RALVO_RAW"), 1);
    EXPECT_EQ(p.SendCommand("LOST"), 1);
    // The server ends the job while its data is still being sent.
    ASSERT_EQ(cupsCancelJob2(CUPS_HTTP_DEFAULT, "RALVO_RAW", p.Web.Com.JobId, 0), IPP_STATUS_OK);
    EXPECT_FALSE(p.ClosePort());
    // A job that goes through is finished as before.
    ASSERT_EQ(p.OpenByName("RALVO_RAW"), 1);
    EXPECT_EQ(p.SendCommand("KEPT"), 1);
    EXPECT_TRUE(p.ClosePort());
    EXPECT_TRUE(device->WaitForLine("KEPT", 30000));
}

TEST_F(SpoolerPrinter, UnknownQueueDoesNotOpen)
{
    RalvoPrinter p;
    EXPECT_EQ(p.OpenByName("NO_SUCH_QUEUE"), 0);
    EXPECT_EQ(p.SendCommand("x"), 0);
    EXPECT_EQ(GetRememberedConnection().Kind, 2);
}

}  // namespace
