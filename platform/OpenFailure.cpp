/*
 * Builds the record that explains a failed device open, and keeps a process-wide hook that makes
 * device opens fail with a chosen errno. The hook is swapped and read under one mutex.
 * DescribeOpenFailure only stats the device and looks up its group.
 */
#include "platform/OpenFailure.h"

#include <cerrno>
#include <grp.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::mutex g_faultLock;
std::function<int(const std::string&)> g_fault;

std::string GroupName(gid_t gid)
{
    std::vector<char> buffer(4096);
    group entry{};
    group* found = nullptr;
    // getgrgid_r gives ERANGE while the buffer is too small; the buffer doubles from 4 KiB until
    // the entry fits or it reaches 1 MiB, and an unknown group yields an empty name.
    while (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < 1024 * 1024)
        buffer.resize(buffer.size() * 2);
    return found && found->gr_name ? std::string(found->gr_name) : std::string();
}

}  // namespace

bool OpenFailure::PermissionDenied() const { return error == EACCES || error == EPERM; }

OpenFailure DescribeOpenFailure(const std::string& path, int error)
{
    OpenFailure f;
    f.error = error;
    f.path = path;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        f.group = GroupName(st.st_gid);
        // Both group bits must be set: mode 0640 gives false, 0660 gives true.
        f.groupMayOpen = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    }
    return f;
}

void SetDeviceOpenFault(std::function<int(const std::string& path)> fault)
{
    std::lock_guard<std::mutex> lock(g_faultLock);
    g_fault = std::move(fault);
}

int DeviceOpenFault(const std::string& path)
{
    std::function<int(const std::string&)> fault;
    {
        std::lock_guard<std::mutex> lock(g_faultLock);
        // The hook is copied under the lock and called after it is released, so a hook that itself
        // calls SetDeviceOpenFault cannot deadlock on the non-recursive mutex.
        fault = g_fault;
    }
    return fault ? fault(path) : 0;
}

}  // namespace platform
