// What the user and group databases say about a group that may write the
// user's files, and the names for the words of a refusal.
#pragma once

#include <sys/types.h>

#include <string>

namespace own_file {

// Why `gid` writing counts as others writing, or an empty string when the
// group is the user's alone (share_of_group in own_file.h, on every entry of
// the group database that carries `gid` and on the user database). The
// databases are walked once per group and user in the life of the process.
std::string group_not_alone(gid_t gid);

// The names of an account and a group, or their numbers where the databases
// give none.
std::string account_name(uid_t uid);
std::string group_name(gid_t gid);

}  // namespace own_file
