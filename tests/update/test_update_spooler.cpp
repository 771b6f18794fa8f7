// An update through a spooler printer: a raw queue of a CUPS server started for the test, whose
// device is a simulated printer's TCP port on loopback.
#include "common/support_cups.h"
#include "link/LinkState.h"
#include "pages/update/Cctrlprinter.h"
#include "pages/update/ThreadUpdateFW.h"
#include "tools/Simulator.h"
#include "update/support_update.h"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

CupsEnvironment* const kCups = RegisterCupsServer();

constexpr int kWaitMs = 60000;   // bound for things that should end; never reached when they do

class UpdateSpooler : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        skipWhy = kCups->WhyNot();
        if (!skipWhy.empty()) return;
        const uint16_t port = device->ListenTcp("127.0.0.1", 0);
        if (!kCups->AddRawQueue("RALVO_UPDATE", port)) skipWhy = "lpadmin could not create the raw queue";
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
        SetUpdateFactoryPcFlag(0);
    }
    void TearDown() override
    {
        SetUpdatePauseDivisor(1);
        ResetLinkState();
    }

    static std::string skipWhy;
    static sim::Printer* device;
};

std::string UpdateSpooler::skipWhy;
sim::Printer* UpdateSpooler::device = new sim::Printer;

TEST_F(UpdateSpooler, AJobTheServerEndsBeforeTheCloseIsAFailedUpdate)
{
    const std::string image = TestImage(3000, 5);
    // A job that goes through ends at 100%.
    {
        SetUpdatePauseDivisor(1000);
        cCtrlPrinter controller;
        controller.Printers.push_back(MakeConnPara("DRIVER", "RALVO_UPDATE", 0));
        controller.AddSelected(0);
        controller.Image = Shared(image);
        controller.StartUpdateLcdFW();
        ASSERT_TRUE(WaitUntil([&] { return controller.IsUpdateFinished(); }, kWaitMs));
        EXPECT_EQ(controller.GetUpdateStatus(0), "100%");
        controller.ClearThreads();
    }
    // The server ends the job in the pause after the last command, before the port is closed:
    // nothing of it reaches the printer, and the row says so.
    SetUpdatePauseDivisor(1);
    cCtrlPrinter controller;
    controller.Printers.push_back(MakeConnPara("DRIVER", "RALVO_UPDATE", 0));
    controller.AddSelected(0);
    controller.Image = Shared(image);
    controller.StartUpdateLcdFW();
    ASSERT_TRUE(WaitUntil([&] { return controller.GetUpdateStatus(0) == "90%"; }, kWaitMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(cupsCancelJob2(CUPS_HTTP_DEFAULT, "RALVO_UPDATE", CUPS_JOBID_ALL, 0), IPP_STATUS_OK);
    ASSERT_TRUE(WaitUntil([&] { return controller.IsUpdateFinished(); }, kWaitMs));
    EXPECT_EQ(controller.GetUpdateStatus(0), "Fail");
    controller.ClearThreads();
}

}  // namespace
