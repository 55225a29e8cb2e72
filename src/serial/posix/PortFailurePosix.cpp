// Why a port failed on Linux: errno's meaning, the node's owner, group and mode, the user's
// groups, and the processes whose open files include the node (/proc/<pid>/fd).

#include "serial/PortFailurePlatform.h"

#include "GroupLookup.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "serial/PortDetails.h"

namespace
{
const GroupLookup g_systemLookup{};
// InspectPermission asks about the user and the groups through this pointer, so SetGroupLookup can
// put other answers in place; the names of the node's owner and group still come straight from the
// system databases. It is never null.
const GroupLookup* g_lookup = &g_systemLookup;

// The databases' records are read into room that doubles until the record fits: the size that
// sysconf suggests (1 KiB on glibc) is far too small for a group of a hundred members or more,
// and a record that does not fit reads as no record at all. Bounded against a database that
// keeps answering ERANGE.
const std::size_t kRecordRoomLimit = std::size_t{1} << 24;

// Calls read(room, size) with ever more room while it answers ERANGE; what it answered last.
template <typename Read> int ReadRecord(int sizeName, const Read& read)
{
    // sysconf answers -1 when it has no suggestion, and the room then starts at 4096 bytes.
    const long suggested = ::sysconf(sizeName);
    std::vector<char> room(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
    for (;;)
    {
        const int result = read(room.data(), room.size());
        // The limit is tested after the read, so the largest room gets its try too: from 4096
        // bytes, twelve doublings reach 16777216, and the answer there stands even if it is
        // ERANGE.
        if (result != ERANGE || room.size() >= kRecordRoomLimit)
            return result;
        room.resize(room.size() * 2);
    }
}

// Starts from the number as text, so an id without an account, or a failed lookup, still yields
// something to show, such as "1001". The name is copied inside the callback because pw_name points
// into the room, which is gone once ReadRecord returns.
std::string UserNameOf(uid_t uid)
{
    std::string name = std::to_string(uid);
    ReadRecord(_SC_GETPW_R_SIZE_MAX,
               [&](char* room, std::size_t size)
               {
                   passwd record;
                   passwd* found = nullptr;
                   const int result = ::getpwuid_r(uid, &record, room, size, &found);
                   if (result == 0 && found != nullptr)
                       name = found->pw_name;
                   return result;
               });
    return name;
}

std::string GroupNameOf(gid_t gid)
{
    std::string name = std::to_string(gid);
    ReadRecord(_SC_GETGR_R_SIZE_MAX,
               [&](char* room, std::size_t size)
               {
                   group record;
                   group* found = nullptr;
                   const int result = ::getgrgid_r(gid, &record, room, size, &found);
                   if (result == 0 && found != nullptr)
                       name = found->gr_name;
                   return result;
               });
    return name;
}

// When stat fails, the record keeps the values it came with. A symbolic link is followed, so the
// facts are those of the node itself.
void InspectPermission(PortFailure& failure)
{
    struct stat node;
    if (::stat(failure.port.c_str(), &node) != 0)
        return;
    failure.owner = UserNameOf(node.st_uid);
    failure.group = GroupNameOf(node.st_gid);
    // Drops the file type and keeps the permission bits with set-id and sticky: 020660, a
    // character device, becomes 0660.
    failure.mode = static_cast<unsigned>(node.st_mode & 07777);
    // Both bits count because OpenPort asks for O_RDWR: mode 0660 gives true, 0620 gives false.
    failure.groupMayWrite = (node.st_mode & S_IRGRP) != 0 && (node.st_mode & S_IWGRP) != 0;
    failure.user = g_lookup->UserName();
    failure.userListedInGroup = g_lookup->GroupListsUser(node.st_gid, failure.user);
    // Asked apart from the group database because a process keeps the groups it was started with:
    // a user added to the group since login is listed there while this process still lacks it.
    failure.processHasGroup = g_lookup->ProcessHasGroup(node.st_gid);
}

// Picks the process directories out of /proc, where names such as "meminfo" stand beside the pids.
bool IsNumber(const char* text)
{
    if (*text == '\0')
        return false;
    for (; *text != '\0'; ++text)
    {
        if (*text < '0' || *text > '9')
            return false;
    }
    return true;
}

bool HasOpen(const std::string& fdDir, const std::string& target)
{
    DIR* fds = ::opendir(fdDir.c_str());
    if (fds == nullptr)
        return false; // another user's process: the system does not show it
    bool found = false;
    while (const dirent* fd = ::readdir(fds))
    {
        char link[PATH_MAX];
        const ssize_t length = ::readlinkat(::dirfd(fds), fd->d_name, link, sizeof link);
        // readlinkat writes no terminating null, so the length bounds the comparison, and a result
        // that fills the buffer may be cut short and is passed over. The whole path must match:
        // "/dev/ttyUSB1" does not match "/dev/ttyUSB10". The entries "." and ".." are not links
        // and give -1.
        if (length > 0 && static_cast<std::size_t>(length) < sizeof link &&
            target.compare(0, std::string::npos, link, static_cast<std::size_t>(length)) == 0)
        {
            found = true;
            break;
        }
    }
    ::closedir(fds);
    return found;
}

// Every other process that has the node open, with its name.
void FindHolders(PortFailure& failure)
{
    char resolved[PATH_MAX];
    // The links in /proc show resolved paths, so a port named through a symbolic link has to be
    // resolved before it can match.
    if (::realpath(failure.port.c_str(), resolved) == nullptr)
        return;
    const std::string target = resolved;
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr)
        return;
    const long self = static_cast<long>(::getpid());
    while (const dirent* process = ::readdir(processes))
    {
        if (!IsNumber(process->d_name))
            continue;
        const long pid = std::strtol(process->d_name, nullptr, 10);
        const std::string dir = std::string("/proc/") + process->d_name;
        // A process that ended since the listing has no fd directory left, so HasOpen answers
        // false and it is skipped.
        if (pid == self || !HasOpen(dir + "/fd", target))
            continue;
        std::string name;
        // If comm cannot be read, the name stays empty and the holder is still recorded by its
        // pid.
        std::getline(std::ifstream(dir + "/comm"), name);
        failure.holders.push_back({pid, CleanDeviceText(name, kDescriptionLimit)});
    }
    ::closedir(processes);
}
} // namespace

std::string GroupLookup::UserName() const
{
    // The effective user, since opening a file is checked against the effective ids and not the
    // real ones.
    return UserNameOf(::geteuid());
}

// Looks in two places, because a user's primary group stands in the account record and the group's
// member list usually leaves that user out.
bool GroupLookup::GroupListsUser(gid_t gid, const std::string& user) const
{
    bool listed = false;
    ReadRecord(_SC_GETPW_R_SIZE_MAX,
               [&](char* room, std::size_t size)
               {
                   passwd account;
                   passwd* found = nullptr;
                   const int result = ::getpwnam_r(user.c_str(), &account, room, size, &found);
                   // Set anew on each try, so an attempt that ended in ERANGE leaves false behind.
                   listed = result == 0 && found != nullptr && found->pw_gid == gid;
                   return result;
               });
    if (listed)
        return true;

    ReadRecord(_SC_GETGR_R_SIZE_MAX,
               [&](char* room, std::size_t size)
               {
                   group record;
                   group* found = nullptr;
                   const int result = ::getgrgid_r(gid, &record, room, size, &found);
                   // The member list is walked once the record has fitted; on ERANGE the result
                   // goes back to ReadRecord, which tries again with more room.
                   if (result != 0 || found == nullptr)
                       return result;
                   for (char** member = found->gr_mem; *member != nullptr && !listed; ++member)
                       listed = user == *member;
                   return result;
               });
    return listed;
}

bool GroupLookup::ProcessHasGroup(gid_t gid) const
{
    // Checked by itself because POSIX leaves open whether getgroups includes the effective group.
    if (::getegid() == gid)
        return true;
    // With a size of 0, getgroups reports the number of groups and writes nothing.
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // A failure gives -1, the loop then does not run, and the answer is false.
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
    {
        if (groups[static_cast<std::size_t>(i)] == gid)
            return true;
    }
    return false;
}

void SetGroupLookup(const GroupLookup* lookup)
{
    // Null brings back the system's own lookup. The pointer alone is kept, so the caller's object
    // must live until it is replaced.
    g_lookup = lookup != nullptr ? lookup : &g_systemLookup;
}

namespace port_failure
{
// The kind chosen here decides what InspectPort looks into. OpenPort reports a lock held by
// another program as EBUSY, so that case arrives as Busy too.
PortFailureKind ClassifyOpenError(int systemError)
{
    switch (systemError)
    {
    case EACCES:
    case EPERM: return PortFailureKind::PermissionDenied;
    case EBUSY:
    case EAGAIN: return PortFailureKind::Busy;
    case ENOENT:
    case ENODEV:
    case ENXIO: return PortFailureKind::Gone;
    default: return PortFailureKind::OtherOpen;
    }
}

// Needs failure.kind and failure.port set beforehand. Kinds other than these two leave the record
// as it is.
void InspectPort(PortFailure& failure)
{
    if (failure.kind == PortFailureKind::PermissionDenied)
        InspectPermission(failure);
    else if (failure.kind == PortFailureKind::Busy)
        FindHolders(failure);
}
} // namespace port_failure
