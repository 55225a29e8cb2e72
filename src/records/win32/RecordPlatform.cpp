#include "records/RecordPlatform.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>

#include <windows.h>
#include <bcrypt.h>
#include <lmcons.h>

#include "common/Texts.h"
#include "common/win32/SystemWords.h"
#include "common/win32/Utf16.h"

namespace
{
// The lock is on one byte far past any real end of the file: Windows locks are mandatory, and
// a lock on the data would make a reader of the file fail while a line is appended.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

// The system's reason in English where Windows has it, else in its own language.
std::string SystemReason(DWORD error)
{
    std::string reason = WindowsSystemWords(error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (reason.empty())
        reason = WindowsSystemWords(error);
    if (reason.empty())
        reason = "error " + std::to_string(error);
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' '))
        reason.pop_back();
    return reason;
}

// What failed in the user's language (it is told in a box and on standard error, never
// recorded), then the system's reason.
RecordWriteResult Failure(const std::string& path, const char* what, DWORD error,
                          std::initializer_list<std::string> arguments = {})
{
    return {false,
            path + ": " + TextIn(TextLanguage::User, what, arguments) + ": " + SystemReason(error)};
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

RecordWriteResult MakeParents(const std::string& path)
{
    for (std::size_t i = 1; i < path.size(); ++i)
    {
        if (!IsSeparator(path[i]) || IsSeparator(path[i - 1]) || path[i - 1] == ':')
            continue;
        const std::string folder = path.substr(0, i);
        if (!CreateDirectoryW(Utf16FromUtf8(folder).c_str(), nullptr))
        {
            const DWORD error = GetLastError();
            // A drive's root or a share's name answers "access denied" rather than "exists".
            if (error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED)
                return Failure(path, N_("cannot make the folder %s"), error, {folder});
        }
    }
    return {true, ""};
}

DWORD LockExclusive(HANDLE file, OVERLAPPED& where, bool& timedOut)
{
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    std::chrono::milliseconds pause{1};
    while (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where))
    {
        const DWORD error = GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING)
            return error;
        if (std::chrono::steady_clock::now() >= deadline)
        {
            timedOut = true;
            return error;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds{50});
    }
    return 0;
}

RecordWriteResult AppendLocked(HANDLE file, const std::string& path, const ComposeLine& compose)
{
    // Under the lock the end stays where it is until this line is in.
    LARGE_INTEGER end{};
    if (!SetFilePointerEx(file, LARGE_INTEGER{}, &end, FILE_END))
        return Failure(path, N_("cannot find the end"), GetLastError());
    DWORD readError = 0;
    const ReadAt read = [file, &readError](std::uint64_t offset, char* room, std::size_t size)
    {
        std::size_t done = 0;
        while (done < size)
        {
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>((offset + done) & 0xFFFFFFFF);
            at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
            DWORD got = 0;
            if (!ReadFile(file, room + done, static_cast<DWORD>(size - done), &got, &at))
            {
                const DWORD error = GetLastError();
                if (error == ERROR_ACCESS_DENIED && done == 0)
                    return TailRead::Refused; // opened for appending only
                readError = error;
                return TailRead::Failed;
            }
            if (got == 0)
            {
                readError = ERROR_HANDLE_EOF;
                return TailRead::Failed;
            }
            done += got;
        }
        return TailRead::Done;
    };
    const std::optional<std::string> data = compose(static_cast<std::uint64_t>(end.QuadPart), read);
    if (!data)
        return Failure(path, N_("cannot find the end"), readError);
    // ReadFile at an offset moved the file pointer; the write goes at the end.
    if (!SetFilePointerEx(file, end, nullptr, FILE_BEGIN))
        return Failure(path, N_("cannot find the end"), GetLastError());
    std::size_t done = 0;
    while (done < data->size())
    {
        DWORD written = 0;
        if (!WriteFile(file, data->data() + done, static_cast<DWORD>(data->size() - done), &written,
                       nullptr) ||
            written == 0)
        {
            const DWORD error = written == 0 ? GetLastError() : ERROR_WRITE_FAULT;
            // No part of a line stays behind.
            SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
            SetEndOfFile(file);
            return Failure(path, N_("cannot write"), error ? error : ERROR_WRITE_FAULT);
        }
        done += written;
    }
    if (!FlushFileBuffers(file))
        return Failure(path, N_("cannot flush to disk"), GetLastError());
    return {true, ""};
}

std::optional<std::string> Environment(const wchar_t* name)
{
    const wchar_t* value = _wgetenv(name);
    if (!value || !*value)
        return std::nullopt;
    return Utf8FromUtf16(value, wcslen(value));
}
} // namespace

RecordWriteResult AppendLineToFile(const std::string& path, const ComposeLine& compose)
{
    const RecordWriteResult folders = MakeParents(path);
    if (!folders.ok)
        return folders;

    // Read too, for the last lines alone (where a torn line ends, the last seq); a file others may
    // only append to is opened for that, its end unchecked, as before.
    const auto open = [&path](DWORD access)
    {
        return CreateFileW(Utf16FromUtf8(path).c_str(), access,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE file = open(GENERIC_READ | GENERIC_WRITE);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        file = open(GENERIC_WRITE);
    if (file == INVALID_HANDLE_VALUE)
        return Failure(path, N_("cannot open"), GetLastError());

    OVERLAPPED where{};
    where.OffsetHigh = kLockOffsetHigh;
    bool timedOut = false;
    RecordWriteResult result;
    if (const DWORD error = LockExclusive(file, where, timedOut); timedOut)
        result = LockTimedOut(path);
    else if (error != 0)
        result = Failure(path, N_("cannot lock"), error);
    else
    {
        result = AppendLocked(file, path, compose);
        UnlockFileEx(file, 0, 1, 0, &where);
    }
    CloseHandle(file);
    return result;
}

std::string DefaultRecordPath()
{
    const std::optional<std::string> local = Environment(L"LOCALAPPDATA");
    if (!local)
        return "";
    return *local + "\\tarvex-programmer\\records.jsonl";
}

std::optional<std::string> RecordHostName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &length) || length == 0)
        return std::nullopt;
    return Utf8FromUtf16(name, length);
}

std::optional<std::string> RecordUserName()
{
    wchar_t name[UNLEN + 1] = {};
    DWORD length = UNLEN + 1;
    if (!GetUserNameW(name, &length) || length <= 1)
        return Environment(L"USERNAME");
    return Utf8FromUtf16(name, length - 1); // the count includes the terminating zero
}

bool RandomBytes(unsigned char* room, std::size_t size)
{
    return BCryptGenRandom(nullptr, room, static_cast<ULONG>(size),
                           BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}
