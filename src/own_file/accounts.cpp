#include "accounts.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "own_file.h"

namespace own_file {
namespace {

// Entries larger than this (a group listing many thousand members) are not
// read: the group counts as one the databases cannot tell about.
constexpr std::size_t kMaxEntryBytes = std::size_t(16) << 20;

std::size_t first_buffer_size(int name) {
  const long size = ::sysconf(name);
  return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

// The walks' positions are one for the whole process, and so is what they
// found.
std::mutex& databases() {
  static std::mutex mutex;
  return mutex;
}

// Calls `get` (a getpwuid_r-like call bound to its key, or a walk's next
// step) with a buffer large enough for its entry, then `take` with the entry
// found. What `get` said: 0 for an entry, ENOENT for none.
template <class Entry, class Get, class Take>
int one_entry(int buffer_name, Get get, Take take) {
  std::vector<char> buffer(first_buffer_size(buffer_name));
  for (;;) {
    Entry entry{};
    Entry* found = nullptr;
    const int e = get(&entry, buffer.data(), buffer.size(), &found);
    if (e == ERANGE && buffer.size() < kMaxEntryBytes) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (e != 0) return e;
    if (!found) return ENOENT;
    take(entry);
    return 0;
  }
}

// Calls `take` with each entry that `next` gives (getpwent_r, getgrent_r)
// until it returns false; false with the reason when the database cannot be
// read through.
template <class Entry, class Next, class Take>
bool walk(int buffer_name, Next next, Take take, const char* database, std::string& why) {
  for (bool more = true; more;) {
    const int e = one_entry<Entry>(buffer_name, next, [&](const Entry& entry) { more = take(entry); });
    if (e == ENOENT) break;
    if (e != 0) {
      why = std::string("the ") + database + " database cannot be read: " + std::strerror(e);
      return false;
    }
  }
  return true;
}

// The first entry of the group database that carries `gid`, as one_entry.
template <class Take>
int group_by_number(gid_t gid, Take take) {
  return one_entry<struct group>(
      _SC_GETGR_R_SIZE_MAX,
      [gid](struct group* entry, char* buffer, std::size_t size, struct group** found) {
        return ::getgrgid_r(gid, entry, buffer, size, found);
      },
      take);
}

void add_members(const struct group& entry, std::vector<std::string>& listed) {
  for (char** member = entry.gr_mem; member && *member; ++member) listed.emplace_back(*member);
}

// The group's name (its number if it has none) and the members listed in
// every entry that carries `gid`: a login takes each such entry's members
// into the group, while a look-up by number gives the first entry alone.
// false with the reason when the group database does not give the group.
bool read_group(gid_t gid, std::string& name, std::vector<std::string>& listed, std::string& why) {
  name = std::to_string(gid);
  bool known = false;
  // By number first: a directory service may give a group that it does not
  // list in a walk.
  const int e = group_by_number(gid, [&](const struct group& entry) {
        known = true;
        if (entry.gr_name && *entry.gr_name) name = entry.gr_name;
        add_members(entry, listed);
      });
  if (e != 0 && e != ENOENT) {
    why = std::string("the group database cannot be read: ") + std::strerror(e);
    return false;
  }
  ::setgrent();
  const bool read = walk<struct group>(
      _SC_GETGR_R_SIZE_MAX, ::getgrent_r,
      [&](const struct group& entry) {
        if (entry.gr_gid != gid) return true;
        if (!known && entry.gr_name && *entry.gr_name) name = entry.gr_name;
        known = true;
        add_members(entry, listed);
        return true;
      },
      "group", why);
  ::endgrent();
  if (read && !known) why = "the group database has no group " + name;
  return read && known;
}

// The accounts of the user database that the group rule needs: the user's
// and those with `gid` as their primary group. The walk ends at the first
// other account found in the group, which decides already.
bool read_accounts(uid_t user, gid_t gid, std::vector<Account>& accounts, std::string& why) {
  ::setpwent();
  const bool read = walk<struct passwd>(
      _SC_GETPW_R_SIZE_MAX, ::getpwent_r,
      [&](const struct passwd& entry) {
        if (entry.pw_uid != user && entry.pw_gid != gid) return true;
        accounts.push_back({entry.pw_name ? entry.pw_name : "", entry.pw_uid, entry.pw_gid});
        return entry.pw_uid == user;
      },
      "user", why);
  ::endpwent();
  return read;
}

std::string walk_for(uid_t user, gid_t gid) {
  std::string name, why;
  std::vector<std::string> listed;
  std::vector<Account> accounts;
  if (!read_group(gid, name, listed, why) || !read_accounts(user, gid, accounts, why)) {
    return "who else is in its group " + name + " cannot be told (" + why + ")";
  }
  const GroupShare share = share_of_group(user, gid, listed, accounts);
  switch (share.answer) {
    case GroupShare::kUsersAlone:
      return std::string();
    case GroupShare::kShared:
      return "its group " + name + " is shared with " + share.other;
    case GroupShare::kUnknown:
      break;
  }
  return "who else is in its group " + name +
         " cannot be told (the user database does not list the user's account)";
}

}  // namespace

std::string group_not_alone(gid_t gid) {
  const uid_t user = ::geteuid();
  std::lock_guard<std::mutex> lock(databases());
  // Every check of a file that a group may write asks again: the walks of
  // whole databases are made once.
  static std::map<std::pair<uid_t, gid_t>, std::string> answers;
  const auto key = std::make_pair(user, gid);
  auto known = answers.find(key);
  if (known == answers.end()) known = answers.emplace(key, walk_for(user, gid)).first;
  return known->second;
}

std::string account_name(uid_t uid) {
  std::string name = std::to_string(uid);
  one_entry<struct passwd>(
      _SC_GETPW_R_SIZE_MAX,
      [uid](struct passwd* entry, char* buffer, std::size_t size, struct passwd** found) {
        return ::getpwuid_r(uid, entry, buffer, size, found);
      },
      [&](const struct passwd& entry) {
        if (entry.pw_name && *entry.pw_name) name = entry.pw_name;
      });
  return name;
}

std::string group_name(gid_t gid) {
  std::string name = std::to_string(gid);
  group_by_number(gid, [&](const struct group& entry) {
        if (entry.gr_name && *entry.gr_name) name = entry.gr_name;
      });
  return name;
}

}  // namespace own_file
