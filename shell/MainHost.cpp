/*
 * Defines MainForm, null until a main window sets it.
 */
#include "shell/MainHost.h"

TMainHost* MainForm = nullptr;
