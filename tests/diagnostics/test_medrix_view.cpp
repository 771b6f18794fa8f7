// What the diagnostics page shows its user beside the replies themselves: the reply memo keeps its
// newest lines readable from their start whatever came before them.
#include "diagnostics/support_medrix.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <functional>

namespace {

class MedrixView : public MedrixFixture {
protected:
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

}  // namespace
