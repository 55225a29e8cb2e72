#pragma once

// Who runs the program and which groups are theirs, as the reason for a refused port needs to
// know it. The system's answers by default; a test sets its own to play a user who was added to
// a group but has not logged in again since.

#include <string>

#include <sys/types.h>

class GroupLookup
{
public:
    virtual ~GroupLookup() = default;
    // The name of the user the program runs as.
    virtual std::string UserName() const;
    // Whether the group database gives the user the group (as a member or as primary group).
    virtual bool GroupListsUser(gid_t group, const std::string& user) const;
    // Whether the running process has the group now.
    virtual bool ProcessHasGroup(gid_t group) const;
};

// The lookup the reasons use from now on; nullptr goes back to the system's.
void SetGroupLookup(const GroupLookup* lookup);
