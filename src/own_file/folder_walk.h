// The way the kernel takes to a folder, followed a name at a time: the real
// folder it reaches and every symbolic link it follows on the way. Whoever
// may change a folder or link on that way may make the path name something
// else, so each of them is judged, not only the folder at its end.
#pragma once

#include <string>
#include <vector>

namespace own_file {

struct FolderWalk {
  // The deepest folder of the way that exists, as a real path (no link, no
  // "." or ".." in it); the folder itself when `complete`.
  std::string real;
  bool complete = false;
  // Every link followed, by its real place (the folder that holds it is real).
  std::vector<std::string> links;
  // Where the walk stopped at a missing name: that name's real place, in
  // `real`.
  std::string missing;
  // Why the walk stopped short other than at a missing name: a name on the
  // way that is no folder, cannot be examined, or too many links. The rest
  // is then unknown.
  std::string error;
};

// Walks to `folder` (relative to the working folder unless absolute).
FolderWalk walk_to_folder(const std::string& folder);

// Whether `path` is `folder` or lies below it (both real paths).
bool is_within(const std::string& path, const std::string& folder);

}  // namespace own_file
