// Why a port failed on Linux: errno's meaning, the node's owner, group and mode, the user's
// groups, and the processes whose open files include the node (/proc/<pid>/fd).

#include "ports/PortFailurePlatform.h"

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

#include "ports/PortDetails.h"

namespace
{
const GroupLookup g_systemLookup{};
const GroupLookup* g_lookup = &g_systemLookup;

// Room for the password and group databases' records, as sysconf suggests or more.
std::vector<char> RecordRoom(int which)
{
    const long suggested = ::sysconf(which);
    return std::vector<char>(suggested > 0 ? static_cast<std::size_t>(suggested) + 1024 : 16384);
}

std::string UserNameOf(uid_t uid)
{
    std::vector<char> room = RecordRoom(_SC_GETPW_R_SIZE_MAX);
    passwd record;
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &record, room.data(), room.size(), &found) == 0 && found != nullptr)
        return found->pw_name;
    return std::to_string(uid);
}

std::string GroupNameOf(gid_t gid)
{
    std::vector<char> room = RecordRoom(_SC_GETGR_R_SIZE_MAX);
    group record;
    group* found = nullptr;
    if (::getgrgid_r(gid, &record, room.data(), room.size(), &found) == 0 && found != nullptr)
        return found->gr_name;
    return std::to_string(gid);
}

void InspectPermission(PortFailure& failure)
{
    struct stat node;
    if (::stat(failure.port.c_str(), &node) != 0)
        return;
    failure.owner = UserNameOf(node.st_uid);
    failure.group = GroupNameOf(node.st_gid);
    failure.mode = static_cast<unsigned>(node.st_mode & 07777);
    failure.groupMayWrite = (node.st_mode & S_IRGRP) != 0 && (node.st_mode & S_IWGRP) != 0;
    failure.user = g_lookup->UserName();
    failure.userListedInGroup = g_lookup->GroupListsUser(node.st_gid, failure.user);
    failure.processHasGroup = g_lookup->ProcessHasGroup(node.st_gid);
}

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
        if (pid == self || !HasOpen(dir + "/fd", target))
            continue;
        std::string name;
        std::getline(std::ifstream(dir + "/comm"), name);
        failure.holders.push_back({pid, CleanDeviceText(name, kDescriptionLimit)});
    }
    ::closedir(processes);
}
} // namespace

std::string GroupLookup::UserName() const
{
    return UserNameOf(::geteuid());
}

bool GroupLookup::GroupListsUser(gid_t gid, const std::string& user) const
{
    std::vector<char> room = RecordRoom(_SC_GETPW_R_SIZE_MAX);
    passwd account;
    passwd* foundAccount = nullptr;
    if (::getpwnam_r(user.c_str(), &account, room.data(), room.size(), &foundAccount) == 0 &&
        foundAccount != nullptr && foundAccount->pw_gid == gid)
        return true;

    std::vector<char> groupRoom = RecordRoom(_SC_GETGR_R_SIZE_MAX);
    group record;
    group* found = nullptr;
    if (::getgrgid_r(gid, &record, groupRoom.data(), groupRoom.size(), &found) != 0 ||
        found == nullptr)
        return false;
    for (char** member = found->gr_mem; *member != nullptr; ++member)
    {
        if (user == *member)
            return true;
    }
    return false;
}

bool GroupLookup::ProcessHasGroup(gid_t gid) const
{
    if (::getegid() == gid)
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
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
    g_lookup = lookup != nullptr ? lookup : &g_systemLookup;
}

namespace port_failure
{
PortFailureKind ClassifyOpenError(int systemError)
{
    switch (systemError)
    {
    case EACCES:
    case EPERM:
        return PortFailureKind::PermissionDenied;
    case EBUSY:
    case EAGAIN:
        return PortFailureKind::Busy;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return PortFailureKind::Gone;
    default:
        return PortFailureKind::OtherOpen;
    }
}

void InspectPort(PortFailure& failure)
{
    if (failure.kind == PortFailureKind::PermissionDenied)
        InspectPermission(failure);
    else if (failure.kind == PortFailureKind::Busy)
        FindHolders(failure);
}
} // namespace port_failure
