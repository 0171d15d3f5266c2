/*
 * Builds a POSIX access list in the kernel's extended-attribute layout and writes it to a path,
 * either as the list the path itself is checked against or as the default list a folder hands to
 * files made inside it. The owner, owning group and others entries come from the path's current
 * mode bits; the named user and group entries come from the caller. The result is an error text
 * naming the path, or an empty string when the attribute was written.
 */
#include "access_list.h"

#include <endian.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace test_support {
namespace {

// The extended-attribute format is little-endian on every host, so each field is converted before
// the raw struct bytes are appended.
void append(std::string& bytes, unsigned tag, unsigned perm, unsigned id) {
  posix_acl_xattr_entry entry{};
  entry.e_tag = htole16(static_cast<__u16>(tag));
  entry.e_perm = htole16(static_cast<__u16>(perm));
  entry.e_id = htole32(id);
  bytes.append(reinterpret_cast<const char*>(&entry), sizeof entry);
}

}  // namespace

std::string set_access_list(const std::string& path, std::vector<AccessEntry> entries, int mask,
                            bool for_new_files) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return path + ": " + std::strerror(errno);
  // Mode 0754, for example, gives owner 7, group 5 and others 4.
  const unsigned owner = (st.st_mode >> 6) & 7, group = (st.st_mode >> 3) & 7, others = st.st_mode & 7;
  // The kernel takes the entries by kind, then by number.
  std::sort(entries.begin(), entries.end(), [](const AccessEntry& a, const AccessEntry& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.id < b.id;
  });
  // The default mask is the union of the owning group's bits and every named entry's bits: a group
  // of 5 and a named entry of 2 give a mask of 7.
  unsigned through = group;
  for (const AccessEntry& entry : entries) through |= entry.perm;

  posix_acl_xattr_header header{};
  header.a_version = htole32(POSIX_ACL_XATTR_VERSION);
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  append(bytes, ACL_USER_OBJ, owner, ACL_UNDEFINED_ID);
  for (const AccessEntry& e : entries) {
    if (e.kind == AccessEntry::kUser) append(bytes, ACL_USER, e.perm, e.id);
  }
  append(bytes, ACL_GROUP_OBJ, group, ACL_UNDEFINED_ID);
  for (const AccessEntry& e : entries) {
    if (e.kind == AccessEntry::kGroup) append(bytes, ACL_GROUP, e.perm, e.id);
  }
  // A negative mask asks for the derived union; any other value is written as given.
  append(bytes, ACL_MASK, mask < 0 ? through : static_cast<unsigned>(mask), ACL_UNDEFINED_ID);
  append(bytes, ACL_OTHER, others, ACL_UNDEFINED_ID);
  const char* name = for_new_files ? "system.posix_acl_default" : "system.posix_acl_access";
  if (::setxattr(path.c_str(), name, bytes.data(), bytes.size(), 0) != 0) {
    return path + ": " + name + ": " + std::strerror(errno);
  }
  return std::string();
}

}  // namespace test_support
