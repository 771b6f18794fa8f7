// The configuration page when the printer's port does not open: every exchange, Get as well as
// Set, says so in one message, and a device the user may not open is named with the group that
// grants access. Opens are refused at the device-file seam, as they are for a user outside the
// device's group (the tests run as root, which no file permission stops).
#include "config/support_config.h"

#include "common/support_link.h"
#include "common/support_tempdir.h"
#include "platform/OpenFailure.h"

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kOpenFailed[] = "Unable to open the printer port.";

class OpenFailure : public PageTest {
protected:
    void TearDown() override
    {
        platform::SetDeviceOpenFault(nullptr);
        PageTest::TearDown();
    }

    // COM1 is a file standing in for a serial device with this group and mode; opens of it fail
    // with the error.
    std::string RefusedDevice(const char* group, mode_t mode, int error)
    {
        const std::string path = RememberStandInDevice(dir.path() + "/ttyS0", group, mode);
        platform::SetDeviceOpenFault([path, error](const std::string& p) { return p == path ? error : 0; });
        return path;
    }

    struct Exchange {
        const char* name;
        std::function<void()> run;
    };
    std::vector<Exchange> Exchanges()
    {
        return {
            {"Get", [this] { page->Btn_Get_ConfigClick(); }},
            {"Set", [this] { page->Btn_Set_ConfigClick(); }},
            {"interface Get", [this] { page->Btn_Get_IOClick(); }},
            {"interface Set", [this] { page->Btn_Set_IOClick(); }},
        };
    }

    void PrepareSet()
    {
        page->Btn_UnselectAllClick();
        page->PageCtrl_IO->setCurrentWidget(page->Tab_Com);
        for (QComboBox* c : {page->Cbo_Baudrate, page->Cbo_Parity, page->Cbo_DataBits, page->Cbo_StopBits})
            c->setCurrentIndex(0);
    }

    TempDir dir{"ralvo-config-open"};
};

TEST_F(OpenFailure, EveryExchangeNamesTheDeviceAndTheGroupThatGrantsAccess)
{
    const std::string device = RefusedDevice("dialout", 0660, EACCES);
    PrepareSet();
    page->Cbo_Baudrate->setCurrentIndex(4);
    for (const Exchange& e : Exchanges()) {
        messages.clear();
        e.run();
        ASSERT_EQ(messages.size(), 1u) << e.name;
        const std::string& m = messages.front();
        EXPECT_EQ(m.rfind(std::string(kOpenFailed) + "\n", 0), 0u) << e.name << ": " << m;
        EXPECT_NE(m.find(device), std::string::npos) << e.name << ": " << m;
        EXPECT_NE(m.find("\nGroup dialout is needed: sudo usermod -aG dialout $USER"), std::string::npos)
            << e.name << ": " << m;
        EXPECT_EQ(ExchangeControls(), "111111M") << e.name;
    }
    EXPECT_EQ(page->Cbo_Baudrate->currentIndex(), 4) << "nothing was read";
}

TEST_F(OpenFailure, OnlyAMissingPermissionAddsToTheMessage)
{
    PrepareSet();
    // A device only its owner may use: the message names it, but no group.
    const std::string device = RefusedDevice(nullptr, 0600, EPERM);
    for (const Exchange& e : Exchanges()) {
        messages.clear();
        e.run();
        ASSERT_EQ(messages.size(), 1u) << e.name;
        EXPECT_NE(messages.front().find(device), std::string::npos) << e.name;
        EXPECT_EQ(messages.front().find("group"), std::string::npos) << e.name << ": " << messages.front();
    }
    // A device that is busy or gone: the port did not open, and that is all there is to say.
    for (int error : {EBUSY, ENOENT}) {
        RefusedDevice("dialout", 0660, error);
        for (const Exchange& e : Exchanges()) {
            messages.clear();
            e.run();
            EXPECT_EQ(messages, std::vector<std::string>{kOpenFailed}) << e.name << " errno " << error;
        }
    }
}

}  // namespace
