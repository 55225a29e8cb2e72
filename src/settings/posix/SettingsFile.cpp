#include "settings/SettingsStore.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/mstream.h>
#include <wx/stdpaths.h>

#include "common/Diagnostic.h"
#include "settings/SettingsNames.h"

namespace
{
SettingsLockCall g_lockCall = ::flock;

// The toolkit's parser asserts on a line with an empty key ("=value"), which a damaged file may
// hold, and then reads on past it as it should; while it parses, its asserts stay off.
class AssertsOff
{
public:
    AssertsOff() : m_previous(wxSetAssertHandler(nullptr)) {}
    ~AssertsOff() { wxSetAssertHandler(m_previous); }
    AssertsOff(const AssertsOff&) = delete;
    AssertsOff& operator=(const AssertsOff&) = delete;

private:
    wxAssertHandler_t m_previous;
};

std::unique_ptr<wxFileConfig> OpenStore(const char* application)
{
    const AssertsOff quiet;
    return std::make_unique<wxFileConfig>(application, wxEmptyString, wxEmptyString, wxEmptyString,
                                          wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
}

// Settings never show a box; why a save failed goes to standard error.
void ReportNotSaved(const std::string& path, const std::string& reason)
{
    WriteDiagnostic(path, "settings not saved: " + reason);
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// The file that a save replaces: the settings file itself, or where its symbolic links lead,
// so that a link into the user's own files stays a link and its target is updated. False, with
// the reason, when a link leads nowhere or in a circle: then nothing is written.
bool ResolveTarget(const std::string& path, std::string& target, std::string& reason)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
    {
        if (errno != ENOENT)
        {
            reason = std::strerror(errno);
            return false;
        }
        target = path; // a first save
        return true;
    }
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
    {
        reason = std::string(S_ISLNK(info.st_mode) ? "cannot follow the link: " : "") +
                 std::strerror(errno);
        return false;
    }
    target = resolved;
    std::free(resolved);
    return true;
}

// Opens the temporary file beside the target, created by this save (so a new settings file
// gets the mode the user's umask gives) and locked against a second instance saving at the
// same moment. A leftover of a save that crashed before its rename is removed first, so such
// files never pile up. -1 with errno set when it cannot be had. Where the file system has no
// locks (ENOLCK on some network homes) the save goes on unlocked, with the reason in
// lockFailure: a home without locks must still keep its settings.
int OpenTemporary(const std::string& temp, std::string& lockFailure)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0666);
        if (fd < 0 && errno != EEXIST)
            return -1;
        const bool created = fd >= 0;
        const int held = created ? fd : ::open(temp.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (held < 0)
        {
            if (errno == ENOENT)
                continue; // the other save has just renamed it
            return -1;
        }
        if (g_lockCall(held, LOCK_EX | LOCK_NB) != 0)
        {
            if (errno == EWOULDBLOCK)
            {
                // Another instance is saving: its rename comes within moments.
                ::close(held);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            lockFailure = std::strerror(errno);
        }
        // Locked (or unlockable); but the name may have moved on to another file meanwhile.
        struct stat opened, named;
        const bool same = ::fstat(held, &opened) == 0 && ::lstat(temp.c_str(), &named) == 0 &&
                          opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
        if (same && created)
            return held;
        if (same)
            ::unlink(temp.c_str()); // left by a save that never finished
        ::close(held);
    }
    errno = EBUSY;
    return -1;
}

// Replaces the file atomically: a crash leaves either the old file or the new one, never a
// mix. The old file's permission bits and, where allowed, its owner carry over.
bool ReplaceFileAtomically(const std::string& path, const char* data, size_t size,
                           std::string& reason)
{
    const std::string dir = wxFileName(wxString::FromUTF8(path)).GetPath().utf8_string();
    const std::string temp = path + ".tmp";
    std::string lockFailure;
    const int fd = OpenTemporary(temp, lockFailure);
    if (fd < 0)
    {
        reason = std::strerror(errno);
        return false;
    }

    bool done = WriteAll(fd, data, size);
    struct stat old;
    if (done && ::stat(path.c_str(), &old) == 0)
    {
        done = ::fchmod(fd, old.st_mode & 07777) == 0;
        // Only root may give a file away; for anyone else the owner is already right.
        if (done && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()))
            static_cast<void>(::fchown(fd, old.st_uid, old.st_gid));
    }
    done = done && ::fsync(fd) == 0 && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!done)
    {
        reason = std::strerror(errno);
        ::unlink(temp.c_str());
    }
    // Closing releases the lock, after the rename.
    ::close(fd);
    if (!done)
        return false;

    // The rename itself must reach the disk too.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0)
    {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    if (!lockFailure.empty())
        WriteDiagnostic(path, "settings saved without a lock: " + lockFailure);
    return true;
}
} // namespace

void SetUpSettingsStore()
{
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
}

wxString SettingsFilePath(const char* application)
{
    return wxFileConfig::GetLocalFileName(application);
}

SettingsLockCall SetSettingsLockCall(SettingsLockCall call)
{
    const SettingsLockCall previous = g_lockCall;
    g_lockCall = call;
    return previous;
}

SettingsStore::SettingsStore() : SettingsStore(kSettingsApplicationName, kSettingsGroup) {}

SettingsStore::SettingsStore(const char* application, const char* group)
    : m_store(OpenStore(application)), m_application(application)
{
    // Commit() writes the file itself; the toolkit's own flush would unlink it first.
    static_cast<wxFileConfig&>(*m_store).DisableAutoSave();
    // A stored "$HOME" is text like any other, not the home folder.
    m_store->SetExpandEnvVars(false);
    m_store->SetPath(group);
}

SettingsStore::~SettingsStore() = default;

// The file store makes nothing when it reads.
StoredChoices ReadStoredChoicesOnly()
{
    SettingsStore settings;
    return ReadStoredChoices(settings.Store());
}

void SettingsStore::Commit()
{
    wxMemoryOutputStream contents;
    if (!static_cast<wxFileConfig&>(*m_store).Save(contents))
        return;
    const std::string path = SettingsFilePath(m_application).utf8_string();
    wxFileName::Mkdir(wxFileName(wxString::FromUTF8(path)).GetPath(), wxS_DIR_DEFAULT,
                      wxPATH_MKDIR_FULL);
    std::string target;
    std::string reason;
    if (!ResolveTarget(path, target, reason))
    {
        ReportNotSaved(path, reason);
        return;
    }
    const auto* buffer = contents.GetOutputStreamBuffer();
    if (!ReplaceFileAtomically(target, static_cast<const char*>(buffer->GetBufferStart()),
                               contents.GetLength(), reason))
        ReportNotSaved(target, reason);
}
