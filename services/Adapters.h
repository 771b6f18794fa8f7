// The PC's local network adapters as the shell uses them: the list offered for the network
// search ("Default Adapter" and one address per adapter), the adapter the search binds to, and
// the hardware addresses the factory-PC check compares.
#pragma once

#include <string>
#include <vector>

constexpr const char* kDefaultAdapter = "Default Adapter";

struct LocalAdapter {
    std::string ipAddress;         // first IPv4 address ("0.0.0.0" when the adapter has none)
    std::string hardwareAddress;   // "00-1A-2B-3C-4D-5E"; empty when it has none
};

// Where the adapters come from; tests install their own.
class TAdapterSource {
public:
    virtual ~TAdapterSource() = default;
    // The adapters in the system's order, loopback adapters left out.
    virtual std::vector<LocalAdapter> Adapters() = 0;
};

// The source in use: the one set with SetAdapterSource, else the system's.
TAdapterSource& CurrentAdapterSource();
// Installs a source (not owned); null goes back to the system's.
void SetAdapterSource(TAdapterSource* source);

// Refills the list: "Default Adapter", then each adapter's address in order.
void LoadLocalAdapters(std::vector<std::string>& localAdapters);

// The adapters' hardware addresses, in order; adapters without one are left out.
void ListLocalHardwareAddresses(std::vector<std::string>& addresses);

// Makes adapter the one the network search binds to: stores it in selectedAdapter (when given,
// the main window's member) and in the printer link.
void SelectAdapter(std::string* selectedAdapter, const std::string& adapter);
