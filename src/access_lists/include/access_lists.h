// Extended access lists: who one lets write a file or folder besides its
// owner, and what a file or folder the user's program made keeps of one.
// With such a list the mode's group bits are the list's mask, not the owning
// group's own: a file that shows 0664 may let a named user write while its
// group is the user's alone, and a named entry may write although the mode
// shows no group write at all.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace access_lists {

struct AccessWriters {
  bool listed = false;        // an extended list decides (the mode's group bits are its mask)
  bool owning_group = false;  // with a list: whether the owning group may write
  std::vector<uid_t> users;   // named users who may write
  std::vector<gid_t> groups;  // named groups that may write
};

// Which of a file's or folder's two lists: the one that decides who may
// open it, or a folder's list that new files and folders made in it take.
enum class List { kAccess, kForNewFiles };

// The writers of the list of the file open as `fd`, or, when `fd` is -1, of
// `path` (following a link, as stat does). A file system without such lists,
// or a file with none beyond its mode, gives an empty answer. false with
// `error` when a list is there and cannot be read.
bool access_writers(int fd, const std::string& path, AccessWriters& writers, std::string& error,
                    List list = List::kAccess);

// A file or folder that the user's program made, open as `fd`, keeps only
// what its mode says. Its access list (the entries its folder's list for new
// files gave it) is folded into the mode: the owning group's bits become
// what the list gave that group within its mask (the kernel alone would
// leave it the mask's bits: what the named entries had), then the list goes.
// A folder's own list for new files goes too: nothing made in it later, and
// no later change of its mode, brings an entry back to life. A file system
// without such lists has nothing to remove. false with `error` otherwise.
bool keep_to_mode(int fd, std::string& error);

}  // namespace access_lists
