// Whether a window system's display answers at all: a connection to the socket its server listens
// on, made and closed again. The entry asks before it makes the application object, which ends the
// program with the platform plugin's own advice when the display cannot be reached.
#pragma once

#include <string>

namespace platform {

struct DisplayReach {
    bool reachable = false;
    std::string where;  // what was tried: a socket path, or "host:port"
    std::string error;  // why it could not be reached (empty when it could)
};

// An X display named as in DISPLAY: ":N", ":N.S", "unix:N", "host:N" (TCP port 6000 + N),
// "host/unix:N", "tcp/host:N", "inet6/host:N", "[v6address]:N", or a socket path followed by ":N".
// A local display is the socket X<N> in socketFolder (also in the abstract namespace, where X
// servers on Linux listen too). A TCP connect waits at most timeoutMs.
DisplayReach ProbeXDisplay(const std::string& display, const std::string& socketFolder = "/tmp/.X11-unix",
                           int timeoutMs = 5000);

// A Wayland display named as in WAYLAND_DISPLAY: a socket name in runtimeFolder ($XDG_RUNTIME_DIR),
// or an absolute socket path. An empty name is the default "wayland-0".
DisplayReach ProbeWaylandDisplay(const std::string& name, const std::string& runtimeFolder);

}  // namespace platform
