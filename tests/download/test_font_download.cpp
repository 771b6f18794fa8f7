// Fonts from the "Font" button to the printer: the button reads the printer's directory, the ID
// chooser marks what the printer holds, and the download run sends the prepared file unchanged.
#include "support_download.h"

#include "../common/support_qtapp.h"
#include "pages/download/FontFormats.h"
#include "pages/download/FrmSelectFontType.h"
#include "pages/download/InputTTFontName.h"

#include <QComboBox>
#include <QFontDialog>
#include <QRadioButton>
#include <chrono>
#include <thread>

namespace {

const ::testing::Environment* const kApp = RegisterTestApplication("test_font_download");

TEST_F(DownloadPageTest, SoftFontGoesToThePrinterUnderAFreeId)
{
    directory->Add("FNT", "A", 100);
    QStringList offered;
    exec = [&](QDialog* d) -> int {
        if (auto* t = dynamic_cast<TSelectFontTypeForm*>(d)) {
            t->RBtn_SoftFont->setChecked(true);
            return QDialog::Accepted;
        }
        if (auto* c = dynamic_cast<TfrmInputTTFontName*>(d)) {
            for (int i = 0; i < c->Cbo_FontNameList->count(); ++i) offered << c->Cbo_FontNameList->itemText(i);
            return QDialog::Accepted;  // the preselected free ID
        }
        if (auto* f = dynamic_cast<QFontDialog*>(d)) {
            QFont font(QStringLiteral("DejaVu Sans Mono"));
            font.setPointSize(10);
            f->setCurrentFont(font);
            return QDialog::Accepted;
        }
        return QDialog::Rejected;
    };
    page->BitBtn_FontClick();
    ASSERT_EQ(26, offered.size());
    EXPECT_EQ(QStringLiteral("VA:Used"), offered[0]);
    ASSERT_EQ(1u, DownloadList.Count());
    EXPECT_EQ("VB", DownloadList.DownloadNames[0]);
    const std::string file = ReadFile(DownloadList.DownloadPaths[0]);
    ASSERT_FALSE(file.empty());

    printer.ClearReceived();
    page->Btn_DownloadClick();
    ASSERT_TRUE(printer.WaitForReceived(file.size(), kEventWaitMs));
    // The file goes out on a connection of its own; the directory read that follows may arrive
    // while its last bytes are still being read, so look for it connection by connection.
    bool sent = false;
    for (int wait = 0; wait < kEventWaitMs / 10 && !sent; ++wait) {
        for (const std::string& connection : printer.ReceivedPerConnection()) sent = sent || connection == file;
        if (!sent) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(sent);
    EXPECT_TRUE(HasLineFor("~MDELE,B"));
    EXPECT_EQ(0u, DownloadList.Count());
}

}  // namespace
