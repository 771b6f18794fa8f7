// What the diagnostics page shows its user beside the replies themselves: the reply memo keeps its
// newest lines readable from their start whatever came before them, and a printer device the user
// may not open is named, with the group that grants access, once per exchange.
#include "diagnostics/support_medrix.h"

#include "common/support_link.h"
#include "link/LinkState.h"
#include "platform/OpenFailure.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class MedrixView : public MedrixFixture {
protected:
    void TearDown() override
    {
        platform::SetDeviceOpenFault(nullptr);
        MedrixFixture::TearDown();
    }

    QScrollBar* Across() const { return page_->Memo_Reply->horizontalScrollBar(); }

    // The memo is at its left edge and the start of its last line lies inside the visible area.
    ::testing::AssertionResult ShowsTheStartOfTheLastLine() const
    {
        QCoreApplication::processEvents();
        QPlainTextEdit* memo = page_->Memo_Reply;
        if (Across()->value() != Across()->minimum())
            return ::testing::AssertionFailure() << "scrolled " << Across()->value() << " px to the right";
        QTextCursor last(memo->document());
        last.movePosition(QTextCursor::End);
        last.movePosition(QTextCursor::StartOfBlock);
        const QRect at = memo->cursorRect(last);
        if (!memo->viewport()->rect().contains(at.center()))
            return ::testing::AssertionFailure() << "the last line's start is outside the visible area";
        return ::testing::AssertionSuccess() << "last line \"" << last.block().text().toStdString() << "\"";
    }

    // Points COM1 at a file standing in for a serial device, owned by the group and with the mode.
    std::string MakeDevice(const std::string& name, const char* group, mode_t mode)
    {
        return RememberStandInDevice(folder_ + "/" + name, group, mode);
    }

    // Opens of the path fail as they fail for a user who lacks the permission.
    static void Refuse(const std::string& path, int error = EACCES)
    {
        platform::SetDeviceOpenFault([path, error](const std::string& p) { return p == path ? error : 0; });
    }

    // The memo's lines that tell of a missing permission.
    std::vector<std::string> PermissionLines() const
    {
        std::vector<std::string> found;
        for (const std::string& line : page_->ReplyLines()) {
            if (line.find("permission to open") != std::string::npos) found.push_back(line);
        }
        return found;
    }
};

// ---- The reply memo -------------------------------------------------------------------------

TEST_F(MedrixView, NewestLinesShowFromTheirStartAfterAWideLine)
{
    const std::string wide(300, 'W');
    printer_.SetReply("WIDE", wide + "\r\nOK\r\n");
    page_->Btn_CmdMode->click();
    page_->Memo_Cmd->setPlainText(QStringLiteral("WIDE"));
    page_->Btn_Send->click();
    ASSERT_EQ(page_->ReplyLines().back(), "OK");
    ASSERT_GT(Across()->maximum(), 0) << "the wide line must be wider than the memo";
    EXPECT_TRUE(ShowsTheStartOfTheLastLine());

    // Whatever the user scrolled to, every kind of writer brings the newest lines back from their
    // start: a test's report, a failure line wider than the memo, the console's reply lines.
    struct Writer {
        const char* name;
        std::function<void()> run;
        const char* lastLineStart;
    } writers[] = {
        {"cutter test", [this] { page_->Btn_Cutter->click(); }, "Result ==> "},
        {"failure line wider than the memo",
         [this] {
             sim::Fault drop;
             drop.kind = sim::FaultKind::DropMidReply;
             drop.dropAfter = 40;
             printer_.SetFault(drop);
             page_->Btn_PrinterConfig->click();
             printer_.SetFault(sim::Fault{});
         },
         "Printer Configuration : "},
        {"console", [this] { page_->Btn_Send->click(); }, "OK"},
    };
    for (const Writer& w : writers) {
        Across()->setValue(Across()->maximum());
        w.run();
        EXPECT_EQ(page_->ReplyLines().back().rfind(w.lastLineStart, 0), 0u) << w.name;
        EXPECT_TRUE(ShowsTheStartOfTheLastLine()) << w.name;
    }
}

TEST_F(MedrixView, TheKeyboardMovesAlongAWideLineAndBack)
{
    page_->AppendReply(std::string(300, 'W'));
    page_->AppendReply("Result ==> Cutter Test OK");
    page_->Memo_Reply->setFocus();
    auto press = [this](Qt::Key key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(page_->Memo_Reply, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(page_->Memo_Reply, &up);
        QCoreApplication::processEvents();
    };
    press(Qt::Key_Up);
    press(Qt::Key_End);
    EXPECT_EQ(Across()->value(), Across()->maximum()) << "the end of the wide line";
    press(Qt::Key_Home);
    EXPECT_EQ(Across()->value(), Across()->minimum()) << "back to its start";
    EXPECT_TRUE(page_->Memo_Reply->isReadOnly());
}

// ---- A device the user may not open ---------------------------------------------------------

TEST_F(MedrixView, ADeviceWithoutPermissionIsNamedOncePerExchange)
{
    const std::string device = MakeDevice("ttyS0", "dialout", 0660);
    Refuse(device);

    // The cutter test goes on without a port; the communication test opens it six times.
    page_->Btn_Cutter->click();
    ASSERT_EQ(PermissionLines().size(), 1u);
    const std::string line = PermissionLines().front();
    EXPECT_NE(line.find(device), std::string::npos) << line;
    EXPECT_EQ(line.rfind("Group dialout is needed: sudo usermod -aG dialout $USER", 0), 0u) << line;
    page_->Btn_CommTest->click();
    EXPECT_EQ(PermissionLines(), (std::vector<std::string>{line, line}));
    // Tests that stop when the port does not open say it as well.
    page_->Btn_PrinterConfig->click();
    page_->Btn_TphMileage->click();
    EXPECT_EQ(PermissionLines().size(), 4u);
    EXPECT_TRUE(ShowsTheStartOfTheLastLine());
    EXPECT_TRUE(AllEnabled());
    EXPECT_EQ(printer_.ConnectionCount(), 0u);
}

TEST_F(MedrixView, SendFileNamesTheDeviceInTheBoxThatReportsTheFailedSend)
{
    const std::string device = MakeDevice("ttyS0", "dialout", 0660);
    Refuse(device);
    const std::string file = folder_ + "/label.prn";
    {
        FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("^L\r\nE\r\n", f);
        std::fclose(f);
    }
    fileAnswer_ = QString::fromLocal8Bit(file.c_str());
    page_->Btn_SendFile->setEnabled(true);
    page_->Btn_SendFileClick();
    ASSERT_EQ(messages_.size(), 1u);
    const std::string text = messages_[0].text.toStdString();
    EXPECT_NE(text.find("failed: 0 of 7 bytes"), std::string::npos) << text;
    EXPECT_NE(text.find(device), std::string::npos) << text;
    EXPECT_NE(text.find("\nGroup dialout is needed: sudo usermod -aG dialout $USER"), std::string::npos) << text;
    EXPECT_TRUE(PermissionLines().empty()) << "said once, in the box";
    EXPECT_TRUE(AllEnabled());
}

TEST_F(MedrixView, OnlyAMissingPermissionIsNamed)
{
    // A device that only its owner may use: no group would help.
    const std::string ownerOnly = MakeDevice("ttyS1", nullptr, 0600);
    Refuse(ownerOnly, EPERM);
    page_->Btn_Buzzer->click();
    ASSERT_EQ(PermissionLines().size(), 1u);
    EXPECT_NE(PermissionLines().front().find(ownerOnly), std::string::npos);
    EXPECT_EQ(PermissionLines().front().find("group"), std::string::npos) << PermissionLines().front();

    // A device that is gone, or busy, is no matter of permission: nothing is added.
    page_->Btn_ClearClick();
    for (int error : {ENOENT, EBUSY, ENXIO}) {
        Refuse(ownerOnly, error);
        page_->Btn_Buzzer->click();
        page_->Btn_PrinterStatus->click();
    }
    printer_.Stop();   // and neither is a network printer that does not answer
    RememberTcp();
    page_->Btn_Buzzer->click();
    EXPECT_TRUE(PermissionLines().empty());
}

}  // namespace
