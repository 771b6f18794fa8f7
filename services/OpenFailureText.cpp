#include "services/OpenFailureText.h"

std::string PermissionDeniedLine(const platform::OpenFailure& failure)
{
    if (!failure.PermissionDenied()) return std::string();
    // The group and the way into it come first: a status line or memo cut at its right edge
    // still shows them.
    if (failure.groupMayOpen && !failure.group.empty()) {
        return "Group " + failure.group + " is needed: sudo usermod -aG " + failure.group +
               " $USER, then log in again (no permission to open " + failure.path + ").";
    }
    return "No permission to open " + failure.path + ": ask the administrator for access to it.";
}
