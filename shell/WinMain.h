// The program entry both programs share: single-instance guard, application object, main window,
// message loop, and the exception box for what escapes.
#pragma once

#include "services/ProgramVariant.h"

#include <functional>
#include <string>

class TMainForm;

// Builds the main window for the variant (the configuration program brings its own).
using MainFormFactory = std::function<TMainForm*(const ProgramVariant&)>;

// True when a display for the windows is named: a Qt platform chosen in QT_QPA_PLATFORM, an X
// display or a Wayland one.
bool DisplayNamed();

// What decides where the windows go, as the environment names it.
struct DisplayEnvironment {
    std::string qpaPlatform;     // QT_QPA_PLATFORM: platforms to try, separated by ";"
    std::string display;         // DISPLAY
    std::string waylandDisplay;  // WAYLAND_DISPLAY
    std::string waylandSocket;   // WAYLAND_SOCKET: a connection handed over already made
    std::string runtimeFolder;   // XDG_RUNTIME_DIR, where Wayland sockets are
    std::string xSocketFolder = "/tmp/.X11-unix";
};
DisplayEnvironment DisplayEnvironmentOfProcess();

// Empty when a display the windows may go to answers, or when the platform chosen needs no display
// server (offscreen, minimal, a frame buffer); otherwise the plain message for the program that
// names the display that cannot be reached and why.
std::string UnreachableDisplayMessage(const std::string& word, const DisplayEnvironment& environment);

int WinMain(int argc, char** argv, const ProgramVariant& variant, const MainFormFactory& createMainForm);

// The folder that holds the single-instance lock files: $XDG_RUNTIME_DIR, else Qt's runtime
// location.
std::string InstanceLockFolder();
