/*
 * Decides whether this PC is one of the maker's factory PCs. ReadFactoryPcList builds the list
 * file's path and hands its bytes to ParseFactoryPcList. IsFactoryPc then compares each local
 * hardware address with each line of that list.
 */
#include "services/FactoryPc.h"

#include "services/Adapters.h"
#include "services/Cfunc.h"
#include "platform/RegularFile.h"

void ReadFactoryPcList(std::vector<std::string>& list, const std::string& folder)
{
    list.clear();
    // A folder without a trailing slash gets one, so "cfg" gives "cfg/MacList_compress.bin".
    const std::string path = folder.empty() ? std::string(kFactoryPcListFile)
                                            : (folder.back() == '/' ? folder : folder + "/") + kFactoryPcListFile;
    std::string bytes;
    platform::ReadRegularFile(path, kFactoryPcFileMax, bytes);
    ParseFactoryPcList(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), list);
}

int IsFactoryPc(std::vector<std::string>& factoryPcList, const std::string& folder)
{
    std::vector<std::string> local;
    ListLocalHardwareAddresses(local);
    ReadFactoryPcList(factoryPcList, folder);
    for (const auto& address : local) {
        const std::string mine = TrimAnsi(address);
        // An empty address could equal an empty list line, so it is skipped.
        if (mine.empty()) continue;
        for (const auto& line : factoryPcList) {
            if (TrimAnsi(line) == mine) return 1;
        }
    }
    return 0;
}
