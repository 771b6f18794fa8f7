/*
 * Decides whether this computer is a factory PC by matching the local adapters' hardware addresses
 * against a list file. ReadFactoryPcList fills the list, which IsFactoryPc leaves to its caller,
 * and ParseFactoryPcList turns the file's bytes into lines.
 */
#include "shell/FactoryPc.h"

#include "shell/Adapters.h"
#include "shell/Cfunc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void ReadFactoryPcList(std::vector<std::string>& list, const std::string& folder)
{
    list.clear();
    const std::string path = folder.empty() ? std::string(kFactoryPcListFile)
                                            : (folder.back() == '/' ? folder : folder + "/") + kFactoryPcListFile;
    // O_NONBLOCK keeps the open from waiting on a named pipe; fstat then turns away anything but a
    // regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    std::string bytes;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<unsigned long long>(st.st_size) <= kFactoryPcFileMax) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, &bytes[got], bytes.size() - got);
            // On a read error or an early end, the bytes read so far are kept.
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
    }
    ::close(fd);
    ParseFactoryPcList(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), list);
}

int IsFactoryPc(std::vector<std::string>& factoryPcList, const std::string& folder)
{
    std::vector<std::string> local;
    ListLocalHardwareAddresses(local);
    ReadFactoryPcList(factoryPcList, folder);
    for (const auto& address : local) {
        const std::string mine = TrimAnsi(address);
        // Blank addresses are skipped so that they never match a blank line in the list.
        if (mine.empty()) continue;
        for (const auto& line : factoryPcList) {
            if (TrimAnsi(line) == mine) return 1;
        }
    }
    return 0;
}
