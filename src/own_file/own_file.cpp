#include "own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "access_lists.h"
#include "accounts.h"
#include "folder_walk.h"
#include "path_parts.h"

namespace own_file {
namespace {

Verdict refused(const std::string& path, const std::string& why) {
  return {Outcome::kRefused, path + " " + why};
}

// The user's own, or the superuser's, who can change anything anyway (the
// system-wide settings belong to it).
bool owned_by_user(const struct stat& st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }

// Whether users other than the owner may change what `st` describes (the
// file open as `fd`, or `path` when `fd` is -1), and the cause where the
// mode alone does not say it. A group may write only when it is the user's
// own and no other account is in it (a user's private group, as a umask of
// 002 gives it write access, is the user; a group such as "users" that other
// accounts have too is not). An extended access list counts with every
// entry that may write: a named user other than the user is someone else,
// and a named group counts as the owning group does.
struct OthersWrite {
  bool may = false;
  std::string cause;
};

// The first named entry of a list, `list` in words, that lets someone else
// than the user write: a named user other than the user, or a named group
// that is not the user's alone. Empty when there is none.
std::string others_named(const access_lists::AccessWriters& writers, const std::string& list) {
  for (const uid_t user : writers.users) {
    if (user != ::geteuid()) return list + " lets " + account_name(user) + " write";
  }
  for (const gid_t group : writers.groups) {
    if (group != ::getegid() || !group_not_alone(group).empty()) {
      return list + " lets group " + group_name(group) + " write";
    }
  }
  return std::string();
}

OthersWrite others_may_write(const struct stat& st, int fd, const std::string& path) {
  if ((st.st_mode & S_IWOTH) != 0) return {true, std::string()};
  access_lists::AccessWriters writers;
  std::string error;
  if (!access_lists::access_writers(fd, path, writers, error)) {
    return {true, "its access list cannot be read (" + error + ")"};
  }
  const std::string named = others_named(writers, "its access list");
  if (!named.empty()) return {true, named};
  const bool group_writes = writers.listed ? writers.owning_group : (st.st_mode & S_IWGRP) != 0;
  if (!group_writes) return {false, std::string()};
  if (st.st_gid != ::getegid()) return {true, std::string()};
  std::string cause = group_not_alone(st.st_gid);
  return {!cause.empty(), cause};
}

// A refusal's words, with the group's story where the databases told it.
std::string with_cause(const std::string& words, const OthersWrite& others) {
  return others.cause.empty() ? words : words + ": " + others.cause;
}

// Whether others may change what a folder holds: replace or rename the
// file or folder that the user's path names there. A folder with the sticky
// bit lets others add names but replace none of the user's: it is shared,
// which only a folder outside the home may be.
enum class FolderFault { kNone, kUnexamined, kOthersOwn, kOthersWrite };
struct FolderJudgement {
  FolderFault fault = FolderFault::kNone;
  OthersWrite others;
  bool shared = false;  // others may add names to it
  dev_t device = 0;
  ino_t inode = 0;
};
FolderJudgement judge_folder(const std::string& folder, bool in_home) {
  FolderJudgement judgement;
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    judgement.fault = FolderFault::kUnexamined;
    return judgement;
  }
  judgement.device = st.st_dev;
  judgement.inode = st.st_ino;
  if (!owned_by_user(st)) {
    judgement.fault = FolderFault::kOthersOwn;
    return judgement;
  }
  judgement.others = others_may_write(st, -1, folder);
  if (!judgement.others.may) return judgement;
  if ((st.st_mode & S_ISVTX) != 0 && !in_home) {
    judgement.shared = true;
  } else {
    judgement.fault = FolderFault::kOthersWrite;
  }
  return judgement;
}

// The refusal of `path` for a fault of a folder on its way; the file's own
// folder goes unnamed.
Verdict refused_for(const std::string& path, const FolderJudgement& judgement,
                    const std::string& folder, bool own) {
  const std::string named = own ? std::string() : ": " + folder;
  switch (judgement.fault) {
    case FolderFault::kUnexamined:
      return refused(path, "is in a folder that cannot be examined" + named);
    case FolderFault::kOthersOwn:
      return refused(path, "is in a folder that belongs to another user" + named);
    default:
      break;
  }
  const std::string words = "is in a folder that other users may change";
  if (own) return refused(path, with_cause(words, judgement.others));
  const std::string& cause = judgement.others.cause;
  return refused(path, words + named + (cause.empty() ? "" : " (" + cause + ")"));
}

// The real folder of the user's home (HOME), where the way to a path inside
// it is judged no further up; empty when there is none.
std::string real_home() {
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return std::string();
  const FolderWalk walk = walk_to_folder(home);
  return walk.complete && walk.error.empty() ? walk.real : std::string();
}

bool in_home(const std::string& folder, const std::string& home) {
  return !home.empty() && is_within(folder, home);
}

// The folders that decide what `path` names, judged: every one from its
// folder (or the nearest that exists, below which the client makes its own)
// up to the user's home `home`, or up to the root for a path outside it,
// and every link followed on the way with the folder that holds it. Each
// must be the user's or the superuser's and closed to changes by others.
struct Chain {
  FolderWalk walk;
  bool shared = false;  // the walk's last folder is shared (others may add names to it)
  std::vector<Judged::Place> places;
};
bool chain_passes(const std::string& path, const std::string& home, Chain& chain,
                  Verdict& verdict) {
  chain.walk = walk_to_folder(folder_of(path));
  const FolderWalk& walk = chain.walk;
  if (!walk.error.empty()) {
    verdict = refused(path, "is in a folder that cannot be examined: " + walk.error);
    return false;
  }
  const std::string top = in_home(walk.real, home) ? home : "/";
  for (std::string folder = walk.real;; folder = folder_of(folder)) {
    const FolderJudgement judgement = judge_folder(folder, in_home(folder, home));
    if (judgement.fault != FolderFault::kNone) {
      verdict = refused_for(path, judgement, folder, walk.complete && folder == walk.real);
      return false;
    }
    if (folder == walk.real) chain.shared = judgement.shared;
    chain.places.push_back({folder, judgement.device, judgement.inode});
    if (folder == top || folder == "/") break;
  }
  for (const std::string& link : walk.links) {
    const std::string holder = folder_of(link);
    if (top != "/" && holder != top && is_within(top, holder)) continue;  // above the home
    struct stat st {};
    if (::lstat(link.c_str(), &st) != 0 || !owned_by_user(st)) {
      verdict = refused(path, "is reached through a link that belongs to another user: " + link);
      return false;
    }
    const FolderJudgement judgement = judge_folder(holder, in_home(holder, home));
    if (judgement.fault != FolderFault::kNone) {
      verdict = refused_for(path, judgement, holder, false);
      return false;
    }
    chain.places.push_back({link, st.st_dev, st.st_ino});
    chain.places.push_back({holder, judgement.device, judgement.inode});
  }
  return true;
}

bool file_passes(const std::string& path, int fd, const struct stat& st, off_t max_bytes,
                 Verdict& verdict) {
  if (!S_ISREG(st.st_mode)) {
    verdict = refused(path, "is not a regular file");
  } else if (!owned_by_user(st)) {
    verdict = refused(path, "belongs to another user");
  } else {
    const OthersWrite others = others_may_write(st, fd, path);
    if (others.may) {
      verdict = refused(path, with_cause("may be changed by other users", others));
    } else if (st.st_size > max_bytes) {
      verdict = refused(path, "is larger than " + std::to_string(max_bytes) + " bytes");
    } else {
      return true;
    }
  }
  return false;
}

// How often a name the client makes in a shared folder may vanish again
// (its owner renames it away) before the path is refused.
constexpr int kMakingTries = 8;

// Makes `name`, missing in a shared folder, the user's own: a folder only
// the user may enter, or an empty file only the user may open. false with
// `error` when it cannot be made; a name that is there already is no
// failure (what is there is judged next).
bool make_own(const std::string& name, bool folder, std::string& error) {
  return (folder ? make_folder(name, error) : make_file(name, 0600, error)) != Making::kFailed;
}

// What came of making `path` where the system refused: a name there
// already, or a failure that `error` names.
Making not_made(const std::string& path, std::string& error) {
  if (errno == EEXIST) return Making::kThere;
  error = "cannot make " + path + ": " + std::strerror(errno);
  return Making::kFailed;
}

// What came of `path`, just made and open as `fd` (-1: it could not be
// opened), which is closed: kept to its mode, or removed again and `error`
// naming it and why.
Making kept_made(int fd, const std::string& path, bool folder, std::string& error) {
  std::string why = fd < 0 ? std::strerror(errno) : std::string();
  const bool kept = fd >= 0 && access_lists::keep_to_mode(fd, why);
  if (fd >= 0) ::close(fd);
  if (kept) return Making::kMade;
  error = "cannot keep the access list of " + path + " to its mode: " + why;
  if (folder) {
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
  return Making::kFailed;
}

// What claiming may make below a shared folder: nothing, the folders on
// the way only, or those and the file itself.
enum class Claim { kNothing, kFolders, kFoldersAndFile };

// Opens `path` under the rule (with `home` the user's), as open_for_reading
// says; `places` says what was judged, `own_shared` the path's own folder
// where it is shared. Where `claim` allows, it claims first: a name missing
// on the way directly below a shared folder is made the user's own
// (claim_and_judge), then judged as found.
int open_or_claim(const std::string& path, const std::string& home, off_t max_bytes, Claim claim,
                  Verdict& verdict, std::vector<Judged::Place>& places, std::string& own_shared) {
  std::string shared;  // the shared folder where a name was made
  for (int tries = 0; tries <= kMakingTries; ++tries) {
    places.clear();
    own_shared.clear();
    Chain chain;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      const int e = errno;
      if (e == ELOOP) {
        verdict = refused(path, "is a symbolic link");
      } else if (e != ENOENT) {
        verdict = refused(path, std::string("cannot be opened: ") + std::strerror(e));
      } else if (chain_passes(path, home, chain, verdict)) {
        // Where others may put a file in its place before it is read or
        // made, the missing file is refused too; where they may only add
        // names, the user's comes first.
        const bool folder = !chain.walk.complete;
        if (chain.shared &&
            (claim == Claim::kFoldersAndFile || (folder && claim == Claim::kFolders))) {
          shared = chain.walk.real;
          const std::string name =
              folder ? chain.walk.missing : chain.walk.real + "/" + name_of(path);
          std::string error;
          if (make_own(name, folder, error)) continue;  // judged anew, as it is now
          // The user's own making failed: that is the cause, not others.
          verdict = {Outcome::kRefused, path + ": " + error};
          return -1;
        }
        places = chain.places;
        places.push_back({path, 0, 0});
        if (chain.shared && !folder) own_shared = chain.walk.real;
        verdict = {Outcome::kMissing, path + " does not exist"};
      }
      return -1;
    }
    struct stat st {};
    struct stat named {};
    if (::fstat(fd, &st) != 0) {
      verdict = refused(path, std::string("cannot be examined: ") + std::strerror(errno));
    } else if (file_passes(path, fd, st, max_bytes, verdict) &&
               chain_passes(path, home, chain, verdict)) {
      // The file open is the one in the folder judged.
      const std::string judged_name = chain.walk.real + "/" + name_of(path);
      if (!chain.walk.complete || ::lstat(judged_name.c_str(), &named) != 0 ||
          named.st_dev != st.st_dev || named.st_ino != st.st_ino) {
        verdict = refused(path, "changed while it was examined");
      } else {
        // A regular file: reads may wait for the disk again.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        places = chain.places;
        places.push_back({path, st.st_dev, st.st_ino});
        if (chain.shared) own_shared = chain.walk.real;
        verdict = {Outcome::kUsable, std::string()};
        return fd;
      }
    }
    ::close(fd);
    return -1;
  }
  // Made and gone again and again: others may put theirs in its place.
  verdict = refused(path, "is in a folder that other users may change: " + shared);
  return -1;
}

}  // namespace

GroupShare share_of_group(uid_t user, gid_t group, const std::vector<std::string>& listed,
                          const std::vector<Account>& accounts) {
  GroupShare share;
  std::vector<std::string> users_names;
  for (const Account& account : accounts) {
    if (account.uid == user) {
      users_names.push_back(account.name);
    } else if (account.gid == group) {
      share.answer = GroupShare::kShared;
      share.other = account.name;
      return share;
    }
  }
  for (const std::string& name : listed) {
    if (std::find(users_names.begin(), users_names.end(), name) == users_names.end()) {
      share.answer = GroupShare::kShared;
      share.other = name;
      return share;
    }
  }
  share.answer = users_names.empty() ? GroupShare::kUnknown : GroupShare::kUsersAlone;
  return share;
}

int open_for_reading(const std::string& path, off_t max_bytes, Verdict& verdict) {
  std::vector<Judged::Place> places;
  std::string shared;
  return open_or_claim(path, real_home(), max_bytes, Claim::kNothing, verdict, places, shared);
}

Verdict check_folders(const std::string& path) {
  Verdict verdict{Outcome::kUsable, std::string()};
  Chain chain;
  chain_passes(path, real_home(), chain, verdict);
  return verdict;
}

std::vector<Judged> claim_and_judge(const std::vector<std::string>& paths, off_t max_bytes,
                                    const std::string& written) {
  const std::string home = real_home();
  std::vector<Judged> judged;
  for (const std::string& path : paths) {
    judged.push_back({path, Verdict(), {}, std::string()});
    Judged& one = judged.back();
    const Claim claim = path == written ? Claim::kFolders : Claim::kFoldersAndFile;
    const int fd =
        open_or_claim(path, home, max_bytes, claim, one.verdict, one.places, one.shared_folder);
    if (fd >= 0) ::close(fd);
    if (one.verdict.outcome == Outcome::kRefused) break;
  }
  return judged;
}

Verdict as_judged(const std::vector<Judged>& judged) {
  for (const Judged& one : judged) {
    for (const Judged::Place& place : one.places) {
      struct stat st {};
      const bool there = ::lstat(place.path.c_str(), &st) == 0;
      const bool same = place.inode == 0
                            ? !there && (errno == ENOENT || errno == ENOTDIR)
                            : there && st.st_dev == place.device && st.st_ino == place.inode;
      if (!same) return refused(one.path, "changed while it was read");
    }
  }
  return {Outcome::kUsable, std::string()};
}

Verdict read(const std::string& path, off_t max_bytes, std::string& content) {
  Verdict verdict;
  const int fd = open_for_reading(path, max_bytes, verdict);
  if (fd < 0) return verdict;
  std::string bytes;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
      // The file may have grown since it was measured.
      if (bytes.size() > static_cast<std::size_t>(max_bytes)) {
        verdict = refused(path, "is larger than " + std::to_string(max_bytes) + " bytes");
        break;
      }
    } else if (n == 0) {
      content.swap(bytes);
      break;
    } else if (errno != EINTR) {
      verdict = refused(path, std::string("cannot be read: ") + std::strerror(errno));
      break;
    }
  }
  ::close(fd);
  return verdict;
}

bool keep_to_mode(int fd, std::string& error) { return access_lists::keep_to_mode(fd, error); }

bool keep_to_mode(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  bool kept = true;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
    kept = access_lists::keep_to_mode(fd, error);
  }
  ::close(fd);
  return kept;
}

Making make_folder(const std::string& path, std::string& error) {
  if (::mkdir(path.c_str(), 0700) != 0) return not_made(path, error);
  return kept_made(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC),
                   path, true, error);
}

Making make_file(const std::string& path, mode_t mode, std::string& error) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
  return fd < 0 ? not_made(path, error) : kept_made(fd, path, false, error);
}

std::string new_files_open_to_others(const std::string& path, mode_t mode) {
  // Without group write in the mode, the new file's mask holds every named
  // entry back from writing.
  if ((mode & S_IWGRP) == 0) return std::string();
  const std::string folder = folder_of(path);
  const std::string list = folder + "'s list for new files";
  access_lists::AccessWriters writers;
  std::string error;
  if (!access_lists::access_writers(-1, folder, writers, error,
                                    access_lists::List::kForNewFiles)) {
    return list + " cannot be read (" + error + ")";
  }
  return others_named(writers, list);
}

}  // namespace own_file
