// The download page says a run or a firmware image is complete only when the printer took it:
// a printer that accepts and resets at once, or one with a small buffer that stops reading, gives
// a failure that names the bytes the printer confirmed.
#include "support_download.h"

#include "common/support_qtapp.h"

#include <QPushButton>

#include <string>

namespace {

const ::testing::Environment* const kApp = RegisterTestApplication("test_download_delivery");

// A 300 KB file, far more than the printer's side of the connection holds.
std::string LargeFile()
{
    std::string d(300 * 1024 + 5, '\0');
    for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<char>('A' + i % 26);
    return d;
}

// The number after "failed after " in a message; -1 when there is none.
long long BytesNamed(const std::string& text)
{
    const std::string lead = "failed after ";
    const size_t at = text.find(lead);
    if (at == std::string::npos) return -1;
    return std::stoll(text.substr(at + lead.size()));
}

sim::Fault SmallBufferThatStopsReading()
{
    sim::Fault f;
    f.kind = sim::FaultKind::StopReading;
    f.stopReadingAfter = 4096;
    f.receiveBufferBytes = 4096;
    return f;
}

class DownloadDelivery : public DownloadPageTest {
protected:
    void SetUp() override
    {
        DownloadPageTest::SetUp();
        UpdateLinkSettings([](LinkSettings& s) { s.sendTimeoutMs = 500; });
    }
};

TEST_F(DownloadDelivery, ARunToAPrinterThatDidNotTakeTheFileFailsNamingWhatArrived)
{
    const std::string data = LargeFile();
    sim::Fault reset;
    reset.kind = sim::FaultKind::RefuseConnections;
    struct Case {
        const char* name;
        sim::Fault fault;
    };
    const Case cases[] = {{"accepts and resets at once", reset},
                          {"stops reading after 4 KiB", SmallBufferThatStopsReading()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        DownloadList.Clear();
        AddThrough(&TFerrunFrame::BitBtn_AnyClick, folder.File("big.bin", data));
        ASSERT_EQ(DownloadList.Count(), 1u);
        printer.ClearReceived();
        printer.SetFault(c.fault);
        page->Btn_DownloadClick();
        ASSERT_EQ(messages.size(), 1u);
        const std::string text = messages[0].text.toStdString();
        EXPECT_EQ(messages[0].icon, dialogs::Icon::Error) << text;
        EXPECT_EQ(text.find("Complete"), std::string::npos) << text;
        // Under load the reset can come back before the connect completed: then nothing was sent.
        if (text.find("cannot be opened") != std::string::npos) {
            printer.SetFault(sim::Fault{});
            continue;
        }
        const long long named = BytesNamed(text);
        ASSERT_GE(named, 0) << text;
        EXPECT_LT(named, static_cast<long long>(data.size()) / 2) << text;
        // What the printer read, its side had confirmed.
        EXPECT_LE(static_cast<long long>(printer.Received().size()), named) << text;
        EXPECT_EQ(DownloadList.Count(), 1u) << "the entry that failed stays in the list";
        EXPECT_TRUE(page->Btn_Download->isEnabled());
        printer.SetFault(sim::Fault{});
    }
}

TEST_F(DownloadDelivery, TheFirmwareButtonFailsWhenThePrinterStopsTakingTheImage)
{
    files.push_back(QString::fromStdString(folder.File("main.bin", LargeFile())));
    printer.SetFault(SmallBufferThatStopsReading());
    page->Btn_FWClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, dialogs::Icon::Error);
    EXPECT_EQ(messages[0].text.toStdString().find("Complete"), std::string::npos) << messages[0].text.toStdString();
    EXPECT_TRUE(page->Btn_FW->isEnabled());
}

}  // namespace
