// Extended access lists on a test's files and folders, written as the kernel
// takes them (as `setfacl` would, without needing it): the owner's, the
// group's and others' entries come from the mode, the named entries are the
// given ones, and the mask is given or lets every entry through.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace test_support {

struct AccessEntry {
  enum Kind { kUser, kGroup } kind;
  unsigned id;    // uid or gid
  unsigned perm;  // 4 read, 2 write, 1 execute
};

// Sets the access list of `path` (its default list for new files, for a
// folder, when `for_new_files`); `mask` -1 computes it. Empty, or what failed.
std::string set_access_list(const std::string& path, std::vector<AccessEntry> entries,
                            int mask = -1, bool for_new_files = false);

}  // namespace test_support
