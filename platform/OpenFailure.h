// Why a device file did not open: the error, the device and who may open it, so that a user who
// lacks the permission can be told which group grants it.
#pragma once

#include <functional>
#include <string>

namespace platform {

struct OpenFailure {
    int error = 0;               // errno of the failed open; 0 when the last open did not fail at a device
    std::string path;            // the device file, as it was opened
    std::string group;           // the group owning the device ("" when unknown)
    bool groupMayOpen = false;   // the device's group may read and write it
    bool PermissionDenied() const;
};

// Fills the record for a failed open of path with errno error, looking up the device's group.
OpenFailure DescribeOpenFailure(const std::string& path, int error);

// Makes device opens fail without trying them, as they fail for a user who lacks the permission
// (tests run as root, which no file permission stops): the hook gives the errno to fail an open
// of that path with, or 0 to open it as usual. An empty hook removes it.
void SetDeviceOpenFault(std::function<int(const std::string& path)> fault);
// The errno the hook gives for the path; 0 without a hook.
int DeviceOpenFault(const std::string& path);

}  // namespace platform
