// The port dialog's spooler printers from a private CUPS server: the list offers the queues whose
// name holds the maker's name, and OK on one of them sends the identify query as a raw job that
// reaches the printer behind the queue. Needs root and cupsd; skipped otherwise.

#include "link/LinkState.h"
#include "link/RalvoPrinter.h"
#include "shell/Adapters.h"
#include "shell/Dialogs.h"
#include "shell/FrmPortSetting.h"
#include "shell/LinkHooks.h"
#include "tools/Simulator.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kLpadmin = "/usr/sbin/lpadmin";

pid_t Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

int Run(const std::vector<std::string>& args)
{
    const pid_t pid = Spawn(args);
    if (pid < 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The application object and a CUPS server of the tests' own, listening only on a socket in a
// temporary folder, from before the first test to after the last.
class SpoolerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test_portdialog_spooler";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);

        if (::geteuid() != 0 || ::access(kCupsd, X_OK) != 0 || ::access(kLpadmin, X_OK) != 0) {
            why_ = "needs root, cupsd and lpadmin";
            return;
        }
        char pattern[] = "/tmp/ralvo-cups-XXXXXX";
        if (!::mkdtemp(pattern)) {
            why_ = "no temporary folder";
            return;
        }
        dir_ = pattern;
        // The backends run as the spooler's own user: it must reach the folders.
        ::chmod(dir_.c_str(), 0755);
        for (const char* sub : {"/spool", "/cache", "/state", "/log"}) ::mkdir((dir_ + sub).c_str(), 0755);
        ::mkdir((dir_ + "/tmp").c_str(), 01777);
        ::chmod((dir_ + "/tmp").c_str(), 01777);
        std::ofstream(dir_ + "/cups-files.conf")
            << "ServerRoot " << dir_ << "\nRequestRoot " << dir_ << "/spool\nCacheDir " << dir_
            << "/cache\nStateDir " << dir_ << "/state\nTempDir " << dir_ << "/tmp\nAccessLog " << dir_
            << "/log/access_log\nErrorLog " << dir_ << "/log/error_log\nPageLog " << dir_ << "/log/page_log\n";
        std::ofstream(dir_ + "/cupsd.conf")
            << "Listen " << dir_ << "/cups.sock\nLogLevel warn\nBrowsing No\nDefaultPolicy open\n"
            << "<Policy open>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n"
            << "<Location />\nOrder allow,deny\nAllow all\n</Location>\n";
        ::setenv("CUPS_SERVER", (dir_ + "/cups.sock").c_str(), 1);
        server_ = Spawn({kCupsd, "-f", "-c", dir_ + "/cupsd.conf", "-s", dir_ + "/cups-files.conf"});
        for (int i = 0; i < 100 && ::access((dir_ + "/cups.sock").c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (server_ < 0 || ::access((dir_ + "/cups.sock").c_str(), F_OK) != 0) why_ = "cupsd did not start";
    }
    void TearDown() override
    {
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            ::waitpid(server_, nullptr, 0);
        }
        if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
        delete app_;
        app_ = nullptr;
    }
    // Empty when the server runs.
    const std::string& WhyNot() const { return why_; }
    bool AddQueue(const std::string& name, uint16_t port) const
    {
        return Run({kLpadmin, "-p", name, "-E", "-v", "socket://127.0.0.1:" + std::to_string(port), "-m", "raw"}) == 0;
    }

private:
    QApplication* app_ = nullptr;
    std::string dir_;
    std::string why_;
    pid_t server_ = -1;
};

SpoolerEnvironment* const kSpooler =
    static_cast<SpoolerEnvironment*>(::testing::AddGlobalTestEnvironment(new SpoolerEnvironment));

class NoAdapters : public TAdapterSource {
public:
    std::vector<LocalAdapter> Adapters() override { return {}; }
};

TEST(PortDialogSpooler, ListsTheMakersQueuesAndOkSendsARawJob)
{
    if (!kSpooler->WhyNot().empty()) GTEST_SKIP() << "no private CUPS server: " << kSpooler->WhyNot();
    ResetLinkState();
    InstallLinkHooks();
    char pattern[] = "/tmp/ralvo-cupsroot-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(pattern));
    const std::string root = pattern;
    // No USB printers, no serial ports.
    UpdateLinkSettings([&](LinkSettings& s) {
        s.roots.sysRoot = root + "/sys";
        s.roots.devRoot = root + "/dev";
    });
    NoAdapters adapters;
    SetAdapterSource(&adapters);
    PortSettingPrinter().RememberConnection = true;

    sim::Printer printer;
    const uint16_t port = printer.ListenTcp("127.0.0.1", 0);
    ASSERT_NE(0, port);
    ASSERT_TRUE(kSpooler->AddQueue("RaLVO_RL4", port));
    ASSERT_TRUE(kSpooler->AddQueue("ralvo-lab", port));
    ASSERT_TRUE(kSpooler->AddQueue("Office", port));

    PortDialogOptions options;
    options.programFolder = root;
    options.modelFolder = root;
    TPortSettingForm form(nullptr, options);
    form.FormShow();
    std::vector<std::string> queues;
    for (int i = 0; i < form.Cbo_Driver->count(); ++i) queues.push_back(form.Cbo_Driver->itemText(i).toStdString());
    std::sort(queues.begin(), queues.end());
    EXPECT_EQ(std::vector<std::string>({"RaLVO_RL4", "ralvo-lab"}), queues);

    form.RBtn_Driver->setChecked(true);
    form.Cbo_Driver->setCurrentText(QStringLiteral("RaLVO_RL4"));
    form.Btn_OK->click();
    const RememberedConnection r = GetRememberedConnection();
    EXPECT_EQ(2, r.Kind);
    EXPECT_EQ("RaLVO_RL4", r.Name);
    EXPECT_EQ("Driver", PortSettingPrinter().GetPortKind());
    // Nothing can be read back through the spooler, but the query reached the printer.
    EXPECT_TRUE(printer.WaitForLine("~B", 30000));
    EXPECT_EQ("", PortSettingPrinter().IdentifyText);

    SetAdapterSource(nullptr);
    ResetLinkState();
    std::system(("rm -rf '" + root + "'").c_str());
}

}  // namespace
