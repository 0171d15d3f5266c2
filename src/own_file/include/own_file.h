// Reading a file that decides what the client trusts or does (the settings,
// the pinned certificates) only when nobody but the user can have put it
// there. The rule: the path itself is a regular file, reached without
// following a link at its end, opened without waiting (a FIFO or device is
// never waited on); the file and its folder belong to the user (or to the
// superuser) and no other user may change them (a folder with the sticky bit
// may be shared: others cannot replace what is in it; a group of the user's
// own may write); and the file is no larger than its reader's cap.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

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
// again) when it passes, else -1. `verdict` says which.
int open_for_reading(const std::string& path, off_t max_bytes, Verdict& verdict);

// Whether `path` passes the rule now, for a reader that opens it by name
// afterwards (a folder others cannot change keeps it so).
Verdict check(const std::string& path, off_t max_bytes);

// The whole content of `path`, read under the rule; also refused when the
// file grows past `max_bytes` while it is read. `content` is changed only
// when the verdict is kUsable.
Verdict read(const std::string& path, off_t max_bytes, std::string& content);

}  // namespace own_file
