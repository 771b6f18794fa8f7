// Recipe files through File > Save and File > Open: texts with blanks at their ends come back
// exactly (a later Set sends the same bytes), and File > Open refuses what is no regular file.
#include "support_config.h"

#include "common/support_tempdir.h"
#include "link/LinkState.h"
#include "pages/config/Cglobalinfo.h"
#include "pages/config/TavsetActions.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include <sys/stat.h>

namespace {

class RecipeFiles : public PageTest {
protected:
    // The bytes one Set of the interface tab sends, all of them: the Set has closed its
    // connection by the time it says it finished, so they are in once the printer saw the close.
    std::string SetIo(QWidget* tab)
    {
        page->SetTabSheetVisible(tab, true);
        page->PageCtrl_IO->setCurrentWidget(tab);
        messages.clear();
        printer.ClearReceived();
        const size_t before = printer.ConnectionCount();
        page->Btn_Set_IO->click();
        EXPECT_EQ(messages, std::vector<std::string>{"Finished!"});
        return ReceivedOnceClosed(before + 1);
    }

    TempDir dir{"ralvo-recipe-files"};
};

TEST_F(RecipeFiles, TextsWithBlanksAtTheirEndsSurviveSaveAndOpen)
{
    ConnectTcp();
    TTavsetFrame& p = *page;
    p.Ed_Alias->setText(QStringLiteral(" Office"));
    p.Ed_IP->setText(QStringLiteral("192.168.1.20"));
    p.Ed_SubMask->setText(QStringLiteral("255.255.255.0"));
    p.Ed_Gateway->setText(QStringLiteral("192.168.1.1"));
    p.RBtn_DHCP->setChecked(true);
    p.Cbo_ModuleActive->setCurrentIndex(1);
    p.Ed_SSID->setText(QStringLiteral(" Lab Net "));
    p.Cbo_Security->setCurrentIndex(2);
    p.Ed_PSK->setText(QStringLiteral("'12345678'"));
    const std::string net = "\r\n^XSET,ALIAS, Office\r\n^NSD,192.168.1.20,255.255.255.0,192.168.1.1,,,,,9100\r\n\r\n";
    EXPECT_EQ(SetIo(p.Tab_Net), net);
    const std::string wifi = SetIo(p.Tab_WiFi);
    EXPECT_NE(wifi.find("^NW,WSETSSID, Lab Net \r\n"), std::string::npos) << wifi;
    EXPECT_NE(wifi.find("^NW,WSETPSKY,'12345678'\r\n"), std::string::npos) << wifi;

    cGlobalInfo info(dir.path() + "/Tavset");
    const std::string path = dir.path() + "/office.rcp";
    onFile = [&](const dialogs::FileRequest&) { return QString::fromStdString(path); };
    RecipeSaveClick(nullptr, p, info);
    // Only the texts with blanks or quotes at their ends are quoted.
    const std::string file = ReadFile(path);
    EXPECT_NE(file.find("\r\nAliasName=\" Office\"\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\r\nSSID=\" Lab Net \"\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\r\nPSK=\"'12345678'\"\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\r\nIP=192.168.1.20\r\n"), std::string::npos) << file;

    p.Ed_Alias->setText(QStringLiteral("other"));
    p.Ed_SSID->setText(QStringLiteral("other"));
    p.Ed_PSK->setText(QStringLiteral("other123"));
    messages.clear();
    RecipeOpenClick(nullptr, p, info);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(p.Ed_Alias->text(), QStringLiteral(" Office"));
    EXPECT_EQ(p.Ed_SSID->text(), QStringLiteral(" Lab Net "));
    EXPECT_EQ(SetIo(p.Tab_Net), net);
    EXPECT_EQ(SetIo(p.Tab_WiFi), wifi);
}

TEST_F(RecipeFiles, OpenRefusesWhatIsNoRegularFileAndNamesIt)
{
    cGlobalInfo info(dir.path() + "/Tavset");
    const std::string fifo = dir.path() + "/pipe.rcp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    MakeDirs(dir.path() + "/folder.rcp");
    const std::string notRecipe = dir.File("other.rcp", "[Main]\r\nAPName=Else\r\n");
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {fifo, fifo + " is not a regular file."},
        {dir.path() + "/folder.rcp", dir.path() + "/folder.rcp is not a regular file."},
        {dir.path() + "/gone.rcp", dir.path() + "/gone.rcp does not exist."},
        {notRecipe, kRecipeLoadFailed},
    };
    page->Ed_Alias->setText(QStringLiteral("kept"));
    for (const Case& c : cases) {
        onFile = [&](const dialogs::FileRequest&) { return QString::fromStdString(c.path); };
        messages.clear();
        RecipeOpenClick(nullptr, *page, info);
        EXPECT_EQ(messages, std::vector<std::string>{c.message}) << c.path;
        EXPECT_EQ(page->Ed_Alias->text(), QStringLiteral("kept"));
    }
    // A profile that is a pipe reads as the defaults; it is not waited on.
    ASSERT_EQ(::mkfifo((dir.path() + "/Tavset.ini").c_str(), 0644), 0);
    stDataInfo record;
    record.PrinterIO.Net.AliasName = "x";
    EXPECT_EQ(info.LoadRecipe("", record), 1);
    EXPECT_EQ(record.PrinterIO.Net.AliasName, "RaLVO");
}

}  // namespace
