// The program entry both programs share: single-instance guard, application object, main window,
// message loop, and the exception box for what escapes.
#pragma once

#include "services/ProgramVariant.h"

#include <functional>

class TMainForm;

// Builds the main window for the variant (the configuration program brings its own).
using MainFormFactory = std::function<TMainForm*(const ProgramVariant&)>;

// True when a display for the windows is named: a Qt platform chosen in QT_QPA_PLATFORM, an X
// display or a Wayland one.
bool DisplayNamed();

int WinMain(int argc, char** argv, const ProgramVariant& variant, const MainFormFactory& createMainForm);

// The folder that holds the single-instance lock files: $XDG_RUNTIME_DIR, else Qt's runtime
// location.
std::string InstanceLockFolder();
