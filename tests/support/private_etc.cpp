#include "private_etc.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace test_support {
namespace {

PrivateEtc outcome(PrivateEtc::Outcome outcome, const std::string& what) {
  return PrivateEtc{outcome, what + ": " + std::strerror(errno)};
}

bool write_file(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool written = ::fchmod(fd, 0644) == 0;  // whatever the umask
  for (std::size_t at = 0; written && at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) at += static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0 && written;
}

// One entry of /etc in the view: a link made again (its target read as a
// path by some programs, the time zone's by this client), anything else
// bound. An entry that the machine removed meanwhile (a lock or a
// temporary file of its own) is left out; false on any other error.
bool place(const std::string& name, const std::string& view) {
  const std::string from = "/etc/" + name, to = view + "/" + name;
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISLNK(st.st_mode)) {
    char target[4096];
    const ssize_t n = ::readlink(from.c_str(), target, sizeof target - 1);
    if (n < 0) return errno == ENOENT;
    target[n] = '\0';
    return ::symlink(target, to.c_str()) == 0 && ::lchown(to.c_str(), st.st_uid, st.st_gid) == 0;
  }
  const bool folder = S_ISDIR(st.st_mode);
  if (folder ? ::mkdir(to.c_str(), 0755) != 0 : !write_file(to, std::string())) return false;
  if (::mount(from.c_str(), to.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0) return true;
  if (errno != ENOENT) return false;
  if (folder) {
    ::rmdir(to.c_str());
  } else {
    ::unlink(to.c_str());
  }
  return true;
}

}  // namespace

PrivateEtc enter_private_etc(const std::string& passwd, const std::string& group) {
  using Outcome = PrivateEtc::Outcome;
  // A namespace of its own first, always: /etc is never covered where
  // anyone else would see it.
  if (::unshare(CLONE_NEWNS) != 0)
    return outcome(Outcome::kNoMounts, "no mount namespace of its own here (unshare)");
  // Nothing mounted here reaches another namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return outcome(Outcome::kNoMounts, "mounts cannot be made private here");
  }
  // Filled beside and then moved over /etc, so that nothing is bound from a
  // half-made view. Always in /tmp, whatever TMPDIR says: a folder made
  // below /etc would be made in the machine's own /etc (the namespace
  // shares its files) and stay there once the view covers it.
  std::string view = "/tmp/desk_etc.XXXXXX";
  if (!::mkdtemp(&view[0])) return outcome(Outcome::kFailed, "mkdtemp");
  if (::mount("desk_etc", view.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
    PrivateEtc none = outcome(Outcome::kNoMounts, "no file system of the run's own here (mount)");
    ::rmdir(view.c_str());
    return none;
  }
  PrivateEtc result{Outcome::kDone, std::string()};
  const std::unique_ptr<DIR, int (*)(DIR*)> etc(::opendir("/etc"), ::closedir);
  if (!etc) result = outcome(Outcome::kFailed, "/etc cannot be read");
  while (etc && result.outcome == Outcome::kDone) {
    errno = 0;
    const dirent* entry = ::readdir(etc.get());
    if (!entry) {
      if (errno != 0) result = outcome(Outcome::kFailed, "/etc cannot be read");
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == "passwd" || name == "group") continue;
    if (!place(name, view))
      result = outcome(Outcome::kFailed, "/etc/" + name + " cannot be placed in the view");
  }
  if (result.outcome == Outcome::kDone &&
      (!write_file(view + "/passwd", passwd) || !write_file(view + "/group", group))) {
    result = outcome(Outcome::kFailed, "the account databases cannot be written");
  }
  if (result.outcome == Outcome::kDone &&
      ::mount(view.c_str(), "/etc", nullptr, MS_MOVE, nullptr) != 0) {
    result = outcome(Outcome::kFailed, "the view cannot be moved over /etc");
  }
  if (result.outcome != Outcome::kDone) ::umount2(view.c_str(), MNT_DETACH);
  ::rmdir(view.c_str());
  return result;
}

}  // namespace test_support
