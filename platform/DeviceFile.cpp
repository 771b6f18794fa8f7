#include "platform/DeviceFile.h"

#include "platform/OpenFailure.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// The pause before writing again to a device that said it was ready and took nothing.
constexpr int kRefusedPauseMs = 10;

int RemainingMs(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool WaitFor(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    for (;;) {
        int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        return r > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

}  // namespace

unsigned BaudToSpeed(int baud)
{
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return 0;
    }
}

DeviceFile::~DeviceFile() { Close(); }

bool DeviceFile::Open(const std::string& path, DeviceKind kind)
{
    Close();
    hungUp_ = false;
    openError_ = DeviceOpenFault(path);
    if (openError_ != 0) return false;
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        openError_ = errno;
        return false;
    }
    if (kind == DeviceKind::Serial) {
        if (::ioctl(fd, TIOCEXCL) != 0) {
            openError_ = errno;
            ::close(fd);
            return false;
        }
        termios t{};
        if (::tcgetattr(fd, &t) == 0) {
            ::cfmakeraw(&t);
            t.c_cflag |= CLOCAL | CREAD;
            t.c_cc[VMIN] = 0;
            t.c_cc[VTIME] = 0;
            ::tcsetattr(fd, TCSANOW, &t);
        }
    }
    fd_ = fd;
    kind_ = kind;
    return true;
}

bool DeviceFile::Configure(const SerialSettings& s)
{
    if (fd_ < 0 || kind_ != DeviceKind::Serial) return false;
    speed_t speed = BaudToSpeed(s.baud);
    if (speed == 0) return false;
    termios t{};
    if (::tcgetattr(fd_, &t) != 0) return false;
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
    switch (s.dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
    }
    if (s.parity == 'E') t.c_cflag |= PARENB;
    if (s.parity == 'O') t.c_cflag |= PARENB | PARODD;
    if (s.stopBits == 2) t.c_cflag |= CSTOPB;
    if (s.xonXoffOutput) t.c_iflag |= IXON;
    else t.c_iflag &= ~static_cast<tcflag_t>(IXON);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    return ::tcsetattr(fd_, TCSANOW, &t) == 0;
}

void DeviceFile::DropInput()
{
    if (fd_ < 0) return;
    if (::isatty(fd_)) ::tcflush(fd_, TCIFLUSH);
    char buffer[1024];
    for (size_t dropped = 0; dropped < 64 * 1024;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            dropped += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;   // nothing more waits (or the device gives nothing to read)
        }
    }
}

size_t DeviceFile::ReadSome(char* buffer, size_t size, int timeoutMs)
{
    if (fd_ < 0 || size == 0) return 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    pollfd p{fd_, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r <= 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return 0;
    for (;;) {
        ssize_t n = ::read(fd_, buffer, size);
        if (n > 0) return static_cast<size_t>(n);
        if (n < 0 && errno == EINTR) continue;
        // The other end is gone: a hang-up with nothing left to read, or an I/O error.
        if ((n == 0 && (p.revents & POLLHUP)) || (n < 0 && (errno == EIO || errno == ENODEV))) {
            hungUp_ = true;
            return 0;
        }
        // EAGAIN after all, or EINVAL from a one-way USB interface: nothing came. The device said
        // it was ready, so it may say so again at once: the rest of the time-out passes here, so
        // that a caller reading in a loop never spins.
        const int left = RemainingMs(deadline);
        if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(left));
        return 0;
    }
}

size_t DeviceFile::WriteSome(const char* data, size_t size, int timeoutMs, int* error)
{
    if (error) *error = 0;
    if (fd_ < 0) return 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t done = 0;
    bool saidReady = false;  // the last wait said the device could take more
    while (done < size) {
        ssize_t n = ::write(fd_, data + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            saidReady = false;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // Refused for good: a full device, an I/O error, a device that is gone.
            if (error) *error = errno;
            break;
        }
        int left = RemainingMs(deadline);
        if (left <= 0) break;
        if (saidReady) {
            // Ready by its own word, yet it took nothing: pause instead of asking it again.
            std::this_thread::sleep_for(std::chrono::milliseconds(left < kRefusedPauseMs ? left : kRefusedPauseMs));
            saidReady = false;
            continue;
        }
        saidReady = WaitFor(fd_, POLLOUT, left);
    }
    return done;
}

void DeviceFile::DiscardOutput()
{
    if (fd_ >= 0 && kind_ == DeviceKind::Serial) ::tcflush(fd_, TCOFLUSH);
}

void DeviceFile::DrainBeforeClose()
{
    if (kind_ == DeviceKind::Serial) {
        // Wait while the output queue keeps shrinking; once it stalls, discard it.
        int last = -1;
        for (int round = 0; round < 600; ++round) {
            int queued = 0;
            if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
            if (last >= 0 && queued >= last) break;
            last = queued;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::tcflush(fd_, TCOFLUSH);
    } else if (kind_ == DeviceKind::UsbPrinter) {
        // Closing a USB printing device kills transfers in flight: let them finish first.
        WaitFor(fd_, POLLOUT, 5000);
    }
}

void DeviceFile::Close(bool drain)
{
    if (fd_ < 0) return;
    if (drain) DrainBeforeClose();
    else DiscardOutput();
    // The exclusive mode would otherwise outlive us on a line someone else still holds open.
    if (kind_ == DeviceKind::Serial) ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace platform
