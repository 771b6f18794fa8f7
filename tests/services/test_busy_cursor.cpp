// The wait cursor shown while exchanges keep windows or dialogs disabled: pushed once for any
// number of busy owners, taken away exactly once however the owners repeat themselves, paused
// while a box or dialog waits for the user, and shown again for a dialog's own exchange.
#include "common/support_qtapp.h"
#include "services/BusyCursor.h"
#include "services/Dialogs.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

const ::testing::Environment* const kApp = RegisterTestApplication("test_busy_cursor");

// The cursor the application shows over its windows: the top of its override stack.
bool WaitCursorShown()
{
    const QCursor* c = QApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

// Nothing left on the application's override stack.
bool StackEmpty() { return QApplication::overrideCursor() == nullptr; }

class BusyCursor : public ::testing::Test {
protected:
    void SetUp() override { (void)kApp; }
    void TearDown() override
    {
        for (const int* o : {&windowA, &windowB, &dialog}) busy::SetBusy(o, false);
        dialogs::ResetHooks();
        EXPECT_TRUE(StackEmpty()) << "a test left the wait cursor behind";
    }
    const int windowA = 0, windowB = 0, dialog = 0;
};

TEST_F(BusyCursor, ShowsWhileAnyOwnerIsBusyAndLeavesNothingBehind)
{
    struct Step {
        const int* owner;
        bool busy;
        bool shown;
    };
    const Step steps[] = {
        {&windowA, false, false},   // idle that was never busy: nothing to take away
        {&windowA, true, true},  {&windowA, true, true},   // repeated: still one cursor
        {&windowB, true, true},  {&windowA, false, true},  // another owner still busy
        {&windowA, false, true}, {&windowB, false, false}, {&windowB, false, false},
    };
    int n = 0;
    for (const Step& s : steps) {
        busy::SetBusy(s.owner, s.busy);
        EXPECT_EQ(WaitCursorShown(), s.shown) << "step " << n;
        EXPECT_EQ(busy::CursorShown(), s.shown) << "step " << n;
        // The one cursor this module pushed is the whole stack: popped once, it is empty.
        EXPECT_EQ(StackEmpty(), !s.shown) << "step " << n;
        ++n;
    }
}

TEST_F(BusyCursor, ScopesEndWithTheirBlockWhateverEndsIt)
{
    try {
        const busy::Scope outer(&windowA);
        EXPECT_TRUE(WaitCursorShown());
        {
            // A nested exchange of the same owner ends without ending the outer one.
            const busy::Scope inner(&windowA);
        }
        EXPECT_TRUE(WaitCursorShown());
        throw std::runtime_error("an exchange fails");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(StackEmpty());
}

TEST_F(BusyCursor, BoxesShowTheUsualCursorUnlessTheirOwnExchangeRuns)
{
    std::vector<bool> inBox;
    dialogs::Hooks h;
    h.message = [&](const dialogs::MessageRequest&) {
        inBox.push_back(WaitCursorShown());
        return dialogs::Result::Ok;
    };
    // A dialog that runs an exchange of its own while it is up.
    h.exec = [&](QDialog*) {
        inBox.push_back(WaitCursorShown());
        {
            const busy::Scope search(&dialog);
            inBox.push_back(WaitCursorShown());
            dialogs::ShowMessage(QStringLiteral("found nothing"));
            inBox.push_back(WaitCursorShown());
        }
        inBox.push_back(WaitCursorShown());
        return 0;
    };
    dialogs::SetHooks(h);

    busy::SetBusy(&windowA, true);
    dialogs::ShowMessage(QStringLiteral("Finished!"));
    EXPECT_TRUE(WaitCursorShown()) << "back once the box is gone";
    QDialog d;
    dialogs::Exec(&d);
    EXPECT_EQ(inBox, (std::vector<bool>{false, false, true, false, true, false}));
    EXPECT_TRUE(WaitCursorShown());
    busy::SetBusy(&windowA, false);
    EXPECT_TRUE(StackEmpty());

    // Idle windows: a box changes nothing.
    inBox.clear();
    dialogs::ShowMessage(QStringLiteral("Unable to open the printer port."));
    EXPECT_EQ(inBox, std::vector<bool>{false});
    EXPECT_TRUE(StackEmpty());
}

TEST_F(BusyCursor, OtherThreadsChangeNothing)
{
    std::thread worker([this] {
        busy::SetBusy(&windowB, true);
        const busy::Pause pause;
    });
    worker.join();
    EXPECT_FALSE(busy::IsBusy(&windowB));
    EXPECT_TRUE(StackEmpty());
}

}  // namespace
