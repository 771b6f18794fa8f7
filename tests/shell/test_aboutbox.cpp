// The about box.

#include "common/support_qtapp.h"
#include "shell/frmVersion.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

const ::testing::Environment* const kAppEnvironment = RegisterTestApplication("test_aboutbox");

TEST(AboutBox, DesignAndClose)
{
    (void)kAppEnvironment;
    TForm_Version box;
    EXPECT_EQ(QSize(561, 85), box.size());
    ASSERT_NE(nullptr, box.findChild<QLabel*>("Lbl_Version"));
    EXPECT_EQ(Qt::PlainText, box.Lbl_Version->textFormat());
    EXPECT_FALSE(box.Lbl_Copyright->text().isEmpty());
    // Only the window's close button closes the box.
    EXPECT_TRUE(box.Btn_OK->isHidden());
    EXPECT_TRUE(box.ImgPexta->isHidden());
    EXPECT_FALSE(box.Image1->isHidden());

    box.show();
    ASSERT_TRUE(box.isVisible());
    box.Btn_OKClick();
    EXPECT_FALSE(box.isVisible());
    // The box is made once and shown again and again: closing must not delete it.
    EXPECT_FALSE(box.testAttribute(Qt::WA_DeleteOnClose));
}

}  // namespace
