// Reading a file that decides what the client trusts or does (the settings,
// the pinned certificates) only when nobody but the user can have put it
// there. The rule: the path itself is a regular file, reached without
// following a link at its end, opened without waiting (a FIFO or device is
// never waited on); the file and every folder on its way, from its own up to
// the user's home (HOME) or, outside it, up to the root, with every link
// followed and the folder holding it, belong to the user (or to the
// superuser) and no other user may change them (outside the home, a folder
// with the sticky bit may be shared: others cannot replace what is in it,
// and where the user's name in it is missing, the client makes it first; in
// the home, as OpenSSH has it, not even that; a group may write only when it
// is the user's alone, every entry of the group database that carries its
// number counted; an extended access list's entries count as the mode's bits
// do: a named user other than the user, or a named group that is not the
// user's alone, that may write is someone else); and the file is no larger
// than its reader's cap. What is read is what was judged: the file open, or,
// for a reader that opens it by name, the file and folders found there once
// it has read.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace own_file {

enum class Outcome {
  kUsable,   // the file passes the rule (read: its content is complete)
  kMissing,  // there is no file
  kRefused,  // there is a file, and it must be neither read nor written
};

struct Verdict {
  Outcome outcome = Outcome::kMissing;
  std::string reason;  // why a file is refused or cannot be opened, naming it
};

// Opens `path` for reading under the rule; the descriptor (then blocking
// again) when it passes, else -1. `verdict` says which: a missing file is
// kMissing only where its folders pass (else others could put one there).
int open_for_reading(const std::string& path, off_t max_bytes, Verdict& verdict);

// Whether a file may be made or replaced at `path`: the folders on its way
// pass the rule (where folders are missing, those up from the nearest one
// there; the caller makes the rest, private to the user). kUsable, or
// kRefused with the reason, naming the folder when it is not the file's own.
Verdict check_folders(const std::string& path);

// What a reader that opens files by name (the settings library) was given
// for one of them: the verdict, and what it was given for, to be compared
// with what is there once the reader has read.
struct Judged {
  std::string path;
  Verdict verdict;
  // The file, every folder on its way and every link followed, each by the
  // name it was found under, with its device and inode (inode 0: no file).
  struct Place {
    std::string path;
    dev_t device;
    ino_t inode;
  };
  std::vector<Place> places;
  // The file's own folder where others may add names to it (a shared
  // folder); empty otherwise. A writer that puts names of its own beside
  // the file (a lock, a new file to take its place) could be held up or
  // read there.
  std::string shared_folder;
};

// Claims, then judges, `paths` in order for a reader that opens them by name
// afterwards, up to the first one refused (the user's home is found once for
// all). It claims a name that another account could put on a path's way
// between the judgement and the reading: the first one missing directly
// below a shared folder (one with the sticky bit that others may add names
// to, outside the home) is made the user's own first, as a folder of mode
// 0700, or, where it is the file itself, an empty file of mode 0600.
// Whatever is there first is judged as found; a name that keeps vanishing
// again is refused. `written` (one of `paths`, or empty), the file that the
// reader may write later, is never made itself in a shared folder: it is
// not to be written there, so it is judged as it is, missing or not.
std::vector<Judged> claim_and_judge(const std::vector<std::string>& paths, off_t max_bytes,
                                    const std::string& written = std::string());

// Whether each path still names what it was judged for (the same file,
// folders and links, or still no file): kUsable, else kRefused naming it.
Verdict as_judged(const std::vector<Judged>& judged);

// The whole content of `path`, read under the rule; also refused when the
// file grows past `max_bytes` while it is read. `content` is changed only
// when the verdict is kUsable.
Verdict read(const std::string& path, off_t max_bytes, std::string& content);

// A file or folder that the user's program made keeps only what its mode
// says: the entries that its folder's list for new files put into its access
// list are removed, and the owning group keeps what that list gave it, no
// more than the mode asked for (not the mask's bits, which were the named
// entries'); a folder loses its own list for new files too. The file or
// folder open as `fd`, or the file at `path` (not following a link at its
// end, and left alone unless it is a regular file of the user's). false
// with `error` when a list stays.
bool keep_to_mode(int fd, std::string& error);
bool keep_to_mode(const std::string& path, std::string& error);

// What making a name came to.
enum class Making {
  kMade,    // made, and kept to its mode
  kThere,   // a name was there already: left as it is, to be judged
  kFailed,  // not made, or removed again: `error` names it and says why
};

// Makes the folder `path` (mode 0700), or the empty file `path` of `mode`
// (not following a link there), and keeps it to its mode (keep_to_mode),
// whatever the list for new files of the folder it is made in says.
Making make_folder(const std::string& path, std::string& error);
Making make_file(const std::string& path, mode_t mode, std::string& error);

// Why a file made beside `path` with `mode` would be open to another
// account's writing from the moment it is made: the folder's list for new
// files lets that account write, and the mode's group bits (the new file's
// mask) let it through. Empty when nobody else could write it.
std::string new_files_open_to_others(const std::string& path, mode_t mode);

// An entry of the user database, as far as the group rule needs it.
struct Account {
  std::string name;
  uid_t uid;
  gid_t gid;  // the primary group
};

// Whether a group that may write a file is the user's alone.
struct GroupShare {
  enum Answer {
    kUsersAlone,  // no account but the user's is in it
    kShared,      // `other` names an account that is in it too
    kUnknown,     // the databases do not tell (the user's own account is not listed)
  };
  Answer answer = kUnknown;
  std::string other;
};

// The group rule on the databases' entries: `listed` are the group's listed
// members, `accounts` the user database (at least every account of `user`'s
// uid and every one with `group` as its primary group). An account that has
// `user`'s uid is the user, under any name; a listed name that is none of
// them is someone else, whether or not the user database knows it. A user
// database that does not list the user cannot be trusted to list the others.
GroupShare share_of_group(uid_t user, gid_t group, const std::vector<std::string>& listed,
                          const std::vector<Account>& accounts);

}  // namespace own_file
