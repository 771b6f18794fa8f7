// What the pages tell a user whose printer did not open for lack of permission.
#pragma once

#include "platform/OpenFailure.h"

#include <string>

// One line naming the device and the group whose members may open it; empty when the open did
// not fail for lack of permission.
std::string PermissionDeniedLine(const platform::OpenFailure& failure);
