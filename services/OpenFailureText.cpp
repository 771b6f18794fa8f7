#include "services/OpenFailureText.h"

std::string PermissionDeniedLine(const platform::OpenFailure& failure)
{
    if (!failure.PermissionDenied()) return std::string();
    const std::string head = "No permission to open " + failure.path;
    if (failure.groupMayOpen && !failure.group.empty()) {
        return head + ": members of group \"" + failure.group + "\" may use it. Add your user to that group (sudo " +
               "usermod -aG " + failure.group + " $USER) and log in again.";
    }
    return head + ": ask the administrator for access to it.";
}
