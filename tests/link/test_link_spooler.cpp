// Spooler printers through a real CUPS server started for the test: a raw queue whose device is
// the simulated printer's TCP port. The server listens only on a UNIX socket in a temporary folder.
#include "link/LinkState.h"
#include "link/RalvoPrinter.h"
#include "tools/Simulator.h"

#include <gtest/gtest.h>

#include <cups/cups.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const char* const kCupsd = "/usr/sbin/cupsd";
const char* const kLpadmin = "/usr/sbin/lpadmin";

pid_t Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

int RunToEnd(const std::vector<std::string>& args)
{
    pid_t pid = Spawn(args);
    if (pid < 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SpoolerPrinter : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (::geteuid() != 0 || ::access(kCupsd, X_OK) != 0 || ::access(kLpadmin, X_OK) != 0) {
            skipWhy = "needs root and the CUPS server (cupsd, lpadmin)";
            return;
        }
        char tmpl[] = "/tmp/ralvo-cups-XXXXXX";
        dir = ::mkdtemp(tmpl);
        ::chmod(dir.c_str(), 0755);
        for (const char* sub : {"/spool", "/cache", "/state", "/tmp", "/ppd"}) ::mkdir((dir + sub).c_str(), 0755);
        socketPath = dir + "/cups.sock";
        std::ofstream(dir + "/cupsd.conf") << "Listen " << socketPath << "\n"
                                            << "LogLevel warn\nBrowsing Off\nWebInterface No\nDefaultAuthType None\n"
                                            << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                            << "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n";
        std::ofstream(dir + "/cups-files.conf")
            << "ServerRoot " << dir << "\nRequestRoot " << dir << "/spool\nCacheDir " << dir << "/cache\n"
            << "StateDir " << dir << "/state\nTempDir " << dir << "/tmp\nErrorLog " << dir << "/error_log\n"
            << "AccessLog " << dir << "/access_log\nPageLog " << dir << "/page_log\n"
            << "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\nSandboxing Relaxed\n";
        server = Spawn({kCupsd, "-f", "-c", dir + "/cupsd.conf", "-s", dir + "/cups-files.conf"});
        for (int i = 0; i < 100 && ::access(socketPath.c_str(), F_OK) != 0; ++i) ::usleep(50000);
        if (server < 0 || ::access(socketPath.c_str(), F_OK) != 0) {
            skipWhy = "the CUPS server did not start";
            return;
        }
        ::setenv("CUPS_SERVER", socketPath.c_str(), 1);
        cupsSetServer(socketPath.c_str());
        simPort = device->ListenTcp("127.0.0.1", 0);
        int rc = RunToEnd({kLpadmin, "-p", "RALVO_RAW", "-E", "-v", "socket://127.0.0.1:" + std::to_string(simPort), "-m",
                      "raw"});
        if (rc != 0) skipWhy = "lpadmin could not create the raw queue";
    }

    static void TearDownTestSuite()
    {
        if (server > 0) {
            ::kill(server, SIGTERM);
            ::waitpid(server, nullptr, 0);
        }
        if (!dir.empty()) {
            std::string cmd = "rm -rf '" + dir + "'";
            if (std::system(cmd.c_str()) != 0) {
            }
        }
        delete device;
        device = nullptr;
    }

    void SetUp() override
    {
        if (!skipWhy.empty()) GTEST_SKIP() << skipWhy;
        ResetLinkState();
    }

    static std::string dir, socketPath, skipWhy;
    static pid_t server;
    static uint16_t simPort;
    static sim::Printer* device;
};

std::string SpoolerPrinter::dir, SpoolerPrinter::socketPath, SpoolerPrinter::skipWhy;
pid_t SpoolerPrinter::server = -1;
uint16_t SpoolerPrinter::simPort = 0;
sim::Printer* SpoolerPrinter::device = new sim::Printer;

TEST_F(SpoolerPrinter, QueuesAreListedWithAFilterInAnyCase)
{
    RalvoPrinter p;
    auto all = p.ListDriverPrinters("");
    EXPECT_NE(std::find(all.begin(), all.end(), "RALVO_RAW"), all.end());
    EXPECT_EQ(p.ListDriverPrinters("ralvo_r"), (std::vector<std::string>{"RALVO_RAW"}));
    EXPECT_TRUE(p.ListDriverPrinters("nothing-like-it").empty());
}

TEST_F(SpoolerPrinter, RawJobDeliversExactlyItsBytesAndEmptyJobsAreDropped)
{
    RalvoPrinter p;
    // A job that got no data is cancelled and never reaches the printer.
    ASSERT_EQ(p.OpenByName("RALVO_RAW"), 1);
    EXPECT_EQ(p.GetPortKind(), "Driver");
    EXPECT_EQ(p.SendBuffer("", 0), 1);
    p.ClosePort();

    ASSERT_EQ(p.OpenByName("RALVO_RAW"), 1);
    EXPECT_EQ(p.SendCommand("\r\n~B\r\n"), 1);
    EXPECT_EQ(p.SendByte(0x1B), 1);
    const std::string binary("\0\x01\xff\r\n", 5);
    EXPECT_EQ(p.SendBuffer(binary.data(), static_cast<long>(binary.size())), 1);
    EXPECT_EQ(p.ReadChunk(), "") << "nothing can be read back through the spooler";
    p.ClosePort();

    const std::string expected = "\r\n~B\r\n\r\n\x1b" + binary;
    ASSERT_TRUE(device->WaitForReceived(expected.size(), 30000));
    EXPECT_EQ(device->Received(), expected);
    EXPECT_EQ(device->ConnectionCount(), 1u);
}

TEST_F(SpoolerPrinter, UnknownQueueDoesNotOpen)
{
    RalvoPrinter p;
    EXPECT_EQ(p.OpenByName("NO_SUCH_QUEUE"), 0);
    EXPECT_EQ(p.SendCommand("x"), 0);
    EXPECT_EQ(GetRememberedConnection().Kind, 2);
}

}  // namespace
