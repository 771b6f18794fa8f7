// A port that does not open is said in a message box, as the configuration page says it: by
// every test, the console and the custom buttons, once per click, before any port is chosen as
// well as for a remembered port that does not open; the page comes back usable.
#include "support_medrix.h"

#include "link/LinkState.h"
#include "pages/diagnostics/MedrixText.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>

namespace {

const char kOpenFailed[] = "Unable to open the printer port.";

class MedrixOpenFailure : public MedrixFixture {
protected:
    void SetUp() override
    {
        MedrixFixture::SetUp();
        page_->Btn_CmdModeClick();   // the console shown
        page_->Memo_Cmd->setPlainText(QStringLiteral("~S,CHECK"));
        medrix::CustomButtons buttons;
        buttons.BtnNo = 1;
        buttons.Texts[0] = "Status";
        buttons.Commands[0] = "~S,CHECK";
        page_->ApplyCustomButtons(buttons);
    }

    // The page's controls that open the port, each with its name.
    std::vector<std::pair<const char*, QPushButton*>> PortButtons() const
    {
        TMedrixFrame& p = *page_;
        return {{"Printer Configuration", p.Btn_PrinterConfig}, {"TPH Mileage", p.Btn_TphMileage},
                {"TPH Dot Test", p.Btn_DotTest},               {"Buzzer Test", p.Btn_Buzzer},
                {"Cutter Test", p.Btn_Cutter},                 {"Auto-Calibration", p.Btn_AutoCal},
                {"Reflective Sensing", p.Btn_Reflect},         {"Transmissive Sensing", p.Btn_Transmissive},
                {"Communication Test", p.Btn_CommTest},        {"Printer Status", p.Btn_PrinterStatus},
                {"Reset Printer", p.Btn_ResetPrinter},         {"Console Send", p.Btn_Send},
                {"Custom button", p.CustomButtons[0]},         {"Dump Mode on", p.Btn_Dump},
                {"Dump Mode off", p.Btn_Dump}};
    }

    // Clicks every control and expects one box each that says the port did not open.
    void ClickEachAndExpectTheBox(const char* situation)
    {
        for (const auto& [name, button] : PortButtons()) {
            messages_.clear();
            ASSERT_TRUE(button->isEnabled()) << situation << ": " << name;
            button->click();
            ASSERT_EQ(messages_.size(), 1u) << situation << ": " << name;
            EXPECT_EQ(messages_[0].text.toStdString(), kOpenFailed) << situation << ": " << name;
            EXPECT_TRUE(host_.menuEnabled) << situation << ": " << name;
        }
        // Factory Default asks first, then says it as well.
        messages_.clear();
        messageAnswer_ = dialogs::Result::Yes;
        page_->Btn_FacDefault->click();
        messageAnswer_ = dialogs::Result::Ok;
        ASSERT_EQ(messages_.size(), 2u) << situation;
        EXPECT_EQ(messages_[1].text.toStdString(), kOpenFailed) << situation;
        EXPECT_TRUE(AllEnabled()) << situation;
    }
};

TEST_F(MedrixOpenFailure, EveryControlThatOpensThePortSaysItDidNotOpen)
{
    // Before any port is chosen.
    UpdateRememberedConnection([](RememberedConnection& r) { r = RememberedConnection(); });
    ClickEachAndExpectTheBox("no port chosen");

    // A remembered network port where nothing listens any more.
    RememberTcp();
    printer_.Stop();
    ClickEachAndExpectTheBox("port that does not open");
    EXPECT_EQ(printer_.ConnectionCount(), 0u);
}

TEST_F(MedrixOpenFailure, SendFileSaysItInTheBoxOfTheFailedSend)
{
    UpdateRememberedConnection([](RememberedConnection& r) { r = RememberedConnection(); });
    const std::string file = folder_ + "/label.prn";
    {
        FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("^L\r\nE\r\n", f);
        std::fclose(f);
    }
    fileAnswer_ = QString::fromLocal8Bit(file.c_str());
    page_->Btn_SendFile->click();
    ASSERT_EQ(messages_.size(), 1u);
    const std::string text = messages_[0].text.toStdString();
    EXPECT_EQ(text.rfind(kOpenFailed, 0), 0u) << text;
    EXPECT_NE(text.find("failed: 0 of 7 bytes"), std::string::npos) << text;
    EXPECT_TRUE(AllEnabled());
}

TEST_F(MedrixOpenFailure, APortThatOpensSaysNothing)
{
    for (QPushButton* b : {page_->Btn_Buzzer, page_->Btn_PrinterStatus, page_->Btn_Send}) b->click();
    EXPECT_TRUE(messages_.empty()) << messages_.front().text.toStdString();
}

}  // namespace
