// Why a port failed on Windows: what the system's error number means. Windows does not say who
// holds a port, and gives a serial port to one program at a time: access denied means held.

#include "ports/PortFailurePlatform.h"

#include <windows.h>

namespace port_failure
{
PortFailureKind ClassifyOpenError(int systemError)
{
    switch (static_cast<DWORD>(systemError))
    {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return PortFailureKind::Busy;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
        return PortFailureKind::Gone;
    default:
        return PortFailureKind::OtherOpen;
    }
}

void InspectPort(PortFailure&)
{
    // Nothing more to learn: the holder of a port is not shown to other programs.
}
} // namespace port_failure

std::vector<PortHolder> FindOtherHolders(const std::string&)
{
    // A port open here is open to this program alone.
    return {};
}
