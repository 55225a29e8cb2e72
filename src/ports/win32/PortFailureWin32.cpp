// Why a port failed on Windows: what the system's error number means. Windows does not say who
// holds a port, and gives a serial port to one program at a time: access denied means held.

#include "ports/PortFailurePlatform.h"

#include <string>

#include <windows.h>

#include "common/win32/SystemWords.h"

namespace port_failure
{
PortFailureKind ClassifyOpenError(int systemError)
{
    switch (static_cast<DWORD>(systemError))
    {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY: return PortFailureKind::Busy;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED: return PortFailureKind::Gone;
    default: return PortFailureKind::OtherOpen;
    }
}

bool WriteErrorMeansGone(int systemError)
{
    // A USB adapter pulled out while its port is open: the driver fails the write with one of
    // these (usbser.sys and FTDI's answer "access denied" or "bad command").
    switch (static_cast<DWORD>(systemError))
    {
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_OPERATION_ABORTED: return true;
    default: return false;
    }
}

void InspectPort(PortFailure&)
{
    // Nothing more to learn: the holder of a port is not shown to other programs.
}

// The serial link keeps the system's words in the user's language; English ones are asked for
// by the error's number, formatted as the link formats its own.
std::string SystemWords(const PortFailure& failure, TextLanguage language)
{
    if (language == TextLanguage::User || failure.systemError == 0)
        return failure.systemMessage; // the user's, or the link's own words, English already
    const std::string number = "error " + std::to_string(failure.systemError);
    const std::string words = WindowsSystemWords(static_cast<DWORD>(failure.systemError),
                                                 MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    // No English text on this Windows: the number alone, rather than the user's language.
    return words.empty() ? number : words + " (" + number + ")";
}
} // namespace port_failure

std::vector<PortHolder> FindOtherHolders(const std::string&)
{
    // A port open here is open to this program alone.
    return {};
}
