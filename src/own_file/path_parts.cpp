/*
 * Splits a path at its last slash as plain text, with no normalising: "/x" gives "/" and "x",
 * "a/b/" gives "a/b" and an empty name.
 */
#include "path_parts.h"

namespace own_file {

std::string folder_of(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace own_file
