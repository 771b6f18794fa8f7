// A port that does not open is said in one message box, as the configuration page says it, and
// the exchange stops there: every test, the console and the custom buttons, before any port is
// chosen, on a network port that refuses the connection and on a device the user may not open.
// Nothing is written to the reply memo, the progress bar does not move, dump mode and the other
// states stay as they were, and the page is usable again at once. Device opens are refused at the
// device-file seam, as they are for a user outside the device's group (the tests run as root,
// which no file permission stops).
#include "support_medrix.h"

#include "common/support_link.h"
#include "link/LinkState.h"
#include "pages/diagnostics/MedrixText.h"
#include "platform/OpenFailure.h"
#include "services/AccessKeys.h"
#include "services/GlobalData.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>

namespace {

const char kOpenFailed[] = "Unable to open the printer port.";
const char kFactoryQuestion[] =
    "This action will change the parameters of the printer. Do you want to continue to perform this function?";

class MedrixOpenFailure : public MedrixFixture {
protected:
    void SetUp() override
    {
        MedrixFixture::SetUp();
        page_->Btn_CmdModeClick();   // the console shown
        page_->Memo_Cmd->setPlainText(QStringLiteral("~S,CHECK"));
        medrix::CustomButtons buttons;
        buttons.BtnNo = 2;
        buttons.Texts[0] = "Status";
        buttons.Commands[0] = "~S,CHECK";
        buttons.Texts[1] = "Feed";
        buttons.Commands[1] = "~S,FEED";
        page_->ApplyCustomButtons(buttons);
        file_ = dir_.File("label.prn", "^L\r\nE\r\n");

        // Records the boxes; the box that says the port did not open also asks the event loop to
        // note whether the page served it before the click returned (an exchange that went on
        // would wait, and serve the window while it waits).
        dialogs::Hooks hooks;
        hooks.message = [this](const dialogs::MessageRequest& r) {
            messages_.push_back(r);
            if (r.text.startsWith(QString::fromLatin1(kOpenFailed))) {
                servedAfterBox_ = false;
                QTimer::singleShot(0, page_.get(), [this] { servedAfterBox_ = true; });
            }
            return r.text == QString::fromLatin1(kFactoryQuestion) ? dialogs::Result::Yes : dialogs::Result::Ok;
        };
        hooks.file = [this](const dialogs::FileRequest&) { return QString::fromStdString(file_); };
        hooks.exec = [](QDialog*) { return 0; };
        dialogs::SetHooks(hooks);
    }

    void TearDown() override
    {
        platform::SetDeviceOpenFault(nullptr);
        MedrixFixture::TearDown();
    }

    struct Control {
        const char* name;
        QPushButton* button;
        bool asks;   // asks a question before it opens the port
    };
    // Every control of the page that opens the printer port.
    std::vector<Control> PortControls() const
    {
        TMedrixFrame& p = *page_;
        return {{"Printer Configuration", p.Btn_PrinterConfig, false},
                {"TPH Mileage", p.Btn_TphMileage, false},
                {"TPH Dot Test", p.Btn_DotTest, false},
                {"Buzzer Test", p.Btn_Buzzer, false},
                {"Cutter Test", p.Btn_Cutter, false},
                {"Dump Mode", p.Btn_Dump, false},
                {"Auto-Calibration", p.Btn_AutoCal, false},
                {"Reflective Sensing Test", p.Btn_Reflect, false},
                {"Transmissive Sensing Test", p.Btn_Transmissive, false},
                {"Communication Test", p.Btn_CommTest, false},
                {"Printer Status", p.Btn_PrinterStatus, false},
                {"Factory Default", p.Btn_FacDefault, true},
                {"Reset Printer", p.Btn_ResetPrinter, false},
                {"custom button 1", p.CustomButtons[0], false},
                {"custom button 2", p.CustomButtons[1], false},
                {"console Send", p.Btn_Send, false},
                {"console Send File", p.Btn_SendFile, false}};
    }

    // Whether each of the page's controls is enabled, by name.
    std::map<std::string, bool> EnabledStates() const
    {
        std::map<std::string, bool> states;
        for (QPushButton* b : page_->findChildren<QPushButton*>()) states[b->objectName().toStdString()] = b->isEnabled();
        states["Memo_Cmd"] = page_->Memo_Cmd->isEnabled();
        return states;
    }

    // What a click may not change, as a text to compare: the reply memo, the progress bar, dump
    // mode, the current emulation and which controls are enabled.
    std::string State() const
    {
        const TMedrixFrame& p = *page_;
        std::string s = "memo:";
        for (const std::string& line : p.ReplyLines()) s += " [" + line + "]";
        s += "\nprogress: " + std::to_string(p.ggProgress->value()) + " of " + std::to_string(p.ggProgress->maximum()) +
             (p.ProcessTimer->isActive() ? ", running" : "") + "\ndump mode: " + std::to_string(p.DumpModeOn) + ", \"" +
             accesskeys::PlainCaption(p.Btn_Dump->text()).toStdString() + "\"\nemulation: \"" +
             CurrentEmulation.Emulation + "\"\nenabled:";
        for (const auto& [name, enabled] : EnabledStates()) s += " " + name + "=" + (enabled ? "1" : "0");
        return s;
    }

    // Clicks every control that is enabled and expects the one box that says the port did not
    // open (expected gives its text) and nothing else.
    void ClickEachAndExpectOneBox(const std::string& situation, const std::string& expected)
    {
        for (const Control& c : PortControls()) {
            SCOPED_TRACE(situation + ": " + c.name);
            if (!c.button->isEnabled()) continue;   // dump mode keeps most tests disabled
            messages_.clear();
            host_.calls.clear();
            const std::string before = State();
            c.button->click();
            const bool served = servedAfterBox_;
            ASSERT_EQ(messages_.size(), c.asks ? 2u : 1u);
            if (c.asks) {
                EXPECT_EQ(messages_.front().text.toStdString(), kFactoryQuestion);
                EXPECT_EQ(messages_.front().defaultButton, dialogs::No);
            }
            EXPECT_EQ(messages_.back().text.toStdString(), expected);
            EXPECT_FALSE(served) << "the exchange went on after the box";
            EXPECT_EQ(State(), before) << "the page changed";
            EXPECT_EQ(host_.calls, (std::vector<bool>{false, true}));
            QCoreApplication::processEvents();
        }
    }

    // A click of every control in both dump-mode states: the page as it was with dump mode off,
    // then with dump mode on (switched on while the port still opened).
    void InBothDumpModes(const std::function<void()>& breakThePort, const std::string& situation,
                         const std::string& expected)
    {
        page_->AppendReply("an earlier reply");
        breakThePort();
        ClickEachAndExpectOneBox(situation, expected);
        EXPECT_EQ(page_->DumpModeOn, 0);
        EXPECT_TRUE(AllEnabled());

        RememberTcp();
        page_->Btn_Dump->click();
        ASSERT_EQ(page_->DumpModeOn, 1);
        ASSERT_FALSE(page_->Btn_Cutter->isEnabled());
        breakThePort();
        ClickEachAndExpectOneBox(situation + ", dump mode on", expected);
        EXPECT_EQ(accesskeys::PlainCaption(page_->Btn_Dump->text()).toStdString(), "Dump Mode (ON)");
        printer_.WaitForConnections(1, kEventWaitMs);
        EXPECT_EQ(printer_.ConnectionCount(), 1u) << "only the dump mode switched on reached the printer";
    }

    std::string file_;
    bool servedAfterBox_ = false;
};

TEST_F(MedrixOpenFailure, NoPortChosen)
{
    InBothDumpModes([] { UpdateRememberedConnection([](RememberedConnection& r) { r = RememberedConnection(); }); },
                    "no port chosen", kOpenFailed);
}

TEST_F(MedrixOpenFailure, NetworkPortThatRefusesTheConnection)
{
    const uint16_t refused = FreeTcpPort();
    ASSERT_NE(refused, 0);
    InBothDumpModes([refused] { RememberNetworkPort(refused); }, "refused connection", kOpenFailed);
}

TEST_F(MedrixOpenFailure, DeviceTheUserMayNotOpenIsNamedWithItsGroupInTheBox)
{
    const std::string device = folder_ + "/ttyS0";
    const std::string expected = std::string(kOpenFailed) + "\nGroup dialout is needed: sudo usermod -aG dialout $USER, " +
                                 "then log in again (no permission to open " + device + ").";
    InBothDumpModes(
        [device] {
            RememberStandInDevice(device, "dialout", 0660);
            platform::SetDeviceOpenFault([device](const std::string& p) { return p == device ? EACCES : 0; });
        },
        "device without permission", expected);
}

TEST_F(MedrixOpenFailure, OnlyAMissingPermissionAddsToTheBox)
{
    // A device that only its owner may use: the box names it, but no group would help.
    const std::string device = RememberStandInDevice(folder_ + "/ttyS1", nullptr, 0600);
    platform::SetDeviceOpenFault([device](const std::string& p) { return p == device ? EPERM : 0; });
    page_->Btn_Buzzer->click();
    ASSERT_EQ(messages_.size(), 1u);
    const std::string text = messages_[0].text.toStdString();
    EXPECT_EQ(text, std::string(kOpenFailed) + "\nNo permission to open " + device + ": ask the administrator for access to it.");

    // A device that is gone or busy is no matter of permission: the box says only that the port
    // did not open.
    for (int error : {ENOENT, EBUSY, ENXIO}) {
        messages_.clear();
        platform::SetDeviceOpenFault([device, error](const std::string& p) { return p == device ? error : 0; });
        page_->Btn_PrinterStatus->click();
        ASSERT_EQ(messages_.size(), 1u) << error;
        EXPECT_EQ(messages_[0].text.toStdString(), kOpenFailed) << error;
    }
    EXPECT_TRUE(page_->ReplyLines().empty());
}

TEST_F(MedrixOpenFailure, APortThatOpensSaysNothing)
{
    for (QPushButton* b : {page_->Btn_Buzzer, page_->Btn_PrinterStatus, page_->Btn_Send, page_->CustomButtons[0]}) b->click();
    EXPECT_TRUE(messages_.empty()) << messages_.front().text.toStdString();
}

}  // namespace
