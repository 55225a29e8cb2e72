#include "records/RecordPlatform.h"

#include "common/ErrnoWords.h"
#include "common/Texts.h"
#include "common/posix/DatabaseRecord.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{
// What failed in the user's language (it is told in a box and on standard error, never
// recorded), then the system's reason.
RecordWriteResult Failure(const std::string& path, const char* what, int error,
                          std::initializer_list<std::string> arguments = {})
{
    return {false, path + ": " + TextIn(TextLanguage::User, what, arguments) + ": " +
                       ErrnoWords(error, TextLanguage::English)};
}

// Makes every missing folder above path, private to the user as XDG asks of state folders;
// folders that exist keep their modes, so a shared station folder stays shared.
RecordWriteResult MakeParents(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
    {
        const std::string folder = path.substr(0, slash);
        if (folder.empty() || folder.back() == '/')
            continue;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return Failure(path, N_("cannot make the folder %s"), errno, {folder});
    }
    return {true, ""};
}

// Waits, within kLockPatience, for the lock that keeps other writers' lines from mixing.
// 0, the error, or kLockTimedOut.
constexpr int kLockTimedOut = -1;
int LockExclusive(int fd)
{
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    std::chrono::milliseconds pause{1};
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return errno;
        if (std::chrono::steady_clock::now() >= deadline)
            return kLockTimedOut;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds{50});
    }
    return 0;
}

// Writes it all, continuing after a short write (with O_APPEND under the lock still
// contiguous). 0 or the error.
int WriteAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size())
    {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

RecordWriteResult AppendLocked(int fd, const std::string& path, const ComposeLine& compose)
{
    struct stat before
    {
    };
    const bool sized = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
    int readError = 0;
    const ReadAt read = [fd, &readError](std::uint64_t offset, char* room, std::size_t size)
    {
        std::size_t done = 0;
        while (done < size)
        {
            const ssize_t n = ::pread(fd, room + done, size - done,
                                      static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EBADF && done == 0)
                return TailRead::Refused; // opened for appending only
            if (n <= 0)
            {
                readError = n < 0 ? errno : EIO;
                return TailRead::Failed;
            }
            done += static_cast<std::size_t>(n);
        }
        return TailRead::Done;
    };
    const std::optional<std::string> line = compose(
        sized ? static_cast<std::uint64_t>(before.st_size) : 0, read);
    if (!line)
        return Failure(path, N_("cannot find the end"), readError);
    if (const int error = WriteAll(fd, *line))
    {
        // Under the lock nobody else appended: cutting back to the old end leaves no part line.
        if (sized)
        {
            [[maybe_unused]] const int ignored = ::ftruncate(fd, before.st_size);
        }
        return Failure(path, N_("cannot write"), error);
    }
    if (::fsync(fd) != 0)
        return Failure(path, N_("cannot flush to disk"), errno);
    return {true, ""};
}

std::optional<std::string> PasswordEntryName(bool home)
{
    std::optional<std::string> text;
    ReadDatabaseRecord(_SC_GETPW_R_SIZE_MAX,
                       [&](char* room, std::size_t size)
                       {
                           passwd entry{};
                           passwd* found = nullptr;
                           const int result = ::getpwuid_r(::geteuid(), &entry, room, size, &found);
                           const char* value = found != nullptr
                                                   ? (home ? found->pw_dir : found->pw_name)
                                                   : nullptr;
                           if (result == 0 && value != nullptr && *value != '\0')
                               text = value;
                           return result;
                       });
    return text;
}

std::optional<std::string> Environment(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}
} // namespace

RecordWriteResult AppendLineToFile(const std::string& path, const ComposeLine& compose)
{
    RecordWriteResult folders = MakeParents(path);
    if (!folders.ok)
        return folders;

    // 0666 before the umask: a station's shared folder lets each user append. Read too, for the
    // last lines alone (where a torn line ends, the last seq).
    constexpr int kFlags = O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY;
    int fd = ::open(path.c_str(), O_RDWR | kFlags, 0666);
    // A file others may only append to: its end goes unchecked, as before.
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.c_str(), O_WRONLY | kFlags, 0666);
    if (fd < 0)
        return Failure(path, N_("cannot open"), errno);
    RecordWriteResult result;
    if (const int error = LockExclusive(fd); error == kLockTimedOut)
        result = LockTimedOut(path);
    else if (error != 0)
        result = Failure(path, N_("cannot lock"), error);
    else
    {
        result = AppendLocked(fd, path, compose);
        ::flock(fd, LOCK_UN);
    }
    if (::close(fd) != 0 && result.ok)
        result = Failure(path, N_("cannot close"), errno);
    return result;
}

std::string DefaultRecordPath()
{
    const std::optional<std::string> state = Environment("XDG_STATE_HOME");
    std::string folder;
    if (state && (*state)[0] == '/')
        folder = *state;
    else
    {
        std::optional<std::string> home = Environment("HOME");
        if (!home)
            home = PasswordEntryName(true);
        if (!home)
            return "";
        folder = *home + "/.local/state";
    }
    return folder + "/tarvex-programmer/records.jsonl";
}

std::optional<std::string> RecordHostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return std::nullopt;
    return std::string(name);
}

std::optional<std::string> RecordUserName()
{
    if (std::optional<std::string> name = PasswordEntryName(false))
        return name;
    return Environment("USER");
}

bool RandomBytes(unsigned char* room, std::size_t size)
{
    std::size_t done = 0;
    while (done < size)
    {
        const ssize_t n = ::getrandom(room + done, size - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    if (done == size)
        return true;
    // A kernel before getrandom (3.17): the same source through its device.
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    done = 0;
    while (done < size)
    {
        const ssize_t n = ::read(fd, room + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done == size;
}
