/*
 * Defines the global host pointer, null until a main window sets it.
 */
#include "services/MainHost.h"

TMainHost* MainForm = nullptr;
