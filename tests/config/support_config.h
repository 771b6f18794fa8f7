// Shared fixture of the configuration page's tests: the application object, a main window
// stand-in, answers to message boxes and file dialogs, and a simulated printer reached over TCP
// on 127.0.0.1 or a pseudo-terminal.
#pragma once

#include "pages/config/Frame_Tavset.h"
#include "services/Dialogs.h"
#include "services/MainHost.h"
#include "tools/Simulator.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Records the main-menu switches and applies the port state to its page, as the main window does.
class TestHost : public TMainHost {
public:
    void EnableMainMenu(bool enable) override
    {
        menuEnabled = enable;
        menuCalls.push_back(enable);
    }
    void ApplyPortState(const std::string& reply) override;
    TTavsetFrame* page = nullptr;
    bool menuEnabled = true;
    std::vector<bool> menuCalls;
};

class PageTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The remembered connection points at the simulated printer over TCP.
    void ConnectTcp();
    // The remembered connection points at the simulated printer as serial port COM1.
    void ConnectPty();
    // Waits until the printer has received at least this many bytes since its recording was
    // last cleared, and gives them.
    std::string ReceivedBytes(size_t count) const;
    // Waits until the printer has seen that many TCP connections end (all it ever accepted
    // included), and gives all it received.
    std::string ReceivedOnceClosed(size_t connections) const;
    // The exchange buttons Get Config, Set Config, Select All, Unselect All, Get IO and Set IO,
    // each '1' when enabled and '0' when not, then 'M' or 'm' for the main menu.
    std::string ExchangeControls() const;

    std::unique_ptr<TTavsetFrame> page;
    TestHost host;
    sim::Printer printer;
    std::vector<std::string> messages;
    // Called inside every message box (after it is recorded).
    std::function<void()> onMessage;
    // Answers file dialogs.
    std::function<QString(const dialogs::FileRequest&)> onFile;
};

// Each test runs once over TCP and once over the serial port (parameter true).
class BothLinksPageTest : public PageTest, public ::testing::WithParamInterface<bool> {
protected:
    // The remembered connection points at the simulated printer by the parameter's link.
    void Connect();
};

// Types text into a widget with key events, then presses and releases Enter.
void TypeAndEnter(QWidget* widget, const QString& text);
