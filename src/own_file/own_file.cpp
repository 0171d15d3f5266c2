#include "own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace own_file {
namespace {

Verdict refused(const std::string& path, const std::string& why) {
  return {Outcome::kRefused, path + " " + why};
}

// The user's own, or the superuser's, who can change anything anyway (the
// system-wide settings belong to it).
bool owned_by_user(const struct stat& st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }

// Writable by a user other than the owner: by others, or by a group that is
// not the user's own (a user's private group, as a umask of 002 gives it
// write access, is the user).
bool writable_by_others(const struct stat& st) {
  return (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_gid != ::getegid());
}

std::string folder_of(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file's folder decides who may put another file in its place.
bool folder_passes(const std::string& path, Verdict& verdict) {
  const std::string folder = folder_of(path);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    verdict = refused(path, "is in a folder that cannot be examined");
  } else if (!owned_by_user(st)) {
    verdict = refused(path, "is in a folder that belongs to another user");
  } else if (writable_by_others(st) && (st.st_mode & S_ISVTX) == 0) {
    verdict = refused(path, "is in a folder that other users may change");
  } else {
    return true;
  }
  return false;
}

bool file_passes(const std::string& path, const struct stat& st, off_t max_bytes,
                 Verdict& verdict) {
  if (!S_ISREG(st.st_mode)) {
    verdict = refused(path, "is not a regular file");
  } else if (!owned_by_user(st)) {
    verdict = refused(path, "belongs to another user");
  } else if (writable_by_others(st)) {
    verdict = refused(path, "may be changed by other users");
  } else if (st.st_size > max_bytes) {
    verdict = refused(path, "is larger than " + std::to_string(max_bytes) + " bytes");
  } else {
    return true;
  }
  return false;
}

}  // namespace

int open_for_reading(const std::string& path, off_t max_bytes, Verdict& verdict) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    if (e == ENOENT) {
      verdict = {Outcome::kMissing, path + " does not exist"};
    } else if (e == ELOOP) {
      verdict = refused(path, "is a symbolic link");
    } else {
      verdict = refused(path, std::string("cannot be opened: ") + std::strerror(e));
    }
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    verdict = refused(path, std::string("cannot be examined: ") + std::strerror(errno));
  } else if (file_passes(path, st, max_bytes, verdict) && folder_passes(path, verdict)) {
    // A regular file: reads may wait for the disk again.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    verdict = {Outcome::kUsable, std::string()};
    return fd;
  }
  ::close(fd);
  return -1;
}

Verdict check(const std::string& path, off_t max_bytes) {
  Verdict verdict;
  const int fd = open_for_reading(path, max_bytes, verdict);
  if (fd >= 0) ::close(fd);
  return verdict;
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

}  // namespace own_file
