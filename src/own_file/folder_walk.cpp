/*
 * Resolves a folder path the way the kernel does, one name at a time, using a stack of names:
 * push_names loads a path so its first name is popped first, and each link met pushes its target's
 * names on top, to be walked before the rest. `real` grows by one checked folder per name, drops
 * its last name on "..", and restarts at the root for an absolute link target. is_within compares
 * the real paths it yields by whole names.
 */
#include "folder_walk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "path_parts.h"

namespace own_file {
namespace {

// As many links as the kernel follows on one path before it gives up.
constexpr int kMaxLinks = 40;

// Puts the names of `path` on `todo`, the first one last (it is taken first).
void push_names(const std::string& path, std::vector<std::string>& todo) {
  std::string::size_type end = path.size();
  while (end > 0) {
    const std::string::size_type slash = path.rfind('/', end - 1);
    const std::string::size_type begin = slash == std::string::npos ? 0 : slash + 1;
    // Empty names from doubled, leading or trailing slashes are skipped: "a//b" pushes "b", then
    // "a".
    if (end > begin) todo.push_back(path.substr(begin, end - begin));
    if (slash == std::string::npos) break;
    end = slash;
  }
}

std::string working_folder() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    // ERANGE means the buffer was too small, so it doubles and retries; any other failure yields
    // an empty string.
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::string link_target(const std::string& link, std::string& error) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (n < 0) {
      error = link + ": " + std::strerror(errno);
      return std::string();
    }
    // readlink adds no terminator and truncates silently, so a count equal to the buffer size may
    // be cut short; only a smaller count is the whole target.
    if (static_cast<std::size_t>(n) < buffer.size())
      return std::string(buffer.data(), static_cast<std::size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

bool is_within(const std::string& path, const std::string& folder) {
  // The general test would demand path[1] == '/' and reject "/a".
  if (folder == "/") return !path.empty() && path[0] == '/';
  // Whole names only: "/ab" is not within "/a", since 'b' follows the prefix, not '/'.
  return path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

FolderWalk walk_to_folder(const std::string& folder) {
  FolderWalk walk;
  std::vector<std::string> todo;
  push_names(folder, todo);
  // Holding the root as empty keeps '/' + name from doubling the slash.
  std::string real;  // empty for the root
  if (folder.empty() || folder[0] != '/') {
    const std::string working = working_folder();
    if (working.empty() || working[0] != '/') {
      walk.error = std::string("the working folder: ") + std::strerror(errno);
      return walk;
    }
    std::vector<std::string> above;
    push_names(working, above);
    for (auto name = above.rbegin(); name != above.rend(); ++name) real += '/' + *name;
  }
  int links = 0;
  while (!todo.empty()) {
    const std::string name = todo.back();
    todo.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      // `real` holds no links, so ".." only drops its last name; at the root it stays the root.
      real = folder_of(real.empty() ? "/" : real);
      if (real == "/") real.clear();
      continue;
    }
    const std::string next = real + '/' + name;
    struct stat st {};
    if (::lstat(next.c_str(), &st) != 0) {
      if (errno == ENOENT) {
        walk.missing = next;
      } else {
        walk.error = next + ": " + std::strerror(errno);
      }
      walk.real = real.empty() ? "/" : real;
      return walk;
    }
    if (S_ISLNK(st.st_mode)) {
      // One count for the whole walk, across nested link targets.
      if (++links > kMaxLinks) {
        walk.error = next + ": " + std::strerror(ELOOP);
        return walk;
      }
      walk.links.push_back(next);
      const std::string target = link_target(next, walk.error);
      // An empty target counts as a missing name.
      if (walk.error.empty() && target.empty()) walk.error = next + ": " + std::strerror(ENOENT);
      if (!walk.error.empty()) return walk;
      // A relative target goes on from the link's folder, which `real` still holds.
      if (target[0] == '/') real.clear();
      push_names(target, todo);
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      walk.error = next + ": " + std::strerror(ENOTDIR);
      return walk;
    }
    real = next;
  }
  walk.real = real.empty() ? "/" : real;
  walk.complete = true;
  return walk;
}

}  // namespace own_file
