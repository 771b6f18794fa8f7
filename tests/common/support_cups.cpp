/*
 * Runs a private cupsd for the test program. The constructor checks for root and the two CUPS
 * tools, writes cupsd.conf and cups-files.conf into a temporary folder, spawns cupsd and waits for
 * its UNIX socket, then points both the environment and libcups at it. Any failed step ends setup
 * and leaves its reason in why_, which AddRawQueue checks before it runs lpadmin. CupsEnvironment
 * owns one server from gtest's SetUp to TearDown and forwards to it.
 */
#include "common/support_cups.h"

#include "common/support_tempdir.h"

#include <cups/cups.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Children get this process's environment, so lpadmin, spawned after the constructor's setenv,
// finds the private server through CUPS_SERVER.
extern char** environ;

namespace {

const char* const kCupsd = "/usr/sbin/cupsd";
const char* const kLpadmin = "/usr/sbin/lpadmin";

// argv[0] is the executable's full path, with no PATH search; argv borrows the strings of args,
// which outlive the call; gives -1 when posix_spawn fails.
pid_t Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// Blocks until the child ends; gives its exit code, or -1 when it could not be spawned or did not
// exit normally.
int RunToEnd(const std::vector<std::string>& args)
{
    const pid_t pid = Spawn(args);
    if (pid < 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

PrivateCupsServer::PrivateCupsServer()
{
    // Checked before anything is written, so a machine without root or CUPS gets no temporary
    // folder at all.
    if (::geteuid() != 0 || ::access(kCupsd, X_OK) != 0 || ::access(kLpadmin, X_OK) != 0) {
        why_ = "needs root and the CUPS server (cupsd, lpadmin)";
        return;
    }
    try {
        dir_ = std::make_unique<TempDir>("ralvo-cups");
    } catch (const std::exception&) {
        why_ = "no temporary folder";
        return;
    }
    const std::string& dir = dir_->path();
    // The backends run as the spooler's own user: it must reach the folders.
    ::chmod(dir.c_str(), 0755);
    for (const char* sub : {"/spool", "/cache", "/state", "/log", "/ppd"}) ::mkdir((dir + sub).c_str(), 0755);
    ::mkdir((dir + "/tmp").c_str(), 01777);
    ::chmod((dir + "/tmp").c_str(), 01777);
    socketPath_ = dir + "/cups.sock";
    // The server listens only on the socket, and the open policy lets lpadmin add queues without
    // authentication.
    WriteFile(dir + "/cupsd.conf",
              "Listen " + socketPath_ + "\nLogLevel warn\nBrowsing Off\nWebInterface No\nDefaultAuthType None\n" +
                  "DefaultPolicy open\n<Policy open>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n" +
                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n" +
                  "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n");
    WriteFile(dir + "/cups-files.conf",
              "ServerRoot " + dir + "\nRequestRoot " + dir + "/spool\nCacheDir " + dir + "/cache\nStateDir " + dir +
                  "/state\nTempDir " + dir + "/tmp\nErrorLog " + dir + "/log/error_log\nAccessLog " + dir +
                  "/log/access_log\nPageLog " + dir + "/log/page_log\n" +
                  "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\nSandboxing Relaxed\n");
    // -f keeps cupsd in the foreground, so server_ is the server itself and the destructor can
    // signal and reap it.
    server_ = Spawn({kCupsd, "-f", "-c", dir + "/cupsd.conf", "-s", dir + "/cups-files.conf"});
    // A busy machine can take seconds to start the server.
    for (int i = 0; server_ > 0 && i < 600 && ::access(socketPath_.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (server_ < 0 || ::access(socketPath_.c_str(), F_OK) != 0) {
        why_ = "the CUPS server did not start";
        return;
    }
    // The program finds the server through the environment; this thread's libcups is told directly.
    ::setenv("CUPS_SERVER", socketPath_.c_str(), 1);
    cupsSetServer(socketPath_.c_str());
}

PrivateCupsServer::~PrivateCupsServer()
{
    if (server_ > 0) {
        ::kill(server_, SIGTERM);
        ::waitpid(server_, nullptr, 0);
    }
}

bool PrivateCupsServer::AddRawQueue(const std::string& name, uint16_t port) const
{
    if (!why_.empty()) return false;
    return RunToEnd({kLpadmin, "-p", name, "-E", "-v", "socket://127.0.0.1:" + std::to_string(port), "-m", "raw"}) ==
           0;
}

void CupsEnvironment::SetUp() { server_ = std::make_unique<PrivateCupsServer>(); }

void CupsEnvironment::TearDown() { server_.reset(); }

std::string CupsEnvironment::WhyNot() const { return server_ ? server_->WhyNot() : "the CUPS server was not set up"; }

bool CupsEnvironment::AddRawQueue(const std::string& name, uint16_t port) const
{
    return server_ && server_->AddRawQueue(name, port);
}

// gtest takes ownership of the environment, so the returned pointer stays valid for the rest of
// the program.
CupsEnvironment* RegisterCupsServer()
{
    return static_cast<CupsEnvironment*>(::testing::AddGlobalTestEnvironment(new CupsEnvironment));
}
