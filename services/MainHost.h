// What the pages need of the main window. The main window implements it and sets MainForm while
// it exists; tests may install a host of their own.
#pragma once

#include <string>
#include <vector>

class TMainHost {
public:
    virtual ~TMainHost() = default;
    // Enables or disables the main-menu commands; pages disable them around a printer exchange.
    virtual void EnableMainMenu(bool enable) = 0;
    // Applies the port-state line of a configuration listing to the settings record and the
    // configuration page.
    virtual void ApplyPortState(const std::string& reply) = 0;

    // Used by the firmware-update page: the four status-bar panels, the window's list of local
    // adapters and the adapter the network search binds to (null when the host keeps none).
    virtual void SetStatusTexts(const std::string& /*p0*/, const std::string& /*p1*/, const std::string& /*p2*/,
                                const std::string& /*p3*/) {}
    virtual std::vector<std::string>* LocalAdapterList() { return nullptr; }
    virtual std::string* SelectedAdapterText() { return nullptr; }
};

// The main window of the running program; null while there is none.
extern TMainHost* MainForm;
