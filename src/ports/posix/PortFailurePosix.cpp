// Why a port failed on Linux: errno's meaning, the node's owner, group and mode, the user's
// groups, and the processes whose open files are the port's device (/proc/<pid>/fd).

#include "ports/PortFailurePlatform.h"

#include "GroupLookup.h"
#include "ports/posix/ProcessTable.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

#include "common/ErrnoWords.h"
#include "common/posix/DatabaseRecord.h"
#include "ports/PortDetails.h"

namespace
{
const GroupLookup g_systemLookup{};
const GroupLookup* g_lookup = &g_systemLookup;
std::string g_processTable = kSystemProcessTable;

// The name the kernel gives ModemManager's process.
const char* const kModemManagerName = "ModemManager";

std::string UserNameOf(uid_t uid)
{
    std::string name = std::to_string(uid);
    ReadDatabaseRecord(_SC_GETPW_R_SIZE_MAX,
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
    ReadDatabaseRecord(_SC_GETGR_R_SIZE_MAX,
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

// Whether two nodes lead to the same open thing: a character device by its device number,
// whichever node (a link, a bind mount, a second node made for it) was opened; anything else by
// the file itself.
bool SameDevice(const struct stat& a, const struct stat& b)
{
    if (S_ISCHR(a.st_mode) || S_ISCHR(b.st_mode))
        return S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string ProcessName(const std::string& processDir)
{
    std::string name;
    std::getline(std::ifstream(processDir + "/comm"), name);
    return name;
}

// Calls visit(pid, dir) for every process in the table but this one.
template <typename Visit> void ForEachOtherProcess(const Visit& visit)
{
    DIR* processes = ::opendir(g_processTable.c_str());
    if (processes == nullptr)
        return;
    const long self = static_cast<long>(::getpid());
    while (const dirent* process = ::readdir(processes))
    {
        if (!IsNumber(process->d_name))
            continue;
        const long pid = std::strtol(process->d_name, nullptr, 10);
        if (pid != self)
            visit(pid, g_processTable + "/" + process->d_name);
    }
    ::closedir(processes);
}

// Several units at once each ask right after their settle, at about the same moment, and a walk
// of the process table costs milliseconds: one walk answers every port asked for before it began.
// A port asked for during a walk waits for the next one, so that no answer is older than its
// question.
struct HolderQuestion
{
    struct stat port
    {
    };
    std::vector<PortHolder> holders;
    bool answered = false;
};

std::mutex g_walkLock;
std::condition_variable g_walkEnded;
bool g_walking = false;
std::vector<HolderQuestion*> g_questions;

void AnswerAll(const std::vector<HolderQuestion*>& questions)
{
    ForEachOtherProcess(
        [&](long pid, const std::string& dir)
        {
            DIR* fds = ::opendir((dir + "/fd").c_str());
            if (fds == nullptr)
                return; // another user's process: the system does not show it
            std::vector<bool> holds(questions.size(), false);
            while (const dirent* fd = ::readdir(fds))
            {
                // stat follows the descriptor's link to what is open, not to the path it names.
                struct stat open;
                if (!IsNumber(fd->d_name) || ::fstatat(::dirfd(fds), fd->d_name, &open, 0) != 0)
                    continue;
                for (std::size_t i = 0; i < questions.size(); ++i)
                    holds[i] = holds[i] || SameDevice(open, questions[i]->port);
            }
            ::closedir(fds);
            std::string name;
            bool named = false;
            for (std::size_t i = 0; i < questions.size(); ++i)
            {
                if (!holds[i])
                    continue;
                if (!named)
                {
                    name = CleanDeviceText(ProcessName(dir), kDescriptionLimit);
                    named = true;
                }
                questions[i]->holders.push_back({pid, name});
            }
        });
}

std::vector<PortHolder> HoldersOf(const std::string& path)
{
    HolderQuestion question;
    if (::stat(path.c_str(), &question.port) != 0)
        return {};
    std::unique_lock<std::mutex> lock(g_walkLock);
    g_questions.push_back(&question);
    while (!question.answered)
    {
        if (g_walking)
        {
            g_walkEnded.wait(lock);
            continue;
        }
        // Whatever ends the walk, the ports it took are answered and the next may begin.
        struct WalkEnd
        {
            explicit WalkEnd(std::unique_lock<std::mutex>& held) : lock(held) {}
            WalkEnd(const WalkEnd&) = delete;
            WalkEnd& operator=(const WalkEnd&) = delete;
            ~WalkEnd()
            {
                lock.lock();
                for (HolderQuestion* asked : questions)
                    asked->answered = true;
                g_walking = false;
                g_walkEnded.notify_all();
            }
            std::unique_lock<std::mutex>& lock;
            std::vector<HolderQuestion*> questions;
        } walk(lock);
        walk.questions.swap(g_questions);
        g_walking = true;
        lock.unlock();
        AnswerAll(walk.questions);
    }
    return std::move(question.holders);
}

bool ModemManagerRuns()
{
    bool runs = false;
    ForEachOtherProcess([&runs](long, const std::string& dir)
                        { runs = runs || ProcessName(dir) == kModemManagerName; });
    return runs;
}

// Every other process that has the port's device open, with its name. None seen while
// ModemManager runs: it probes modem-like ports for seconds after they appear, and holds them
// meanwhile (as root, so its descriptors may not be shown to the user).
void FindHolders(PortFailure& failure)
{
    failure.holders = HoldersOf(failure.port);
    if (!failure.holders.empty() || !ModemManagerRuns())
        return;
    failure.modemManagerRuns = true;
    PortList ports = {{failure.port, failure.port}};
    DescribePorts(ports);
    failure.usbVendor = ports.front().details.vid;
    failure.usbProduct = ports.front().details.pid;
}
} // namespace

std::string GroupLookup::UserName() const
{
    return UserNameOf(::geteuid());
}

bool GroupLookup::GroupListsUser(gid_t gid, const std::string& user) const
{
    bool listed = false;
    ReadDatabaseRecord(_SC_GETPW_R_SIZE_MAX,
                       [&](char* room, std::size_t size)
                       {
                           passwd account;
                           passwd* found = nullptr;
                           const int result = ::getpwnam_r(user.c_str(), &account, room, size,
                                                           &found);
                           listed = result == 0 && found != nullptr && found->pw_gid == gid;
                           return result;
                       });
    if (listed)
        return true;

    ReadDatabaseRecord(_SC_GETGR_R_SIZE_MAX,
                       [&](char* room, std::size_t size)
                       {
                           group record;
                           group* found = nullptr;
                           const int result = ::getgrgid_r(gid, &record, room, size, &found);
                           if (result != 0 || found == nullptr)
                               return result;
                           for (char** member = found->gr_mem; *member != nullptr && !listed;
                                ++member)
                               listed = user == *member;
                           return result;
                       });
    return listed;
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

const char* const kSystemProcessTable = "/proc";

void SetProcessTable(const std::string& root)
{
    g_processTable = root.empty() ? kSystemProcessTable : root;
}

std::vector<PortHolder> FindOtherHolders(const std::string& path)
{
    return HoldersOf(path);
}

namespace port_failure
{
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

void InspectPort(PortFailure& failure)
{
    if (failure.kind == PortFailureKind::PermissionDenied)
        InspectPermission(failure);
    else if (failure.kind == PortFailureKind::Busy)
        FindHolders(failure);
}

std::string SystemWords(const PortFailure& failure, TextLanguage language)
{
    // The serial link keeps them in English. The user's come from the number, where the link's
    // words are the C library's for it (not its own, for a failure without a number).
    if (language == TextLanguage::English || failure.systemError == 0 ||
        failure.systemMessage != ErrnoWords(failure.systemError, TextLanguage::English))
        return failure.systemMessage;
    return ErrnoWords(failure.systemError, language);
}
} // namespace port_failure
