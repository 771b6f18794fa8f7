/*
 * Keeps the link's program-wide values in one function-local struct behind one function-local
 * mutex. Each getter returns a copy, and each setter or update callback runs under that lock.
 * Search results are handed out one at a time through an index that SetSearchResults resets to
 * zero. The shutdown flag is an atomic outside the lock. SendWait::KeepWaiting combines it with
 * the calling thread's time bound, set by nested LinkTimeBound scopes, and with a stop request
 * honoured only after a grace period.
 */
#include "link/LinkState.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace {

struct SharedLinkState {
    LinkSettings settings;
    RememberedConnection remembered;
    std::string lastDeviceName;
    std::string lastUsbSerial;
    int usbScanPosition = 0;
    std::string selectedAdapter = "Default Adapter";
    std::vector<std::string> foundAddresses;
    std::vector<std::string> foundPorts;
    size_t foundIndex = 0;
};

std::atomic<bool> shuttingDown{false};

std::mutex& Lock()
{
    static std::mutex m;
    return m;
}

SharedLinkState& State()
{
    static SharedLinkState s;
    return s;
}

}  // namespace

LinkSettings GetLinkSettings()
{
    std::lock_guard<std::mutex> g(Lock());
    return State().settings;
}

void SetLinkSettings(const LinkSettings& settings)
{
    std::lock_guard<std::mutex> g(Lock());
    State().settings = settings;
}

// The callback runs while the lock is held, so it must not call any function of this file:
// std::mutex is not recursive.
void UpdateLinkSettings(const std::function<void(LinkSettings&)>& change)
{
    std::lock_guard<std::mutex> g(Lock());
    change(State().settings);
}

RememberedConnection GetRememberedConnection()
{
    std::lock_guard<std::mutex> g(Lock());
    return State().remembered;
}

void UpdateRememberedConnection(const std::function<void(RememberedConnection&)>& change)
{
    std::lock_guard<std::mutex> g(Lock());
    change(State().remembered);
}

std::string GetLastDeviceName()
{
    std::lock_guard<std::mutex> g(Lock());
    return State().lastDeviceName;
}

void SetLastDeviceName(const std::string& name)
{
    std::lock_guard<std::mutex> g(Lock());
    State().lastDeviceName = name;
}

std::string GetLastUsbSerial()
{
    std::lock_guard<std::mutex> g(Lock());
    return State().lastUsbSerial;
}

void SetLastUsbSerial(const std::string& serial)
{
    std::lock_guard<std::mutex> g(Lock());
    State().lastUsbSerial = serial;
}

int GetUsbScanPosition()
{
    std::lock_guard<std::mutex> g(Lock());
    return State().usbScanPosition;
}

void SetUsbScanPosition(int position)
{
    std::lock_guard<std::mutex> g(Lock());
    State().usbScanPosition = position;
}

std::string GetSelectedAdapter()
{
    std::lock_guard<std::mutex> g(Lock());
    return State().selectedAdapter;
}

void SetSelectedAdapter(const std::string& adapter)
{
    std::lock_guard<std::mutex> g(Lock());
    State().selectedAdapter = adapter;
}

// The port list may be shorter than the address list; addresses past its end get an empty port.
void SetSearchResults(const std::vector<std::string>& addresses, const std::vector<std::string>& ports)
{
    std::lock_guard<std::mutex> g(Lock());
    State().foundAddresses = addresses;
    State().foundPorts = ports;
    State().foundIndex = 0;
}

bool NextSearchResult(std::string* address, std::string* port)
{
    std::lock_guard<std::mutex> g(Lock());
    auto& s = State();
    // With addresses {a, b} and ports {p}, the calls give (a, p), then (b, ""), then false with
    // both outputs cleared.
    if (s.foundIndex < s.foundAddresses.size()) {
        *address = s.foundAddresses[s.foundIndex];
        *port = s.foundIndex < s.foundPorts.size() ? s.foundPorts[s.foundIndex] : std::string();
        ++s.foundIndex;
        return true;
    }
    address->clear();
    port->clear();
    return false;
}

void ResetLinkState()
{
    std::lock_guard<std::mutex> g(Lock());
    // Every field goes back to its default, the adapter to "Default Adapter" included.
    State() = SharedLinkState();
    shuttingDown = false;
}

void SetLinkShuttingDown(bool on) { shuttingDown = on; }

bool LinkShuttingDown() { return shuttingDown.load(); }

bool ServeWhileWaiting(const LinkSettings& settings)
{
    // The flag is checked again after the pump, since the program may begin closing while the pump
    // serves the interface.
    if (shuttingDown) return false;
    if (settings.pump) settings.pump();
    return !shuttingDown;
}

int64_t LinkNowMs(const LinkSettings& settings)
{
    if (settings.clockMs) return settings.clockMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

SendWait::SendWait(const LinkSettings& settings)
    : settings_(settings),
      startMs_(std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count())
{
}

namespace {

constexpr int64_t kNoTimeBound = INT64_MAX;
// The calling thread's time bound, in steady-clock milliseconds.
thread_local int64_t t_timeBoundMs = kNoTimeBound;

int64_t SteadyNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

LinkTimeBound::LinkTimeBound(int ms) : outer_(t_timeBoundMs)
{
    // The min keeps an inner scope inside the outer one. For example, if the outer bound falls at
    // now+1000, LinkTimeBound(5000) also ends at now+1000. A negative ms bounds at now.
    t_timeBoundMs = std::min(outer_, SteadyNowMs() + std::max(ms, 0));
}

// Restores the enclosing scope's bound, so scopes on one thread must end in reverse order of their
// creation.
LinkTimeBound::~LinkTimeBound() { t_timeBoundMs = outer_; }

// INT64_MAX means no scope is active.
bool LinkTimeBoundPassed() { return t_timeBoundMs != kNoTimeBound && SteadyNowMs() >= t_timeBoundMs; }

bool SendWait::KeepWaiting()
{
    if (!ServeWhileWaiting(settings_)) return false;
    // A passed time bound counts as a stop, so Stopped() reports it.
    if (LinkTimeBoundPassed()) {
        stopped_ = true;
        return false;
    }
    if (!settings_.stopRequested) return true;
    const int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    // A stop request is only consulted after the grace period. With kSendStopGraceMs of 250, a
    // request seen 100 ms in keeps waiting; at 250 ms or later the wait ends and is marked
    // stopped.
    if (now - startMs_ < kSendStopGraceMs || !settings_.stopRequested()) return true;
    stopped_ = true;
    return false;
}
