// What the pages need of the main window. The main window implements it and sets MainForm while
// it exists; tests may install a host of their own.
#pragma once

#include <string>

class TMainHost {
public:
    virtual ~TMainHost() = default;
    // Enables or disables the main-menu commands; pages disable them around a printer exchange.
    virtual void EnableMainMenu(bool enable) = 0;
    // Applies the port-state line of a configuration listing to the settings record and the
    // configuration page.
    virtual void ApplyPortState(const std::string& reply) = 0;
};

// The main window of the running program; null while there is none.
extern TMainHost* MainForm;
