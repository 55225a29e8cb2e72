#pragma once

// What the Linux port code reads the same way everywhere: where device nodes live, and where a
// symbolic link points.

#include "common/posix/ReadLink.h"

constexpr const char* kDevicePrefix = "/dev/";
