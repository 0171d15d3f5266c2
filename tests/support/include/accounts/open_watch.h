// Every opening of a file on one file system, held until the watch has seen
// the file's mode and its folders' at that moment: whether another account
// could have opened it for writing then, and kept it open, is told without a
// race. The watch is a process that stays the superuser (fanotify's
// permission events), started in a run's preparation (as_account.h) on a
// file system that the run alone sees.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace test_support {

struct Opening {
  std::string path;             // below the watched folder
  mode_t mode = 0;              // the file's, as it was opened
  std::vector<mode_t> folders;  // its folders', from the watched one down
};

// Whether the group or others could have opened it for writing: the file
// lets them write, and every folder on the way lets them through. (With an
// access list the mode's group bits are its mask, the most that any named
// entry may.)
bool open_to_others(const Opening& opening);

class OpenWatch {
 public:
  OpenWatch() = default;
  ~OpenWatch();
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  // Mounts a file system of its own at `folder` (owned by `uid` and `gid`,
  // mode 0755) and watches every opening of a file on it. Empty, or why it
  // cannot here (the superuser in a mount namespace of a run's own).
  std::string start(const std::string& folder, uid_t uid, gid_t gid);

  // Ends the watch: the openings seen, in their order. Any account may
  // stop it.
  std::vector<Opening> stop();

 private:
  pid_t m_watcher = -1;
  int m_stop = -1;     // closing it ends the watch
  int m_results = -1;  // what it saw, at its end
  std::string m_folder;
};

}  // namespace test_support
