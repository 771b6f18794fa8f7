/*
 * Supplies the local adapter list from a replaceable source. SystemAdapterSource reads the
 * platform's adapters, and CurrentAdapterSource uses it unless SetAdapterSource has stored another
 * source in g_source. LoadLocalAdapters and ListLocalHardwareAddresses read through that source.
 * SelectAdapter passes the chosen entry on to the link state.
 */
#include "services/Adapters.h"

#include "link/LinkState.h"
#include "platform/Adapters.h"

#include <atomic>

namespace {

class SystemAdapterSource : public TAdapterSource {
public:
    std::vector<LocalAdapter> Adapters() override
    {
        std::vector<LocalAdapter> out;
        try {
            // Any exception from the platform listing, even partway through, gives an empty list
            // rather than a partial one.
            for (const auto& a : platform::ListNetworkAdapters()) out.push_back({a.ipv4, a.hardwareAddress});
        } catch (...) {
            out.clear();
        }
        return out;
    }
};

// Holds a source that is not owned; null means the system source.
std::atomic<TAdapterSource*> g_source{nullptr};

}  // namespace

TAdapterSource& CurrentAdapterSource()
{
    static SystemAdapterSource system;
    TAdapterSource* s = g_source.load();
    return s ? *s : system;
}

void SetAdapterSource(TAdapterSource* source) { g_source.store(source); }

void LoadLocalAdapters(std::vector<std::string>& localAdapters)
{
    localAdapters.clear();
    // The default entry always comes first, so an empty source still gives the one-entry list
    // {"Default Adapter"}.
    localAdapters.push_back(kDefaultAdapter);
    for (const auto& a : CurrentAdapterSource().Adapters()) localAdapters.push_back(a.ipAddress);
}

void ListLocalHardwareAddresses(std::vector<std::string>& addresses)
{
    addresses.clear();
    for (const auto& a : CurrentAdapterSource().Adapters()) {
        if (!a.hardwareAddress.empty()) addresses.push_back(a.hardwareAddress);
    }
}

void SelectAdapter(std::string* selectedAdapter, const std::string& adapter)
{
    if (selectedAdapter) *selectedAdapter = adapter;
    SetSelectedAdapter(adapter);
}
