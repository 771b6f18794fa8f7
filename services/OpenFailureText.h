// What the pages tell a user whose printer did not open for lack of permission.
#pragma once

#include "platform/OpenFailure.h"

#include <string>

// One line naming, first, the group whose members may open the device and how to join it, then
// the device; without such a group, the device and whom to ask. Empty when the open did not fail
// for lack of permission.
std::string PermissionDeniedLine(const platform::OpenFailure& failure);
