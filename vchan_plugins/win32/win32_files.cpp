/*
 * Carries out the Win32 file calls on Linux files. Each Win32 path is parsed and checked against
 * Windows naming rules, then resolved one folder at a time below the host folder mapped to its
 * drive letter, never following a symbolic link. Open files and listings live in one handle table
 * keyed by 32-bit values. Each open file also points to a FileNode shared by every handle of the
 * same device and inode, which holds share records, byte-range locks, attributes Linux cannot
 * store, a set creation time and a security descriptor. CreateFileW registers a handle under the
 * node's mutex after the share checks, and later calls look the handle up, take the node or
 * position mutex they need and report failure through SetLastError.
 */
#include "win32_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <utf8.h>

#include "win32_drives.h"
#include "win32_errors.h"

namespace {

// ---- Errors ---------------------------------------------------------------

BOOL Fail(DWORD error) {
  // Sets the error and returns FALSE, so each failure path is one return statement.
  SetLastError(error);
  return FALSE;
}

HANDLE FailHandle(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

// Clears the last error too, so callers that read it after success, as SetFilePointer's callers
// must, see 0.
BOOL Succeed() {
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// The Win32 error for an errno of a call on a path's last component.
DWORD ErrorFromErrno(int error) {
  // EISDIR and ELOOP both become access denied: opening a folder as a file and meeting a link are
  // refusals on this layer. Any errno not listed gives ERROR_GEN_FAILURE.
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:  // a link where none may be followed
      return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ERROR_DISK_FULL;
    case EROFS: return ERROR_WRITE_PROTECT;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBUSY: return ERROR_BUSY;
    // A would-block result is reported as a lock violation.
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    default: return ERROR_GEN_FAILURE;
  }
}

// ---- File descriptors -----------------------------------------------------

class Fd {
 public:
  // Owns one descriptor, -1 meaning none; moves hand it over and copies are forbidden, so no
  // descriptor is closed twice through this class.
  Fd() = default;
  explicit Fd(int fd) : m_fd(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : m_fd(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset(other.release());
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return m_fd; }
  bool valid() const { return m_fd >= 0; }
  // Gives up ownership without closing, for when another owner such as a DIR stream takes the
  // descriptor.
  int release() {
    int fd = m_fd;
    m_fd = -1;
    return fd;
  }
  // Closes the descriptor held, if any, before taking fd.
  void reset(int fd = -1) {
    if (m_fd >= 0) {
      ::close(m_fd);
    }
    m_fd = fd;
  }

 private:
  int m_fd = -1;
};

// The path under which the kernel reaches an open descriptor itself; used for
// calls that have no descriptor form for O_PATH descriptors. It names the
// object already open, so no link in the original path is followed again.
std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// ---- Times ----------------------------------------------------------------

constexpr ULONGLONG kUnixEpochAsFileTime = 116444736000000000ULL;  // 1970-01-01 in 100 ns since 1601
// FILETIME counts 100 ns ticks, 10^7 of them a second.
constexpr ULONGLONG kTicksPerSecond = 10000000ULL;

// Example: 1 s after the Unix epoch gives 116444736000000000 + 10000000 = 116444736010000000.
ULONGLONG FileTimeFromUnix(long long seconds, long nanoseconds) {
  // Times before 1601 cannot be expressed: they become 0.
  long long ticks = seconds * static_cast<long long>(kTicksPerSecond) + nanoseconds / 100;
  long long shifted = ticks + static_cast<long long>(kUnixEpochAsFileTime);
  return shifted < 0 ? 0 : static_cast<ULONGLONG>(shifted);
}

FILETIME SplitFileTime(ULONGLONG value) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFULL);
  time.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return time;
}

ULONGLONG JoinFileTime(const FILETIME& time) {
  return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Finds the signed distance from the Unix epoch without unsigned wrap: below the epoch the
// distance is worked out the other way and negated.
timespec UnixFromFileTime(ULONGLONG value) {
  long long ticks = static_cast<long long>(value - kUnixEpochAsFileTime);
  if (value < kUnixEpochAsFileTime) {
    ticks = -static_cast<long long>(kUnixEpochAsFileTime - value);
  }
  long long seconds = ticks / static_cast<long long>(kTicksPerSecond);
  long long rest = ticks % static_cast<long long>(kTicksPerSecond);
  // Division truncates toward zero, so a negative remainder is moved into [0, 10^7) by borrowing a
  // second; -5 ticks gives -1 s and 9999995 ticks, that is tv_nsec 999999500.
  if (rest < 0) {
    rest += static_cast<long long>(kTicksPerSecond);
    --seconds;
  }
  timespec result{};
  result.tv_sec = static_cast<time_t>(seconds);
  result.tv_nsec = static_cast<long>(rest * 100);
  return result;
}

// ---- Status of a file -----------------------------------------------------

struct FileStatus {
  // The three times are already in FILETIME ticks.
  mode_t mode = 0;
  ULONGLONG size = 0;
  DWORD links = 0;
  dev_t device = 0;
  ino_t inode = 0;
  ULONGLONG accessTime = 0;
  ULONGLONG writeTime = 0;
  ULONGLONG birthTime = 0;  // the change time where no birth time is recorded

  bool isDirectory() const { return S_ISDIR(mode); }
  bool isRegular() const { return S_ISREG(mode); }
  bool isLink() const { return S_ISLNK(mode); }
  // Only the owner's write bit decides; group and other bits play no part.
  bool readOnly() const { return (mode & S_IWUSR) == 0; }
};

// statx of a name in a folder (never following a last link), or of the
// descriptor itself when name is empty. Returns an errno.
int StatAt(int dirFd, const std::string& name, FileStatus& status) {
  // AT_SYMLINK_NOFOLLOW makes a link report itself, and AT_NO_AUTOMOUNT keeps the query from
  // mounting an automount point.
  struct statx info {};
  int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;
  if (name.empty()) {
    // With an empty name the descriptor itself is examined, which works for O_PATH descriptors
    // too.
    flags |= AT_EMPTY_PATH;
  }
  if (::statx(dirFd, name.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
    return errno;
  }
  status.mode = info.stx_mode;
  status.size = info.stx_size;
  status.links = info.stx_nlink;
  // makedev rebuilds one dev_t from the major and minor numbers statx gives apart, so keys made
  // here match across calls.
  status.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  status.inode = info.stx_ino;
  status.accessTime = FileTimeFromUnix(info.stx_atime.tv_sec, info.stx_atime.tv_nsec);
  status.writeTime = FileTimeFromUnix(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
  // The birth time is used only when the file system filled it, as stx_mask tells.
  if (info.stx_mask & STATX_BTIME) {
    status.birthTime = FileTimeFromUnix(info.stx_btime.tv_sec, info.stx_btime.tv_nsec);
  } else {
    status.birthTime = FileTimeFromUnix(info.stx_ctime.tv_sec, info.stx_ctime.tv_nsec);
  }
  return 0;
}

// ---- Per-file state (share modes, locks, kept attributes, descriptor) -----

struct FileKey {
  // Device and inode name one file whatever path or hard link reaches it; operator< orders by
  // device, then inode, for the std::map.
  dev_t device;
  ino_t inode;
  bool operator<(const FileKey& other) const {
    return device != other.device ? device < other.device : inode < other.inode;
  }
};

// One per open handle of the file, kept in its FileNode for the share checks of later opens and
// deletes.
struct OpenRecord {
  DWORD handle;
  DWORD access;
  DWORD share;
};

// Belongs to a handle value, not a thread; goes on unlock or when that handle closes.
struct RangeLock {
  DWORD handle;
  ULONGLONG offset;
  ULONGLONG length;
  bool exclusive;
};

// Half-open ranges: [0, 10) and [10, 15) do not overlap, while [0, 10) and [9, 10) do.
bool Overlaps(ULONGLONG offsetA, ULONGLONG lengthA, ULONGLONG offsetB, ULONGLONG lengthB) {
  // Zero-length ranges lock nothing. Ends never overflow: a lock's end was
  // checked when it was taken, and transfers are bounded by the caller.
  if (lengthA == 0 || lengthB == 0) {
    return false;
  }
  return offsetA < offsetB + lengthB && offsetB < offsetA + lengthA;
}

// Attributes that Linux cannot keep; held here for the life of the process.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY |
                                  FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A descriptor kept for a file, charged against one budget for the process.
class KeptDescriptor {
 public:
  // Keeps the byte count of every KeptDescriptor in one process-wide total checked against
  // kKeptDescriptorBudget.
  KeptDescriptor() = default;
  KeptDescriptor(const KeptDescriptor&) = delete;
  KeptDescriptor& operator=(const KeptDescriptor&) = delete;
  ~KeptDescriptor() { clear(); }

  bool empty() const { return m_bytes.empty(); }
  const std::string& bytes() const { return m_bytes; }
  // Replaces the descriptor; false (and nothing changed) when the budget
  // cannot take it.
  bool assign(const char* data, size_t size) {
    // Compare-and-swap loop: the new total is the current total minus this descriptor's old size
    // plus the new size, and a failed exchange reloads kept and tries again. A change that does
    // not grow the descriptor is allowed even over budget.
    size_t kept = Total().load();
    size_t next = 0;
    do {
      next = kept - m_bytes.size() + size;
      if (next > win32_standin::kKeptDescriptorBudget && size > m_bytes.size()) {
        return false;
      }
    } while (!Total().compare_exchange_weak(kept, next));
    m_bytes = std::string(data, size);  // exactly its size, no spare room
    return true;
  }
  // Returns this descriptor's bytes to the total; the destructor calls it, so a node that is
  // forgotten gives its bytes back.
  void clear() {
    Total() -= m_bytes.size();
    m_bytes = std::string();
  }

  // One counter for the process, also read by KeptDescriptorBytes.
  static std::atomic<size_t>& Total() {
    static std::atomic<size_t> total{0};
    return total;
  }

 private:
  std::string m_bytes;
};

// What the process keeps for one file beyond what Linux stores; every field is guarded by mutex,
// and lockReleased wakes lock waiters when a lock goes or a handle closes.
struct FileNode {
  std::mutex mutex;
  std::condition_variable lockReleased;
  std::vector<OpenRecord> opens;
  std::vector<RangeLock> locks;
  // Only bits of kKeptAttributes.
  DWORD keptAttributes = 0;
  // Folder write bits on disk are left alone; a folder's read-only attribute lives only here.
  bool directoryReadOnly = false;
  bool hasCreationTime = false;
  ULONGLONG creationTime = 0;
  KeptDescriptor descriptor;
};

class NodeRegistry {
 public:
  // Creates the node on first request: operator[] inserts a null pointer, which is then filled.
  std::shared_ptr<FileNode> get(const FileKey& key) {
    std::lock_guard<std::mutex> guard(m_mutex);
    auto& node = m_nodes[key];
    if (!node) {
      node = std::make_shared<FileNode>();
    }
    return node;
  }
  // Never creates, so a file no handle or setter has touched has no node and reports plain
  // defaults.
  std::shared_ptr<FileNode> find(const FileKey& key) {
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_nodes.find(key);
    return it == m_nodes.end() ? nullptr : it->second;
  }
  // The file is gone: a new file that gets its inode must not inherit its state.
  void forget(const FileKey& key) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_nodes.erase(key);
  }

 private:
  std::mutex m_mutex;
  std::map<FileKey, std::shared_ptr<FileNode>> m_nodes;
};

NodeRegistry& Nodes() {
  static NodeRegistry registry;
  return registry;
}

// A link reports only the reparse-point bit. Example: a regular file without the owner write bit
// and with HIDDEN kept gives READONLY | HIDDEN = 0x3, and a writable file with nothing kept gives
// NORMAL, 0x80.
DWORD AttributesOf(const FileStatus& status, const FileNode* node) {
  DWORD attributes = 0;
  if (status.isLink()) {
    return FILE_ATTRIBUTE_REPARSE_POINT;
  }
  if (status.isDirectory()) {
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (node && node->directoryReadOnly) {
      attributes |= FILE_ATTRIBUTE_READONLY;
    }
  } else if (status.readOnly()) {
    attributes |= FILE_ATTRIBUTE_READONLY;
  }
  if (node) {
    attributes |= node->keptAttributes;
  }
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

// Attributes and creation time, with what this process keeps for the file.
struct Described {
  DWORD attributes;
  ULONGLONG creationTime;
};

// Looks the node up without creating it, so querying a file never adds to the registry.
Described Describe(const FileStatus& status) {
  std::shared_ptr<FileNode> node = Nodes().find(FileKey{status.device, status.inode});
  if (!node) {
    return {AttributesOf(status, nullptr), status.birthTime};
  }
  std::lock_guard<std::mutex> guard(node->mutex);
  return {AttributesOf(status, node.get()),
          node->hasCreationTime ? node->creationTime : status.birthTime};
}

// Folds the 64-bit device number to 32 bits by XOR of its halves, so two devices can share a
// serial.
DWORD VolumeSerialOf(dev_t device) {
  auto value = static_cast<ULONGLONG>(device);
  return static_cast<DWORD>(value ^ (value >> 32));
}

// ---- Access rights --------------------------------------------------------

bool WantsRead(DWORD access) {
  // GENERIC_EXECUTE, MAXIMUM_ALLOWED and FILE_EXECUTE count as read access here.
  return (access & (GENERIC_READ | GENERIC_ALL | GENERIC_EXECUTE | MAXIMUM_ALLOWED |
                    FILE_READ_DATA | FILE_EXECUTE)) != 0;
}

bool WantsWrite(DWORD access) {
  return (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
}

bool WantsDelete(DWORD access) { return (access & (DELETE | GENERIC_ALL)) != 0; }

bool MayWriteAttributes(DWORD access) {
  return (access & (GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED | FILE_WRITE_ATTRIBUTES)) != 0;
}

// Only data and delete rights matter; an open for attributes alone takes no part in share checks.
bool TakesPartInSharing(DWORD access) {
  return WantsRead(access) || WantsWrite(access) || WantsDelete(access);
}

bool SharingConflicts(DWORD access, DWORD share, const OpenRecord& open) {
  // Opens for attributes only neither check nor restrict anyone, as on Windows.
  if (!TakesPartInSharing(access) || !TakesPartInSharing(open.access)) {
    return false;
  }
  // Checked both ways: the new open must fit the old open's share mode and the old open the new
  // one's. Example: an old reader sharing only FILE_SHARE_READ blocks a new writer, and a new
  // reader sharing nothing is blocked by any old reader.
  return (WantsRead(access) && !(open.share & FILE_SHARE_READ)) ||
         (WantsWrite(access) && !(open.share & FILE_SHARE_WRITE)) ||
         (WantsDelete(access) && !(open.share & FILE_SHARE_DELETE)) ||
         (WantsRead(open.access) && !(share & FILE_SHARE_READ)) ||
         (WantsWrite(open.access) && !(share & FILE_SHARE_WRITE)) ||
         (WantsDelete(open.access) && !(share & FILE_SHARE_DELETE));
}

// True when some handle of the file was opened without FILE_SHARE_DELETE, so
// the file may not be deleted, renamed or replaced.
bool DeleteBlocked(const FileStatus& status) {
  // Without a node no handle is open, so nothing blocks.
  std::shared_ptr<FileNode> node = Nodes().find(FileKey{status.device, status.inode});
  if (!node) {
    return false;
  }
  std::lock_guard<std::mutex> guard(node->mutex);
  return std::any_of(node->opens.begin(), node->opens.end(), [](const OpenRecord& open) {
    return TakesPartInSharing(open.access) && !(open.share & FILE_SHARE_DELETE);
  });
}

// ---- Paths ----------------------------------------------------------------

bool IsReservedDeviceName(const std::u16string& component) {
  // The part before the first dot, without trailing spaces, names a device on
  // Windows whatever follows ("nul.txt" is the NUL device).
  std::u16string base = component.substr(0, component.find(u'.'));
  // Example: "com1 .log" gives base "com1 ", trimmed to "com1", upper "COM1", which is a device.
  while (!base.empty() && base.back() == u' ') {
    base.pop_back();
  }
  std::string upper;
  for (char16_t c : base) {
    if (c > 0x7F) {
      // Superscript digits also make COM and LPT devices.
      if ((c == 0xB9 || c == 0xB2 || c == 0xB3) && upper.size() == 3) {
        upper.push_back('1');
        continue;
      }
      return false;
    }
    // Only ASCII letters are upper-cased; any other unit above 0x7F has already returned false.
    upper.push_back(static_cast<char>(c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c));
  }
  static const char* const kNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* name : kNames) {
    if (upper == name) {
      return true;
    }
  }
  // Any digit 0 to 9 after COM or LPT counts.
  return upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
         upper[3] >= '0' && upper[3] <= '9';
}

bool HasWildcard(const std::u16string& component) {
  return component.find_first_of(u"*?") != std::u16string::npos;
}

// A Win32 path split into its drive and the UTF-8 names below the drive's root.
struct Win32Path {
  // Always upper case once ParsePath has run.
  WCHAR drive = 0;
  std::vector<std::string> components;
  std::u16string lastWide;  // the last component as given (for wildcard matching)
};

// Every check runs before the path reaches the host: length, drive form, each component's
// characters and length, trailing dot or space, device names and valid UTF-16. Wildcards pass only
// in the last component and only when wildcardsInLast is set.
DWORD ParsePath(LPCWSTR path, bool wildcardsInLast, Win32Path& out) {
  if (path == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  size_t length = 0;
  while (path[length] != 0) {
    // A path of 259 units plus its 0 fits MAX_PATH; 260 units or more is refused.
    if (++length >= MAX_PATH) {
      return ERROR_FILENAME_EXCED_RANGE;  // refused, never cut
    }
  }
  std::u16string text(path, length);
  // Only "X:" or "X:\...": no UNC, device, relative or drive-relative forms.
  if (length < 2 || text[1] != u':' ||
      !((text[0] >= u'A' && text[0] <= u'Z') || (text[0] >= u'a' && text[0] <= u'z'))) {
    return ERROR_INVALID_NAME;
  }
  // Refuses "C:foo", a name relative to the drive's current folder, while "C:" alone names the
  // root.
  if (length > 2 && text[2] != u'\\') {
    return ERROR_INVALID_NAME;
  }
  out.drive = static_cast<WCHAR>(text[0] >= u'a' ? text[0] - u'a' + u'A' : text[0]);
  out.components.clear();
  out.lastWide.clear();

  std::vector<std::u16string> parts;
  size_t start = 2;
  // Splits at each backslash and skips empty pieces, so "C:\a\\b\" gives the components a and b.
  while (start <= length) {
    size_t end = text.find(u'\\', start);
    if (end == std::u16string::npos) {
      end = length;
    }
    if (end > start) {
      parts.push_back(text.substr(start, end - start));
    }
    start = end + 1;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::u16string& part = parts[i];
    bool last = i + 1 == parts.size();
    bool wildcards = last && wildcardsInLast && HasWildcard(part);
    // Components are limited to 255 UTF-16 units each.
    if (part.size() > 255) {
      return ERROR_FILENAME_EXCED_RANGE;
    }
    for (char16_t c : part) {
      if (c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' ||
          c == u'/') {
        return ERROR_INVALID_NAME;
      }
      if ((c == u'*' || c == u'?') && !wildcards) {
        return ERROR_INVALID_NAME;
      }
    }
    // "." and "..", and names that Windows would trim to something else.
    if (!wildcards && (part.back() == u'.' || part.back() == u' ')) {
      return ERROR_INVALID_NAME;
    }
    if (part == u"." || part == u"..") {
      return ERROR_INVALID_NAME;
    }
    if (!wildcards && IsReservedDeviceName(part)) {
      return ERROR_INVALID_NAME;
    }
    std::string utf8;
    try {
      utf8::utf16to8(part.begin(), part.end(), std::back_inserter(utf8));
    } catch (const utf8::exception&) {
      return ERROR_INVALID_NAME;  // an unpaired surrogate names no file
    }
    out.components.push_back(std::move(utf8));
    if (last) {
      out.lastWide = part;
    }
  }
  return ERROR_SUCCESS;
}

// An O_PATH descriptor of the drive's folder is enough for the *at calls that follow, whatever the
// folder's read permission.
DWORD OpenDriveRoot(WCHAR drive, Fd& root) {
  std::string folder;
  if (!win32_standin::DriveFolder(drive, &folder)) {
    return ERROR_PATH_NOT_FOUND;
  }
  root.reset(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  return root.valid() ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
}

// A path resolved beneath its drive's folder: the folder that holds the last
// component, open, and that component's name (empty for the root itself).
struct Resolved {
  // folder stays open so every later *at call works relative to the same resolved folder.
  Fd folder;
  std::string leaf;
  bool isRoot() const { return leaf.empty(); }
};

// Walks the folders of the path one at a time, never following a link.
DWORD ResolveComponents(WCHAR drive, const std::vector<std::string>& components, Resolved& out) {
  Fd current;
  DWORD error = OpenDriveRoot(drive, current);
  if (error != ERROR_SUCCESS) {
    return error;
  }
  // Every component but the last is opened as a folder with O_NOFOLLOW, so a link in mid-path
  // fails instead of leading out of the drive's folder.
  for (size_t i = 0; i + 1 < components.size(); ++i) {
    int next = ::openat(current.get(), components[i].c_str(),
                        O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      int cause = errno;
      FileStatus status;
      // A link fails here with ENOTDIR, like a plain file, so the name is examined to report a
      // link as access denied and anything else as path not found.
      if (StatAt(current.get(), components[i], status) == 0 && status.isLink()) {
        return ERROR_ACCESS_DENIED;  // links are never followed
      }
      return cause == ENOENT || cause == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(cause);
    }
    current.reset(next);
  }
  out.folder = std::move(current);
  // With no components the path is the root: leaf stays empty and folder is the root itself.
  out.leaf = components.empty() ? std::string() : components.back();
  return ERROR_SUCCESS;
}

DWORD Resolve(LPCWSTR path, Resolved& out) {
  Win32Path parsed;
  DWORD error = ParsePath(path, false, parsed);
  if (error != ERROR_SUCCESS) {
    return error;
  }
  return ResolveComponents(parsed.drive, parsed.components, out);
}

// The status of the resolved name itself (the link, for a link).
DWORD StatResolved(const Resolved& resolved, FileStatus& status) {
  int error = StatAt(resolved.folder.get(), resolved.leaf, status);
  return error == 0 ? ERROR_SUCCESS : ErrorFromErrno(error);
}

// Opens the resolved name as an O_PATH descriptor that is not a link.
DWORD OpenResolvedPath(const Resolved& resolved, Fd& fd, FileStatus& status) {
  // The root has no leaf, so it is reopened through "." of its own descriptor.
  if (resolved.isRoot()) {
    fd.reset(::openat(resolved.folder.get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  } else {
    fd.reset(::openat(resolved.folder.get(), resolved.leaf.c_str(),
                      O_PATH | O_NOFOLLOW | O_CLOEXEC));
  }
  if (!fd.valid()) {
    return ErrorFromErrno(errno);
  }
  int error = StatAt(fd.get(), std::string(), status);
  if (error != 0) {
    return ErrorFromErrno(error);
  }
  // O_PATH with O_NOFOLLOW opens a link itself rather than failing, so the type is checked after
  // the open.
  if (status.isLink()) {
    return ERROR_ACCESS_DENIED;
  }
  return ERROR_SUCCESS;
}

// ---- Handles --------------------------------------------------------------

struct FileObject {
  Fd fd;
  // The handle's number, set by HandleTable::add; locks and share records are tagged with it.
  DWORD value = 0;
  DWORD access = 0;
  DWORD share = 0;
  bool directory = false;
  bool pathOnly = false;  // opened without data access (O_PATH)
  FileKey key{};
  std::shared_ptr<FileNode> node;

  std::mutex positionMutex;  // serialises moves of the position and transfers that use it
  ULONGLONG position = 0;
  bool closed = false;  // guarded by node->mutex; ends waits for locks
};

// Counts folder entries read other than . and .., as FolderEntriesRead reports.
std::atomic<size_t> g_folderEntriesRead{0};

// Deleter so the unique_ptr closes the stream, and with it the descriptor fdopendir took.
struct CloseDir {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// A listing in progress. The folder is read as the listing is consumed, one
// entry per FindNextFileW, so a folder of any size costs one entry at a time
// and a caller that stops early never reads the rest.
struct FindObject {
  std::mutex mutex;
  std::vector<WIN32_FIND_DATAW> queued;  // handed out before the folder's own entries
  // Index of the next queued entry to hand out.
  size_t nextQueued = 0;
  std::unique_ptr<DIR, CloseDir> folder;  // null for a single name, and once read to its end
  // Matched case-insensitively, for ASCII letters, against each UTF-16 name.
  std::u16string pattern;

  // The next entry of the listing; false at its end.
  bool next(WIN32_FIND_DATAW& data);
};

class HandleTable {
 public:
  // Exactly one of file and find is expected non-null; the value goes to whichever is given, and
  // only a file learns its value.
  HANDLE add(std::shared_ptr<FileObject> file, std::shared_ptr<FindObject> find) {
    std::lock_guard<std::mutex> guard(m_mutex);
    // Values grow and are not reused while the process lives, so a stale
    // handle never reaches a newer object. They stay below 2^31 so that a
    // value widened with its sign is the same number.
    DWORD value;
    do {
      // Starting from 0x1000, the first value given is 0x1004 and each later one 4 more; past
      // 0x7FFFFFF0 the count restarts at 0x1004, skipping any value still in either map.
      m_next = m_next >= 0x7FFFFFF0U ? 0x1004U : m_next + 4;
      value = m_next;
    } while (m_files.count(value) != 0 || m_finds.count(value) != 0);
    if (file) {
      file->value = value;
      m_files[value] = std::move(file);
    } else {
      m_finds[value] = std::move(find);
    }
    // The number rides in the pointer's bits; ValueOf turns it back.
    return reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(value));
  }

  std::shared_ptr<FileObject> file(HANDLE handle) {
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_files.find(ValueOf(handle));
    return it == m_files.end() ? nullptr : it->second;
  }

  std::shared_ptr<FindObject> find(HANDLE handle) {
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_finds.find(ValueOf(handle));
    return it == m_finds.end() ? nullptr : it->second;
  }

  // Removes the entry so no later lookup finds the handle; calls already holding the shared_ptr
  // keep the object, and its descriptor, alive.
  std::shared_ptr<FileObject> takeFile(HANDLE handle) {
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_files.find(ValueOf(handle));
    if (it == m_files.end()) {
      return nullptr;
    }
    std::shared_ptr<FileObject> file = std::move(it->second);
    m_files.erase(it);
    return file;
  }

  bool removeFind(HANDLE handle) {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_finds.erase(ValueOf(handle)) != 0;
  }

  size_t fileCount() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_files.size();
  }

 private:
  // A pointer above 32 bits cannot be a value made here, so it maps to 0, which add never hands
  // out.
  static DWORD ValueOf(HANDLE handle) {
    auto raw = reinterpret_cast<UINT_PTR>(handle);
    return raw > 0xFFFFFFFFU ? 0 : static_cast<DWORD>(raw);
  }

  std::mutex m_mutex;
  DWORD m_next = 0x1000;
  std::unordered_map<DWORD, std::shared_ptr<FileObject>> m_files;
  std::unordered_map<DWORD, std::shared_ptr<FindObject>> m_finds;
};

HandleTable& Handles() {
  static HandleTable table;
  return table;
}

// Checks a transfer of [offset, offset + length) against the locks that
// other handles (and, for writes, shared locks of any handle) hold.
bool TransferBlocked(const FileObject& file, ULONGLONG offset, ULONGLONG length, bool write) {
  std::lock_guard<std::mutex> guard(file.node->mutex);
  for (const RangeLock& lock : file.node->locks) {
    if (!Overlaps(offset, length, lock.offset, lock.length)) {
      continue;
    }
    bool own = lock.handle == file.value;
    if (lock.exclusive ? !own : write) {
      return true;
    }
  }
  return false;
}

// A folder counts as size 0.
int CurrentSize(const FileObject& file, ULONGLONG& size) {
  FileStatus status;
  int error = StatAt(file.fd.get(), std::string(), status);
  if (error == 0) {
    size = status.isDirectory() ? 0 : status.size;
  }
  return error;
}

// ---- Finding --------------------------------------------------------------

char16_t FoldCase(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// '?' matches any one unit and letters compare without ASCII case. Example: "*.TXT" against
// "a.txt": '*' records a back-track point, '.' fails on 'a', so the star takes 'a' and matching
// resumes at '.'.
bool WildcardMatch(const char16_t* pattern, size_t patternLength, const char16_t* name,
                   size_t nameLength) {
  // Iterative match with one back-track point for the last '*'.
  size_t p = 0, n = 0, starP = SIZE_MAX, starN = 0;
  while (n < nameLength) {
    if (p < patternLength && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (p < patternLength && (pattern[p] == u'?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
      ++p;
      ++n;
    } else if (starP != SIZE_MAX) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  // Trailing stars match the empty rest, so "a*" matches "a".
  while (p < patternLength && pattern[p] == u'*') {
    ++p;
  }
  return p == patternLength;
}

// Returns false and leaves data untouched for a name of MAX_PATH units or more; otherwise zeroes
// data first, so cFileName ends in a 0 and the short name stays empty.
bool FillFindData(const std::u16string& name, const FileStatus& status, WIN32_FIND_DATAW& data) {
  if (name.size() >= MAX_PATH) {
    return false;
  }
  std::memset(&data, 0, sizeof data);
  Described described = Describe(status);
  data.dwFileAttributes = described.attributes;
  data.ftCreationTime = SplitFileTime(described.creationTime);
  data.ftLastAccessTime = SplitFileTime(status.accessTime);
  data.ftLastWriteTime = SplitFileTime(status.writeTime);
  // Only regular files report a size; folders report 0.
  ULONGLONG size = status.isRegular() ? status.size : 0;
  data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFU);
  std::copy(name.begin(), name.end(), data.cFileName);
  return true;
}

// Queued entries (a single name, or . and ..) come first, then the folder's entries as they are
// read.
bool FindObject::next(WIN32_FIND_DATAW& data) {
  if (nextQueued < queued.size()) {
    data = queued[nextQueued++];
    return true;
  }
  while (folder) {
    // Cleared before each read as readdir needs; end of folder and a read error both end the
    // listing here.
    errno = 0;
    dirent* entry = ::readdir(folder.get());
    if (entry == nullptr) {
      // Dropping the stream at the end closes the folder, so a listing read through holds no
      // descriptor.
      folder.reset();
      break;
    }
    std::string name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    ++g_folderEntriesRead;
    std::u16string wide;
    try {
      utf8::utf8to16(name.begin(), name.end(), std::back_inserter(wide));
    } catch (const utf8::exception&) {
      continue;  // a name that is not UTF-8 has no Windows spelling
    }
    if (!WildcardMatch(pattern.data(), pattern.size(), wide.data(), wide.size())) {
      continue;
    }
    FileStatus status;
    // Examined relative to the listing's own descriptor, never following a link.
    if (StatAt(::dirfd(folder.get()), name, status) != 0) {
      continue;  // removed meanwhile
    }
    if (FillFindData(wide, status, data)) {  // false for a name too long for Windows
      return true;
    }
  }
  return false;
}

}  // namespace

// ---- Handles --------------------------------------------------------------

BOOL CloseHandle(HANDLE object) {
  // Only file handles are closed here; listings go through FindClose.
  std::shared_ptr<FileObject> file = Handles().takeFile(object);
  if (!file) {
    return Fail(ERROR_INVALID_HANDLE);
  }
  {
    std::lock_guard<std::mutex> guard(file->node->mutex);
    auto& opens = file->node->opens;
    // Drops its share record and every lock it holds, then marks it closed under the same mutex,
    // so a TakeLock waiting through this handle wakes and fails with ERROR_INVALID_HANDLE.
    opens.erase(std::remove_if(opens.begin(), opens.end(),
                               [&](const OpenRecord& open) { return open.handle == file->value; }),
                opens.end());
    auto& locks = file->node->locks;
    locks.erase(std::remove_if(locks.begin(), locks.end(),
                               [&](const RangeLock& lock) { return lock.handle == file->value; }),
                locks.end());
    file->closed = true;
  }
  file->node->lockReleased.notify_all();
  // The descriptor closes when the last call still using the object returns.
  return Succeed();
}

// ---- Opening --------------------------------------------------------------

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES /*securityAttributes*/, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE /*templateFile*/) {
  // Dispositions are checked before the path, so a bad one fails without touching the disk.
  if (creationDisposition < CREATE_NEW || creationDisposition > TRUNCATE_EXISTING) {
    return FailHandle(ERROR_INVALID_PARAMETER);
  }
  // Truncating an existing file needs write access.
  if (creationDisposition == TRUNCATE_EXISTING && !WantsWrite(desiredAccess)) {
    return FailHandle(ERROR_INVALID_PARAMETER);
  }
  Resolved resolved;
  DWORD error = Resolve(fileName, resolved);
  if (error != ERROR_SUCCESS) {
    return FailHandle(error);
  }
  // Runs the drive's hook after the path is parsed and resolved and before anything is examined or
  // opened; fileName[0] is the drive letter Resolve has already checked.
  win32_standin::BeforeOpen(fileName[0]);
  const bool backupSemantics = (flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) != 0;
  // Only attributes a new or replaced file takes on; any others in the argument are dropped.
  const DWORD newAttributes = flagsAndAttributes & (kKeptAttributes | FILE_ATTRIBUTE_READONLY);

  auto file = std::make_shared<FileObject>();
  file->access = desiredAccess;
  file->share = shareMode & (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  bool existed = false;
  bool created = false;
  FileStatus status;

  // At most two attempts: a file that vanishes between the look and the open, or appears between
  // the look and the O_EXCL create, is looked at once more; failing again gives access denied.
  for (int attempt = 0; attempt < 2 && !file->fd.valid(); ++attempt) {
    int statError = StatAt(resolved.folder.get(), resolved.leaf, status);
    if (statError != 0 && statError != ENOENT) {
      return FailHandle(ErrorFromErrno(statError));
    }
    existed = statError == 0;
    if (existed) {
      // Links and special files such as devices, pipes and sockets are refused before any open.
      if (status.isLink() || !(status.isRegular() || status.isDirectory())) {
        return FailHandle(ERROR_ACCESS_DENIED);
      }
      if (creationDisposition == CREATE_NEW) {
        return FailHandle(ERROR_FILE_EXISTS);
      }
      if (status.isDirectory()) {
        // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS and never with a disposition that
        // would truncate.
        if (!backupSemantics || creationDisposition == CREATE_ALWAYS ||
            creationDisposition == TRUNCATE_EXISTING) {
          return FailHandle(ERROR_ACCESS_DENIED);
        }
        file->directory = true;
        const char* name = resolved.isRoot() ? "." : resolved.leaf.c_str();
        file->fd.reset(::openat(resolved.folder.get(), name,
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // A folder the caller cannot read still opens, as an O_PATH descriptor marked pathOnly
        // that allows queries but no data.
        if (!file->fd.valid() && errno == EACCES) {
          file->pathOnly = true;
          file->fd.reset(::openat(resolved.folder.get(), name,
                                  O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
      } else {
        bool truncating =
            creationDisposition == CREATE_ALWAYS || creationDisposition == TRUNCATE_EXISTING;
        if (status.readOnly() && (WantsWrite(desiredAccess) || truncating)) {
          return FailHandle(ERROR_ACCESS_DENIED);  // honoured even for the super-user
        }
        int mode = O_RDONLY;
        if (WantsWrite(desiredAccess) || truncating) {
          mode = O_RDWR;
        }
        // O_NONBLOCK: a file swapped for a pipe after the check must not hang us.
        file->fd.reset(::openat(resolved.folder.get(), resolved.leaf.c_str(),
                                mode | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // Falls back to O_PATH only when the caller asked for no data at all, such as an open for
        // attributes.
        if (!file->fd.valid() && errno == EACCES && !WantsRead(desiredAccess) &&
            !WantsWrite(desiredAccess) && !truncating) {
          file->pathOnly = true;
          file->fd.reset(::openat(resolved.folder.get(), resolved.leaf.c_str(),
                                  O_PATH | O_NOFOLLOW | O_CLOEXEC));
        }
      }
      if (!file->fd.valid()) {
        if (errno == ENOENT) {
          continue;  // gone meanwhile: look again
        }
        return FailHandle(ErrorFromErrno(errno));
      }
    } else {
      if (creationDisposition == OPEN_EXISTING || creationDisposition == TRUNCATE_EXISTING) {
        return FailHandle(ERROR_FILE_NOT_FOUND);
      }
      // The drive's root can never be created.
      if (resolved.isRoot()) {
        return FailHandle(ERROR_ACCESS_DENIED);
      }
      // O_EXCL makes creation fail if the name appears meanwhile; the new file gets mode 0644 less
      // the umask.
      file->fd.reset(::openat(resolved.folder.get(), resolved.leaf.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                              0644));
      if (!file->fd.valid()) {
        if (errno == EEXIST) {
          continue;  // made meanwhile: open it as existing
        }
        return FailHandle(ErrorFromErrno(errno));
      }
      created = true;
    }
  }
  if (!file->fd.valid()) {
    return FailHandle(ERROR_ACCESS_DENIED);
  }
  // Checked again on the open descriptor, since the name may now lead somewhere other than what
  // was examined before.
  int statError = StatAt(file->fd.get(), std::string(), status);
  if (statError != 0) {
    return FailHandle(ErrorFromErrno(statError));
  }
  if (!(status.isRegular() || status.isDirectory())) {
    return FailHandle(ERROR_ACCESS_DENIED);
  }
  // Blocking mode is restored for the data calls once the file is known to be regular or a folder.
  if (!file->pathOnly) {
    int flags = ::fcntl(file->fd.get(), F_GETFL);
    if (flags >= 0) {
      ::fcntl(file->fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
  }
  file->key = FileKey{status.device, status.inode};
  file->node = Nodes().get(file->key);

  // Share modes, then (only when they allow it) truncation.
  DWORD value;
  {
    std::lock_guard<std::mutex> guard(file->node->mutex);
    for (const OpenRecord& open : file->node->opens) {
      if (SharingConflicts(file->access, file->share, open)) {
        // A file this call created is removed again, so a refused create leaves nothing behind.
        if (created) {
          ::unlinkat(resolved.folder.get(), resolved.leaf.c_str(), 0);
        }
        return FailHandle(ERROR_SHARING_VIOLATION);
      }
    }
    // Truncation waits until the share checks pass, so a refused open never empties the file.
    if (existed && !file->directory &&
        (creationDisposition == CREATE_ALWAYS || creationDisposition == TRUNCATE_EXISTING)) {
      if (::ftruncate(file->fd.get(), 0) != 0) {
        return FailHandle(ErrorFromErrno(errno));
      }
    }
    // A new or replaced file drops what the node kept for the old content: attributes, creation
    // time and descriptor.
    if (created || (existed && creationDisposition == CREATE_ALWAYS)) {
      file->node->keptAttributes = newAttributes & kKeptAttributes;
      file->node->hasCreationTime = false;
      file->node->descriptor.clear();
      // 07555 clears every write bit and keeps the rest: 0644 becomes 0444.
      if (newAttributes & FILE_ATTRIBUTE_READONLY) {
        ::fchmod(file->fd.get(), status.mode & 07555);
      }
    }
    // Registered under the node's lock so that two opens cannot both pass.
    HANDLE handle = Handles().add(file, nullptr);
    value = file->value;
    file->node->opens.push_back(OpenRecord{value, file->access, file->share});
    // On success ERROR_ALREADY_EXISTS tells the caller that CREATE_ALWAYS or OPEN_ALWAYS found an
    // existing file.
    SetLastError(existed && (creationDisposition == CREATE_ALWAYS ||
                             creationDisposition == OPEN_ALWAYS)
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    return handle;
  }
}

// ---- Data -----------------------------------------------------------------

namespace {

// Reads or writes at an offset until done, the end of the file or an error.
ssize_t TransferAt(int fd, void* buffer, size_t length, ULONGLONG offset, bool write) {
  // Loops because pread and pwrite may move fewer bytes than asked; EINTR retries and 0 ends a
  // read at end of file. An error after some bytes returns the count so far.
  size_t done = 0;
  while (done < length) {
    ssize_t n = write ? ::pwrite(fd, static_cast<const char*>(buffer) + done, length - done,
                                 static_cast<off_t>(offset + done))
                      : ::pread(fd, static_cast<char*>(buffer) + done, length - done,
                                static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    if (n == 0) {
      break;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// The largest off_t, the highest offset Linux file calls take.
constexpr ULONGLONG kLargestOffset = static_cast<ULONGLONG>(LLONG_MAX);

// Checks the handle, rights and range in turn, takes the offset from OVERLAPPED or from the
// position, refuses ranges other handles have locked, moves the data and leaves the position after
// the last byte moved.
BOOL Transfer(HANDLE handle, void* buffer, DWORD length, LPDWORD transferred,
              LPOVERLAPPED overlapped, bool write) {
  if (transferred) {
    *transferred = 0;
  }
  std::shared_ptr<FileObject> file = Handles().file(handle);
  if (!file) {
    return Fail(ERROR_INVALID_HANDLE);
  }
  // Either a count pointer or an OVERLAPPED must be given.
  if (transferred == nullptr && overlapped == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (buffer == nullptr && length > 0) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (file->directory || file->pathOnly ||
      !(write ? WantsWrite(file->access) : WantsRead(file->access))) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  // FILE_APPEND_DATA without any other write right: every write goes to the file's current end,
  // whatever offset or position was given.
  bool appendOnly = write && (file->access & FILE_APPEND_DATA) &&
                    !(file->access & (FILE_WRITE_DATA | GENERIC_WRITE | GENERIC_ALL));
  // Without an explicit offset the position is read, used and moved as one step.
  std::unique_lock<std::mutex> positionGuard(file->positionMutex, std::defer_lock);
  ULONGLONG offset;
  if (overlapped) {
    // The 64-bit offset is (OffsetHigh << 32) | Offset.
    offset = (static_cast<ULONGLONG>(overlapped->OffsetHigh) << 32) | overlapped->Offset;
  } else {
    positionGuard.lock();
    offset = file->position;
  }
  if (appendOnly) {
    int error = CurrentSize(*file, offset);
    if (error != 0) {
      return Fail(ErrorFromErrno(error));
    }
  }
  // Start and end must both fit in off_t: offset LLONG_MAX - 10 with length 20 is refused.
  if (offset > kLargestOffset || length > kLargestOffset - offset) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (TransferBlocked(*file, offset, length, write)) {
    return Fail(ERROR_LOCK_VIOLATION);
  }
  // When the position mutex is held it stays held across the transfer, so two transfers at the
  // current position cannot use the same offset.
  ssize_t done = TransferAt(file->fd.get(), buffer, length, offset, write);
  if (done < 0) {
    return Fail(ErrorFromErrno(errno));
  }
  if (transferred) {
    *transferred = static_cast<DWORD>(done);
  }
  if (!positionGuard.owns_lock()) {
    positionGuard.lock();  // a synchronous handle's position follows positioned transfers too
  }
  // Example: reading 100 bytes at 50 from a 120-byte file moves 70 and leaves the position at 120.
  file->position = offset + static_cast<ULONGLONG>(done);
  // A short write is reported as a full disk, with the count already set.
  if (write && static_cast<DWORD>(done) < length) {
    return Fail(ERROR_DISK_FULL);
  }
  return Succeed();
}

// Computes the new position from the start, the current position or the current size, all under
// the position mutex.
BOOL MovePosition(HANDLE handle, LONGLONG distance, DWORD moveMethod, ULONGLONG& newPosition) {
  std::shared_ptr<FileObject> file = Handles().file(handle);
  if (!file) {
    return Fail(ERROR_INVALID_HANDLE);
  }
  std::lock_guard<std::mutex> guard(file->positionMutex);
  long long base;
  switch (moveMethod) {
    case FILE_BEGIN: base = 0; break;
    case FILE_CURRENT: base = static_cast<long long>(file->position); break;
    case FILE_END: {
      ULONGLONG size = 0;
      int error = CurrentSize(*file, size);
      if (error != 0) {
        return Fail(ErrorFromErrno(error));
      }
      base = static_cast<long long>(size);
      break;
    }
    default: return Fail(ERROR_INVALID_PARAMETER);
  }
  long long target;
  // An overflowing sum is refused as a bad parameter, and a sum below zero as a negative seek.
  if (__builtin_add_overflow(base, distance, &target)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (target < 0) {
    return Fail(ERROR_NEGATIVE_SEEK);
  }
  file->position = static_cast<ULONGLONG>(target);
  newPosition = file->position;
  return Succeed();
}

}  // namespace

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD numberOfBytesToRead, LPDWORD numberOfBytesRead,
              LPOVERLAPPED overlapped) {
  return Transfer(file, buffer, numberOfBytesToRead, numberOfBytesRead, overlapped, false);
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD numberOfBytesToWrite,
               LPDWORD numberOfBytesWritten, LPOVERLAPPED overlapped) {
  return Transfer(file, const_cast<void*>(buffer), numberOfBytesToWrite, numberOfBytesWritten,
                  overlapped, true);
}

// With a high part, both halves form one signed 64-bit distance; without one the LONG is
// sign-extended, so -1 moves one byte back.
DWORD SetFilePointer(HANDLE file, LONG distanceToMove, PLONG distanceToMoveHigh, DWORD moveMethod) {
  LONGLONG distance = distanceToMove;
  if (distanceToMoveHigh) {
    distance = static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*distanceToMoveHigh)) << 32) |
                                     static_cast<DWORD>(distanceToMove));
  }
  std::shared_ptr<FileObject> object = Handles().file(file);
  // Example: from position 0xFFFFFF00, a FILE_CURRENT move of 0x100 would reach 0x100000000 and is
  // refused.
  if (object && !distanceToMoveHigh) {
    // Without a high part the new position must fit in 32 bits; checked
    // before moving so that a refused move leaves the position alone.
    std::lock_guard<std::mutex> guard(object->positionMutex);
    long long base = moveMethod == FILE_CURRENT ? static_cast<long long>(object->position) : 0;
    if (moveMethod == FILE_END) {
      ULONGLONG size = 0;
      if (CurrentSize(*object, size) == 0) {
        base = static_cast<long long>(size);
      }
    }
    if (base + distance > static_cast<long long>(0xFFFFFFFEU)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
    }
  }
  ULONGLONG position = 0;
  if (!MovePosition(file, distance, moveMethod, position)) {
    return INVALID_SET_FILE_POINTER;
  }
  // The high part is written back only on success.
  if (distanceToMoveHigh) {
    *distanceToMoveHigh = static_cast<LONG>(position >> 32);
  }
  // A position whose low part is all ones is told apart by the last error 0.
  return static_cast<DWORD>(position & 0xFFFFFFFFU);
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distanceToMove, PLARGE_INTEGER newFilePointer,
                      DWORD moveMethod) {
  ULONGLONG position = 0;
  if (!MovePosition(file, distanceToMove.QuadPart, moveMethod, position)) {
    return FALSE;
  }
  if (newFilePointer) {
    newFilePointer->QuadPart = static_cast<LONGLONG>(position);
  }
  return TRUE;
}

// Cuts or extends the file to the current position, which does not move.
BOOL SetEndOfFile(HANDLE handle) {
  std::shared_ptr<FileObject> file = Handles().file(handle);
  if (!file) {
    return Fail(ERROR_INVALID_HANDLE);
  }
  if (file->directory || file->pathOnly || !WantsWrite(file->access)) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  std::lock_guard<std::mutex> guard(file->positionMutex);
  if (file->position > kLargestOffset) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (::ftruncate(file->fd.get(), static_cast<off_t>(file->position)) != 0) {
    return Fail(ErrorFromErrno(errno));
  }
  return Succeed();
}

BOOL FlushFileBuffers(HANDLE handle) {
  std::shared_ptr<FileObject> file = Handles().file(handle);
  if (!file) {
    return Fail(ERROR_INVALID_HANDLE);
  }
  if (file->directory || file->pathOnly || !WantsWrite(file->access)) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  if (::fsync(file->fd.get()) != 0) {
    return Fail(ErrorFromErrno(errno));
  }
  return Succeed();
}

BOOL GetFileSizeEx(HANDLE handle, PLARGE_INTEGER fileSize) {
  std::shared_ptr<FileObject> file = Handles().file(handle);
  if (!file) {
    return Fail(ERROR_INVALID_HANDLE);
  }
  if (fileSize == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  ULONGLONG size = 0;
  int error = CurrentSize(*file, size);
  if (error != 0) {
    return Fail(ErrorFromErrno(error));
  }
  fileSize->QuadPart = static_cast<LONGLONG>(size);
  return Succeed();
}

// ---- Byte-range locks -----------------------------------------------------

namespace {

// Waits on lockReleased until no conflicting lock remains, checking closed on every wake since
// CloseHandle wakes waiters too.
BOOL TakeLock(HANDLE handle, ULONGLONG offset, ULONGLONG length, bool exclusive, bool wait) {
  std::shared_ptr<FileObject> file = Handles().file(handle);
  if (!file) {
    return Fail(ERROR_INVALID_HANDLE);
  }
  if (!WantsRead(file->access) && !WantsWrite(file->access)) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  // The range's end must fit in 64 bits: offset 2^64 - 1 with length 1 is refused, with length 0
  // accepted.
  if (length > ULLONG_MAX - offset) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  std::unique_lock<std::mutex> guard(file->node->mutex);
  for (;;) {
    if (file->closed) {
      return Fail(ERROR_INVALID_HANDLE);
    }
    bool conflict = false;
    for (const RangeLock& lock : file->node->locks) {
      // Two shared locks never conflict; an exclusive lock conflicts with any overlapping lock,
      // even one of the same handle.
      if ((exclusive || lock.exclusive) && Overlaps(offset, length, lock.offset, lock.length)) {
        // Shared locks of one handle may overlap; nothing else may.
        if (!(lock.handle == file->value && !exclusive && !lock.exclusive)) {
          conflict = true;
          break;
        }
      }
    }
    if (!conflict) {
      break;
    }
    if (!wait) {
      return Fail(ERROR_LOCK_VIOLATION);
    }
    file->node->lockReleased.wait(guard);
  }
  file->node->locks.push_back(RangeLock{file->value, offset, length, exclusive});
  return Succeed();
}

// Must name exactly the offset and length given when locking; a part of a lock or a larger range
// matches nothing and gives ERROR_NOT_LOCKED. Only the first match goes, so of two equal shared
// locks one stays.
BOOL ReleaseLock(HANDLE handle, ULONGLONG offset, ULONGLONG length) {
  std::shared_ptr<FileObject> file = Handles().file(handle);
  if (!file) {
    return Fail(ERROR_INVALID_HANDLE);
  }
  {
    std::lock_guard<std::mutex> guard(file->node->mutex);
    auto& locks = file->node->locks;
    auto it = std::find_if(locks.begin(), locks.end(), [&](const RangeLock& lock) {
      return lock.handle == file->value && lock.offset == offset && lock.length == length;
    });
    if (it == locks.end()) {
      return Fail(ERROR_NOT_LOCKED);
    }
    locks.erase(it);
  }
  file->node->lockReleased.notify_all();
  return Succeed();
}

ULONGLONG Join(DWORD low, DWORD high) { return (static_cast<ULONGLONG>(high) << 32) | low; }

}  // namespace

// Always exclusive, and never waits.
BOOL LockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh) {
  return TakeLock(file, Join(offsetLow, offsetHigh), Join(lengthLow, lengthHigh), true, false);
}

BOOL UnlockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow,
                DWORD lengthHigh) {
  return ReleaseLock(file, Join(offsetLow, offsetHigh), Join(lengthLow, lengthHigh));
}

BOOL LockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD lengthLow, DWORD lengthHigh,
                LPOVERLAPPED overlapped) {
  // The lock's offset comes from the OVERLAPPED, which must be given.
  if (reserved != 0 || overlapped == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  return TakeLock(file, Join(overlapped->Offset, overlapped->OffsetHigh),
                  Join(lengthLow, lengthHigh), (flags & LOCKFILE_EXCLUSIVE_LOCK) != 0,
                  (flags & LOCKFILE_FAIL_IMMEDIATELY) == 0);
}

BOOL UnlockFileEx(HANDLE file, DWORD reserved, DWORD lengthLow, DWORD lengthHigh,
                  LPOVERLAPPED overlapped) {
  if (reserved != 0 || overlapped == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  return ReleaseLock(file, Join(overlapped->Offset, overlapped->OffsetHigh),
                     Join(lengthLow, lengthHigh));
}

// ---- Information, attributes and times ------------------------------------

BOOL GetFileInformationByHandle(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION information) {
  std::shared_ptr<FileObject> file = Handles().file(handle);
  if (!file) {
    return Fail(ERROR_INVALID_HANDLE);
  }
  if (information == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  FileStatus status;
  int error = StatAt(file->fd.get(), std::string(), status);
  if (error != 0) {
    return Fail(ErrorFromErrno(error));
  }
  // Zeroed first, so every field not set below reads 0.
  std::memset(information, 0, sizeof *information);
  Described described = Describe(status);
  information->dwFileAttributes = described.attributes;
  information->ftCreationTime = SplitFileTime(described.creationTime);
  information->ftLastAccessTime = SplitFileTime(status.accessTime);
  information->ftLastWriteTime = SplitFileTime(status.writeTime);
  information->dwVolumeSerialNumber = VolumeSerialOf(status.device);
  ULONGLONG size = status.isRegular() ? status.size : 0;
  information->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  information->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFU);
  information->nNumberOfLinks = status.links;
  // The inode stands as the file index, split into halves.
  auto index = static_cast<ULONGLONG>(status.inode);
  information->nFileIndexHigh = static_cast<DWORD>(index >> 32);
  information->nFileIndexLow = static_cast<DWORD>(index & 0xFFFFFFFFU);
  return Succeed();
}

// Examines the name itself, so a link reports FILE_ATTRIBUTE_REPARSE_POINT and is not followed;
// the last error is cleared on success.
DWORD GetFileAttributesW(LPCWSTR fileName) {
  Resolved resolved;
  DWORD error = Resolve(fileName, resolved);
  FileStatus status;
  if (error == ERROR_SUCCESS) {
    error = StatResolved(resolved, status);
  }
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return INVALID_FILE_ATTRIBUTES;
  }
  SetLastError(ERROR_SUCCESS);
  return Describe(status).attributes;
}

BOOL SetFileAttributesW(LPCWSTR fileName, DWORD fileAttributes) {
  Resolved resolved;
  DWORD error = Resolve(fileName, resolved);
  Fd fd;
  FileStatus status;
  if (error == ERROR_SUCCESS) {
    error = OpenResolvedPath(resolved, fd, status);
  }
  if (error != ERROR_SUCCESS) {
    return Fail(error);
  }
  // Creates the node if needed, since the attributes must outlive this call.
  std::shared_ptr<FileNode> node = Nodes().get(FileKey{status.device, status.inode});
  bool readOnly = (fileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (status.isDirectory()) {
    std::lock_guard<std::mutex> guard(node->mutex);
    node->directoryReadOnly = readOnly;
  } else if (readOnly != status.readOnly()) {
    // Example: setting read-only on 0644 gives 0444, and clearing it on 0444 gives 0644.
    mode_t mode = readOnly ? (status.mode & 07555) : (status.mode | S_IWUSR);
    if (::chmod(DescriptorPath(fd.get()).c_str(), mode & 07777) != 0) {
      return Fail(ErrorFromErrno(errno));
    }
  }
  std::lock_guard<std::mutex> guard(node->mutex);
  // Each call replaces all kept bits, so leaving HIDDEN out of the argument clears it.
  node->keptAttributes = fileAttributes & kKeptAttributes;
  return Succeed();
}

BOOL SetFileTime(HANDLE handle, const FILETIME* creationTime, const FILETIME* lastAccessTime,
                 const FILETIME* lastWriteTime) {
  std::shared_ptr<FileObject> file = Handles().file(handle);
  if (!file) {
    return Fail(ERROR_INVALID_HANDLE);
  }
  if (!MayWriteAttributes(file->access)) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  // All ones means stop updating; this layer treats it like 0 and leaves the time alone.
  auto given = [](const FILETIME* time) {
    // 0 and all ones both mean "leave it" (all ones: stop updating it).
    return time != nullptr && JoinFileTime(*time) != 0 && JoinFileTime(*time) != ~0ULL;
  };
  timespec times[2];
  // UTIME_OMIT in both slots means a time not given stays as it is.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  times[0].tv_sec = times[1].tv_sec = 0;
  if (given(lastAccessTime)) {
    times[0] = UnixFromFileTime(JoinFileTime(*lastAccessTime));
  }
  if (given(lastWriteTime)) {
    times[1] = UnixFromFileTime(JoinFileTime(*lastWriteTime));
  }
  if (times[0].tv_nsec != UTIME_OMIT || times[1].tv_nsec != UTIME_OMIT) {
    // An O_PATH descriptor cannot take futimens, so its /proc path is used instead.
    int result = file->pathOnly
                     ? ::utimensat(AT_FDCWD, DescriptorPath(file->fd.get()).c_str(), times, 0)
                     : ::futimens(file->fd.get(), times);
    if (result != 0) {
      return Fail(ErrorFromErrno(errno));
    }
  }
  // The creation time is kept only in the node, for this process's life; nothing is written to
  // disk.
  if (given(creationTime)) {
    std::lock_guard<std::mutex> guard(file->node->mutex);
    file->node->hasCreationTime = true;
    file->node->creationTime = JoinFileTime(*creationTime);
  }
  return Succeed();
}

// ---- Folders and names ----------------------------------------------------

HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findFileData) {
  if (findFileData == nullptr) {
    return FailHandle(ERROR_INVALID_PARAMETER);
  }
  Win32Path parsed;
  DWORD error = ParsePath(fileName, true, parsed);
  if (error != ERROR_SUCCESS) {
    return FailHandle(error);
  }
  if (parsed.components.empty()) {
    return FailHandle(ERROR_FILE_NOT_FOUND);  // a bare root lists nothing
  }
  Resolved resolved;
  error = ResolveComponents(parsed.drive, parsed.components, resolved);
  if (error != ERROR_SUCCESS) {
    return FailHandle(error);
  }
  auto find = std::make_shared<FindObject>();
  // A name without wildcards costs one stat; its entry is queued and handed out by the first next
  // call, spelled as given rather than as stored.
  if (!HasWildcard(parsed.lastWide)) {
    FileStatus status;
    int statError = StatAt(resolved.folder.get(), resolved.leaf, status);
    if (statError != 0) {
      return FailHandle(ErrorFromErrno(statError));
    }
    WIN32_FIND_DATAW data;
    FillFindData(parsed.lastWide, status, data);
    find->queued.push_back(data);
  } else {
    // Windows' "*.*" also matches names without a dot, so it is treated as "*".
    find->pattern = parsed.lastWide == u"*.*" ? u"*" : parsed.lastWide;
    // A fresh readable descriptor of the folder, since an O_PATH one cannot be listed.
    Fd listing(::openat(resolved.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing.valid()) {
      return FailHandle(ErrorFromErrno(errno));
    }
    int listFd = listing.get();
    find->folder.reset(::fdopendir(listFd));
    if (!find->folder) {
      return FailHandle(ErrorFromErrno(errno));
    }
    listing.release();  // the folder's stream owns it now
    // "." and ".." for every folder below a drive's root, as Windows lists them.
    bool belowRoot = parsed.components.size() > 1;
    // The pattern is the last component, so more than one component means the listing is of a
    // folder below the root.
    if (belowRoot) {
      for (const char16_t* dots : {u".", u".."}) {
        std::u16string wide(dots);
        if (WildcardMatch(find->pattern.data(), find->pattern.size(), wide.data(), wide.size())) {
          FileStatus status;
          if (StatAt(listFd, wide.size() == 1 ? "." : "..", status) == 0) {
            WIN32_FIND_DATAW data;
            FillFindData(wide, status, data);
            find->queued.push_back(data);
          }
        }
      }
    }
  }
  // The first entry is fetched now: with no match no handle is made.
  if (!find->next(*findFileData)) {
    return FailHandle(ERROR_FILE_NOT_FOUND);
  }
  HANDLE handle = Handles().add(nullptr, find);
  SetLastError(ERROR_SUCCESS);
  return handle;
}

BOOL FindNextFileW(HANDLE findFile, LPWIN32_FIND_DATAW findFileData) {
  std::shared_ptr<FindObject> find = Handles().find(findFile);
  if (!find) {
    return Fail(ERROR_INVALID_HANDLE);
  }
  if (findFileData == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // Serialises calls on one listing; FindFirstFileW needs no lock as no one else holds the object
  // yet.
  std::lock_guard<std::mutex> guard(find->mutex);
  if (!find->next(*findFileData)) {
    return Fail(ERROR_NO_MORE_FILES);
  }
  return Succeed();
}

BOOL FindClose(HANDLE findFile) {
  return Handles().removeFind(findFile) ? Succeed() : Fail(ERROR_INVALID_HANDLE);
}

BOOL DeleteFileW(LPCWSTR fileName) {
  Resolved resolved;
  DWORD error = Resolve(fileName, resolved);
  FileStatus status;
  if (error == ERROR_SUCCESS) {
    error = resolved.isRoot() ? ERROR_ACCESS_DENIED : StatResolved(resolved, status);
  }
  if (error != ERROR_SUCCESS) {
    return Fail(error);
  }
  // Links are refused like everywhere else, even though removing one would
  // not reach its target.
  if (status.isDirectory() || status.isLink() || (status.isRegular() && status.readOnly())) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  // Any handle opened without FILE_SHARE_DELETE blocks deleting.
  if (DeleteBlocked(status)) {
    return Fail(ERROR_SHARING_VIOLATION);
  }
  if (::unlinkat(resolved.folder.get(), resolved.leaf.c_str(), 0) != 0) {
    return Fail(ErrorFromErrno(errno));
  }
  // The link count is from before the unlink: a file with other hard links lives on and keeps its
  // node, and after the last one goes its node is forgotten.
  if (status.links <= 1) {
    Nodes().forget(FileKey{status.device, status.inode});
  }
  return Succeed();
}

BOOL RemoveDirectoryW(LPCWSTR pathName) {
  Resolved resolved;
  DWORD error = Resolve(pathName, resolved);
  FileStatus status;
  if (error == ERROR_SUCCESS) {
    error = resolved.isRoot() ? ERROR_ACCESS_DENIED : StatResolved(resolved, status);
  }
  if (error != ERROR_SUCCESS) {
    return Fail(error);
  }
  if (!status.isDirectory()) {
    return Fail(ERROR_DIRECTORY);
  }
  if (DeleteBlocked(status)) {
    return Fail(ERROR_SHARING_VIOLATION);
  }
  if (::unlinkat(resolved.folder.get(), resolved.leaf.c_str(), AT_REMOVEDIR) != 0) {
    // A non-empty folder may be reported as EEXIST as well as ENOTEMPTY; both give
    // ERROR_DIR_NOT_EMPTY.
    return Fail(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : ErrorFromErrno(errno));
  }
  Nodes().forget(FileKey{status.device, status.inode});
  return Succeed();
}

// New folders get mode 0755 less the umask; the security argument is not used.
BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES /*securityAttributes*/) {
  Resolved resolved;
  DWORD error = Resolve(pathName, resolved);
  if (error != ERROR_SUCCESS) {
    return Fail(error);
  }
  if (resolved.isRoot()) {
    return Fail(ERROR_ALREADY_EXISTS);
  }
  if (::mkdirat(resolved.folder.get(), resolved.leaf.c_str(), 0755) != 0) {
    if (errno == EEXIST) {
      return Fail(ERROR_ALREADY_EXISTS);
    }
    return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
  }
  return Succeed();
}

BOOL MoveFileW(LPCWSTR existingFileName, LPCWSTR newFileName) {
  return MoveFileExW(existingFileName, newFileName, 0);
}

// Both paths are resolved first, then the source is checked for links and share blocks, then the
// target, before one renameat call.
BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags) {
  Resolved from;
  Resolved to;
  DWORD error = Resolve(existingFileName, from);
  if (error == ERROR_SUCCESS) {
    error = Resolve(newFileName, to);
  }
  FileStatus fromStatus;
  if (error == ERROR_SUCCESS) {
    error = from.isRoot() || to.isRoot() ? ERROR_ACCESS_DENIED : StatResolved(from, fromStatus);
  }
  if (error != ERROR_SUCCESS) {
    return Fail(error);
  }
  if (fromStatus.isLink()) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  // The source must be deletable: a handle without FILE_SHARE_DELETE blocks renaming it.
  if (DeleteBlocked(fromStatus)) {
    return Fail(ERROR_SHARING_VIOLATION);
  }
  FileStatus toStatus;
  bool targetExists = StatResolved(to, toStatus) == ERROR_SUCCESS;
  if (targetExists && toStatus.isLink()) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  // Two names of one file, such as hard links or the same name twice, skip the replace checks.
  bool sameFile = targetExists && toStatus.device == fromStatus.device &&
                  toStatus.inode == fromStatus.inode;
  int result;
  if (flags & MOVEFILE_REPLACE_EXISTING) {
    if (targetExists && !sameFile) {
      if (toStatus.isDirectory() || (toStatus.isRegular() && toStatus.readOnly())) {
        return Fail(ERROR_ACCESS_DENIED);
      }
      if (DeleteBlocked(toStatus)) {
        return Fail(ERROR_SHARING_VIOLATION);
      }
    }
    result = ::renameat(from.folder.get(), from.leaf.c_str(), to.folder.get(), to.leaf.c_str());
  } else {
    // RENAME_NOREPLACE makes the no-replace test and the rename one atomic step.
    result = ::renameat2(from.folder.get(), from.leaf.c_str(), to.folder.get(), to.leaf.c_str(),
                         RENAME_NOREPLACE);
    if (result != 0 && errno == EEXIST) {
      return Fail(ERROR_ALREADY_EXISTS);
    }
  }
  if (result != 0) {
    if (errno == ENOENT) {
      return Fail(ERROR_PATH_NOT_FOUND);
    }
    // ENOTEMPTY or EEXIST here come from replacing a folder that has content, and give access
    // denied.
    return Fail(errno == ENOTEMPTY || errno == EEXIST ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno));
  }
  // The replaced file's node is forgotten when its last link went with the rename.
  if (targetExists && !sameFile && toStatus.links <= 1) {
    Nodes().forget(FileKey{toStatus.device, toStatus.inode});
  }
  return Succeed();
}

// ---- Volumes --------------------------------------------------------------

namespace {

// Only the path's drive letter matters; the rest is parsed for validity, but the figures are those
// of the drive's root.
DWORD VolumeOf(LPCWSTR path, struct statvfs& info) {
  Win32Path parsed;
  DWORD error = ParsePath(path, false, parsed);
  Fd root;
  if (error == ERROR_SUCCESS) {
    error = OpenDriveRoot(parsed.drive, root);
  }
  if (error == ERROR_SUCCESS && ::fstatvfs(root.get(), &info) != 0) {
    error = ErrorFromErrno(errno);
  }
  return error;
}

// Caps at all ones so a count too big for 32 bits reads as the largest DWORD.
DWORD Clamp32(ULONGLONG value) { return value > 0xFFFFFFFFULL ? 0xFFFFFFFFU : static_cast<DWORD>(value); }

}  // namespace

BOOL GetDiskFreeSpaceW(LPCWSTR rootPathName, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                       LPDWORD numberOfFreeClusters, LPDWORD totalNumberOfClusters) {
  struct statvfs info {};
  DWORD error = VolumeOf(rootPathName, info);
  if (error != ERROR_SUCCESS) {
    return Fail(error);
  }
  // Sectors are always 512 bytes and a cluster is the block size rounded down to whole sectors, at
  // least one. Example: 4096-byte blocks give 8 sectors per cluster, and 1000 free blocks give
  // 1000 free clusters.
  const ULONGLONG sector = 512;
  ULONGLONG blockSize = info.f_frsize ? info.f_frsize : info.f_bsize;
  ULONGLONG sectors = std::max<ULONGLONG>(1, blockSize / sector);
  ULONGLONG cluster = sectors * sector;
  // Counts that do not fit in 32 bits are capped, as Windows does for big volumes.
  if (sectorsPerCluster) *sectorsPerCluster = static_cast<DWORD>(sectors);
  if (bytesPerSector) *bytesPerSector = static_cast<DWORD>(sector);
  if (numberOfFreeClusters) *numberOfFreeClusters = Clamp32(info.f_bavail * blockSize / cluster);
  if (totalNumberOfClusters) *totalNumberOfClusters = Clamp32(info.f_blocks * blockSize / cluster);
  return Succeed();
}

BOOL GetDiskFreeSpaceExW(LPCWSTR directoryName, PULARGE_INTEGER freeBytesAvailableToCaller,
                         PULARGE_INTEGER totalNumberOfBytes, PULARGE_INTEGER totalNumberOfFreeBytes) {
  struct statvfs info {};
  DWORD error = VolumeOf(directoryName, info);
  if (error != ERROR_SUCCESS) {
    return Fail(error);
  }
  // f_frsize is the unit of the block counts; f_bsize is used only when it is 0.
  ULONGLONG blockSize = info.f_frsize ? info.f_frsize : info.f_bsize;
  // f_bavail counts what an unprivileged caller may use, f_bfree all free blocks.
  if (freeBytesAvailableToCaller) freeBytesAvailableToCaller->QuadPart = info.f_bavail * blockSize;
  if (totalNumberOfBytes) totalNumberOfBytes->QuadPart = info.f_blocks * blockSize;
  if (totalNumberOfFreeBytes) totalNumberOfFreeBytes->QuadPart = info.f_bfree * blockSize;
  return Succeed();
}

// Uses the host name up to its first dot, ASCII upper-cased and cut to 15 units: "build-01.lan"
// gives "BUILD-01".
BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size) {
  if (size == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  char host[256] = {};
  // One byte less than the buffer, so a full-length name still ends in a 0.
  if (::gethostname(host, sizeof host - 1) != 0) {
    return Fail(ErrorFromErrno(errno));
  }
  std::u16string name;
  for (const char* c = host; *c && *c != '.' && name.size() < MAX_COMPUTERNAME_LENGTH; ++c) {
    char upper = (*c >= 'a' && *c <= 'z') ? static_cast<char>(*c - 'a' + 'A') : *c;
    name.push_back(static_cast<char16_t>(static_cast<unsigned char>(upper)));
  }
  // With no buffer or too small a one, size gets the units needed including the 0; on success it
  // gets the length without the 0.
  if (buffer == nullptr || *size < name.size() + 1) {
    *size = static_cast<DWORD>(name.size() + 1);
    return Fail(ERROR_BUFFER_OVERFLOW);
  }
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = 0;
  *size = static_cast<DWORD>(name.size());
  return Succeed();
}

// ---- Security descriptors -------------------------------------------------

namespace {

// Revision 1, self-relative, no owner, group or lists.
const unsigned char kEmptyDescriptor[20] = {1, 0, 0x00, 0x80};

// Reads four bytes as a little-endian 32-bit value.
DWORD ReadU32(const unsigned char* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
         (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

}  // namespace

namespace win32_standin {

// Returns the descriptor's length in bytes, the furthest end of its 20-byte header or of any part
// its offsets name, or 0 when the bytes within available do not form a valid self-relative
// descriptor.
DWORD SelfRelativeDescriptorLength(const void* bytes, size_t available) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  if (p == nullptr || available < 20 || p[0] != 1) {
    return 0;
  }
  const WORD control = static_cast<WORD>(p[2] | (p[3] << 8));
  if (!(control & 0x8000)) {
    return 0;  // only self-relative descriptors are whole in themselves
  }
  size_t end = 20;
  const DWORD owner = ReadU32(p + 4), group = ReadU32(p + 8), sacl = ReadU32(p + 12),
              dacl = ReadU32(p + 16);
  // Each part lies after the header, within the bytes, and apart from the
  // others.
  std::vector<std::pair<size_t, size_t>> parts;
  for (DWORD sid : {owner, group}) {
    if (sid == 0) continue;
    // A SID's first 8 bytes must lie within the bytes before its count of sub-authorities can be
    // read; its length is 8 plus 4 per sub-authority, at most 15, so 2 sub-authorities take 16
    // bytes.
    if (sid < 20 || sid > available || available - sid < 8) return 0;
    size_t length = 8 + 4 * static_cast<size_t>(p[sid + 1]);
    if (p[sid] != 1 || p[sid + 1] > 15 || available - sid < length) return 0;
    parts.emplace_back(sid, length);
  }
  for (DWORD acl : {sacl, dacl}) {
    if (acl == 0) continue;
    if (acl < 20 || acl > available || available - acl < 8) return 0;
    // An ACL's size sits in its bytes 2 and 3 and its entry count in 4 and 5; a size of 16 allows
    // at most 2 entries.
    size_t length = static_cast<size_t>(p[acl + 2] | (p[acl + 3] << 8));
    const size_t entries = static_cast<size_t>(p[acl + 4] | (p[acl + 5] << 8));
    // Revision 2 or 4; every entry takes at least its 4-byte header.
    if ((p[acl] != 2 && p[acl] != 4) || length < 8 || available - acl < length ||
        entries > (length - 8) / 4) {
      return 0;
    }
    parts.emplace_back(acl, length);
  }
  // Sorted by offset, each part must end before the next begins. Example: a DACL at 20 of length
  // 28 ends the descriptor at 48.
  std::sort(parts.begin(), parts.end());
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0 && parts[i - 1].first + parts[i - 1].second > parts[i].first) return 0;
    end = std::max(end, parts[i].first + parts[i].second);
  }
  return static_cast<DWORD>(end);
}

// Open file handles only; listings are not counted.
size_t OpenFileHandleCount() { return Handles().fileCount(); }

size_t FolderEntriesRead() { return g_folderEntriesRead.load(); }

size_t KeptDescriptorBytes() { return KeptDescriptor::Total().load(); }

}  // namespace win32_standin

// Returns the file's kept descriptor, or the fixed empty one when none was set; the requested
// parts do not trim it. lengthNeeded is set once the arguments pass, even when the buffer is too
// small, so a caller can retry.
BOOL GetUserObjectSecurity(HANDLE object, PSECURITY_INFORMATION requested,
                           PSECURITY_DESCRIPTOR descriptor, DWORD length, LPDWORD lengthNeeded) {
  std::shared_ptr<FileObject> file = Handles().file(object);
  if (!file) {
    return Fail(ERROR_INVALID_HANDLE);
  }
  if (requested == nullptr || lengthNeeded == nullptr || (descriptor == nullptr && length > 0)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  std::string blob;
  {
    std::lock_guard<std::mutex> guard(file->node->mutex);
    // Copied under the node's mutex, then handed out after it is released.
    blob = !file->node->descriptor.empty()
               ? file->node->descriptor.bytes()
               : std::string(reinterpret_cast<const char*>(kEmptyDescriptor), sizeof kEmptyDescriptor);
  }
  *lengthNeeded = static_cast<DWORD>(blob.size());
  if (length < blob.size()) {
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(descriptor, blob.data(), blob.size());
  return Succeed();
}

BOOL SetUserObjectSecurity(HANDLE object, PSECURITY_INFORMATION information,
                           PSECURITY_DESCRIPTOR descriptor) {
  std::shared_ptr<FileObject> file = Handles().file(object);
  if (!file) {
    return Fail(ERROR_INVALID_HANDLE);
  }
  if (information == nullptr || descriptor == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // As on Windows the descriptor's own header gives its length. Its offsets
  // could name parts far beyond any real descriptor: such a one is refused.
  DWORD size = win32_standin::SelfRelativeDescriptorLength(descriptor, win32_standin::kLargestDescriptor);
  if (size == 0) {
    return Fail(ERROR_INVALID_SECURITY_DESCR);
  }
  std::lock_guard<std::mutex> guard(file->node->mutex);
  // Kept for every handle of the file, replacing any earlier one; a refused assign leaves the old
  // descriptor in place.
  if (!file->node->descriptor.assign(static_cast<const char*>(descriptor), size)) {
    return Fail(ERROR_NOT_ENOUGH_QUOTA);
  }
  return Succeed();
}
