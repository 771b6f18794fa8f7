// Shared fixture of the diagnostics page's tests: an application object, the page's link hooks,
// a simulated printer on TCP loopback as the remembered connection, a main-window stand-in and
// answers for the message boxes and dialogs.
#pragma once

#include "common/support_tempdir.h"
#include "pages/diagnostics/Frame_Medrix.h"
#include "services/Dialogs.h"
#include "services/MainHost.h"
#include "tools/Simulator.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// Stands in for the main window: records the main menu's state.
class TestHost : public TMainHost {
public:
    void EnableMainMenu(bool enable) override
    {
        calls.push_back(enable);
        menuEnabled = enable;
    }
    void ApplyPortState(const std::string&) override {}
    std::vector<bool> calls;
    bool menuEnabled = true;
};

// Short waits for tests; the program keeps its own.
MedrixTimings FastTimings();

// The lines of a text that ends with a line end (CR LF), without their line ends.
std::vector<std::string> LinesOf(const std::string& text);

class MedrixFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Makes the remembered connection the simulator's TCP port.
    void RememberTcp();
    // Makes the remembered connection "COM1", a pseudo-terminal served by the simulator.
    void RememberPty();
    // Readies the next case of a table whose cases on the network come before those on a serial
    // line: the reply memo and the simulator's record cleared, and the remembered connection moved
    // to the pseudo-terminal at the first serial case.
    void NextCase(bool serial);
    // Waits until the simulator has received that many bytes, then gives all it received.
    std::string ReceivedAtLeast(size_t bytes);
    // Whether the simulator received exactly these bytes (since its recording was last cleared),
    // connection after connection: waits until it has as many, then for a short while in which no
    // more may come.
    ::testing::AssertionResult ReceivedExactly(const std::string& expected);
    // Whether every test button, custom button and console control is enabled.
    bool AllEnabled() const;

    TempDir dir_{"ralvo-medrix"};
    const std::string folder_ = dir_.path();   // a fresh folder for the test's files
    sim::Printer printer_;
    uint16_t port_ = 0;
    bool onPty_ = false;   // NextCase moved the connection to the pseudo-terminal
    TestHost host_;
    std::unique_ptr<TMedrixFrame> page_;
    std::vector<dialogs::MessageRequest> messages_;
    dialogs::Result messageAnswer_ = dialogs::Result::Ok;
    std::vector<dialogs::FileRequest> fileRequests_;
    QString fileAnswer_;
};
