#include "access_lists.h"

#include <endian.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace access_lists {
namespace {

constexpr char kAccessList[] = "system.posix_acl_access";
constexpr char kDefaultList[] = "system.posix_acl_default";

bool no_lists_here(int error) {
  return error == ENODATA || error == ENOTSUP || error == EOPNOTSUPP;
}

// The list's bytes as the kernel gives them; empty when there is none.
bool read_list(int fd, const std::string& path, const char* name, std::string& bytes,
               std::string& error) {
  for (;;) {
    const ssize_t size =
        fd >= 0 ? ::fgetxattr(fd, name, nullptr, 0) : ::getxattr(path.c_str(), name, nullptr, 0);
    if (size < 0) {
      // A file system without such lists, or a file with none.
      if (no_lists_here(errno)) return true;
      error = std::strerror(errno);
      return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    const ssize_t read = fd >= 0 ? ::fgetxattr(fd, name, &bytes[0], bytes.size())
                                 : ::getxattr(path.c_str(), name, &bytes[0], bytes.size());
    if (read >= 0) {
      bytes.resize(static_cast<std::size_t>(read));
      return true;
    }
    if (errno == ENODATA) {  // removed in between
      bytes.clear();
      return true;
    }
    if (errno != ERANGE) {  // ERANGE: it grew in between
      error = std::strerror(errno);
      return false;
    }
  }
}

struct Entry {
  std::uint16_t tag, perm;
  std::uint32_t id;
};

// The entries of the list `name` of the file open as `fd`, or of `path`
// when `fd` is -1; none when there is no list.
bool read_entries(int fd, const std::string& path, const char* name, std::vector<Entry>& entries,
                  std::string& error) {
  entries.clear();
  std::string bytes;
  if (!read_list(fd, path, name, bytes, error)) return false;
  if (bytes.empty()) return true;

  posix_acl_xattr_header header{};
  const std::size_t entry_size = sizeof(posix_acl_xattr_entry);
  if (bytes.size() < sizeof header || (bytes.size() - sizeof header) % entry_size != 0) {
    error = "its form is unknown";
    return false;
  }
  std::memcpy(&header, bytes.data(), sizeof header);
  if (le32toh(header.a_version) != POSIX_ACL_XATTR_VERSION) {
    error = "its form is unknown";
    return false;
  }
  for (std::size_t at = sizeof header; at < bytes.size(); at += entry_size) {
    posix_acl_xattr_entry raw{};
    std::memcpy(&raw, bytes.data() + at, entry_size);
    entries.push_back({le16toh(raw.e_tag), le16toh(raw.e_perm), le32toh(raw.e_id)});
  }
  return true;
}

// Folds the access list of the file or folder open as `fd`, of mode `mode`,
// into its mode (keep_to_mode).
bool fold_list_into_mode(int fd, mode_t mode, std::string& error) {
  std::vector<Entry> entries;
  if (!read_entries(fd, std::string(), kAccessList, entries, error)) return false;
  bool masked = false;
  unsigned mask = 0, group = 0;
  for (const Entry& entry : entries) {
    if (entry.tag == ACL_MASK) {
      masked = true;
      mask = entry.perm;
    }
    if (entry.tag == ACL_GROUP_OBJ) group = entry.perm;
  }
  // The mode's group bits are the mask while the list is there, and stay so
  // when it goes: they are set to what the list gave the owning group first
  // (the mask as well, so that no named entry gains meanwhile).
  const mode_t kept = static_cast<mode_t>((group & mask) << 3);
  if (masked && (mode & S_IRWXG) != kept &&
      ::fchmod(fd, (mode & 07777 & ~static_cast<mode_t>(S_IRWXG)) | kept) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (entries.empty() || ::fremovexattr(fd, kAccessList) == 0 || no_lists_here(errno)) return true;
  error = std::strerror(errno);
  return false;
}

}  // namespace

bool access_writers(int fd, const std::string& path, AccessWriters& writers, std::string& error,
                    List list) {
  writers = AccessWriters();
  std::vector<Entry> entries;
  if (!read_entries(fd, path, list == List::kAccess ? kAccessList : kDefaultList, entries, error)) {
    return false;
  }
  unsigned mask = ACL_READ | ACL_WRITE | ACL_EXECUTE;  // a list without a mask names nobody
  for (const Entry& entry : entries) {
    if (entry.tag == ACL_MASK) {
      mask = entry.perm;
      writers.listed = true;
    }
  }
  // A named entry, and the owning group's, grant only what the mask lets through.
  for (const Entry& entry : entries) {
    const bool writes = (entry.perm & mask & ACL_WRITE) != 0;
    if (entry.tag == ACL_USER && writes) writers.users.push_back(entry.id);
    if (entry.tag == ACL_GROUP && writes) writers.groups.push_back(entry.id);
    if (entry.tag == ACL_GROUP_OBJ) writers.owning_group = writes;
  }
  return true;
}

bool keep_to_mode(int fd, std::string& error) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (!fold_list_into_mode(fd, st.st_mode, error)) return false;
  if (!S_ISDIR(st.st_mode) || ::fremovexattr(fd, kDefaultList) == 0 || no_lists_here(errno)) {
    return true;
  }
  error = std::strerror(errno);
  return false;
}

}  // namespace access_lists
