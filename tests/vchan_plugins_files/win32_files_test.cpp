// The stand-in's file calls over real folders: one table per call.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_drives.h"
#include "win32_errors.h"
#include "win32_files.h"

using files_test::DotsThenSorted;
using files_test::LocalExists;
using files_test::ReadLocalFile;
using files_test::Snapshot;
using files_test::TempDrives;
using files_test::W;
using files_test::WriteLocalFile;

namespace {

// Each test gets a fresh TempDrives, since gtest builds a new fixture per test, so files one test
// leaves behind never reach another.
class Win32FilesTest : public ::testing::Test {
 protected:
  // Every handle a test opens must be closed by the test's end, including handles from rows that
  // were expected to fail but opened anyway; an ASSERT that returns early with handles still open
  // also fails here.
  void TearDown() override { EXPECT_EQ(win32_standin::OpenFileHandleCount(), 0u); }

  // Maps a path relative to drive D onto the local folder behind it, joined with '/', so tests can
  // set up and inspect files directly without going through the Win32 calls under test.
  std::string D(const std::string& relative) const { return drives.folder('D') + "/" + relative; }

  // Thin CreateFileW wrapper that converts the path with W and passes no security attributes and
  // no template; share defaults to 0, which asks for an exclusive open.
  HANDLE Open(const std::string& path, DWORD access, DWORD disposition, DWORD share = 0,
              DWORD flags = 0) {
    return CreateFileW(W(path).c_str(), access, share, nullptr, disposition, flags, nullptr);
  }

  TempDrives drives;
};

// One CreateFileW case: what exists under the name beforehand, the disposition, access and flags
// used, and what must hold afterwards.
struct CreateRow {
  const char* name;
  enum { kNothing, kFile, kFolder } before;
  DWORD disposition;
  DWORD access;
  DWORD flags;
  bool opens;
  // Checked on success too: opens that find an existing object with CREATE_ALWAYS or OPEN_ALWAYS
  // expect ERROR_ALREADY_EXISTS; the other successful opens expect ERROR_SUCCESS.
  DWORD lastError;
  const char* contentAfter;  // nullptr: no file afterwards (or a folder)
};

TEST_F(Win32FilesTest, CreateFileFollowsItsDisposition) {
  const CreateRow rows[] = {
      {"create new, absent", CreateRow::kNothing, CREATE_NEW, GENERIC_WRITE, 0, true, ERROR_SUCCESS, ""},
      {"create new, present", CreateRow::kFile, CREATE_NEW, GENERIC_WRITE, 0, false, ERROR_FILE_EXISTS, "old"},
      {"create always, absent", CreateRow::kNothing, CREATE_ALWAYS, GENERIC_WRITE, 0, true, ERROR_SUCCESS, ""},
      {"create always, present truncates", CreateRow::kFile, CREATE_ALWAYS, GENERIC_WRITE, 0, true, ERROR_ALREADY_EXISTS, ""},
      {"open existing, present", CreateRow::kFile, OPEN_EXISTING, GENERIC_READ, 0, true, ERROR_SUCCESS, "old"},
      {"open existing, absent", CreateRow::kNothing, OPEN_EXISTING, GENERIC_READ, 0, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"open always, absent", CreateRow::kNothing, OPEN_ALWAYS, GENERIC_READ, 0, true, ERROR_SUCCESS, ""},
      {"open always, present", CreateRow::kFile, OPEN_ALWAYS, GENERIC_READ, 0, true, ERROR_ALREADY_EXISTS, "old"},
      {"truncate existing, present", CreateRow::kFile, TRUNCATE_EXISTING, GENERIC_WRITE, 0, true, ERROR_SUCCESS, ""},
      {"truncate existing, absent", CreateRow::kNothing, TRUNCATE_EXISTING, GENERIC_WRITE, 0, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"truncate without write access", CreateRow::kFile, TRUNCATE_EXISTING, GENERIC_READ, 0, false, ERROR_INVALID_PARAMETER, "old"},
      {"unknown disposition", CreateRow::kFile, 9, GENERIC_READ, 0, false, ERROR_INVALID_PARAMETER, "old"},
      {"folder with backup semantics", CreateRow::kFolder, OPEN_EXISTING, 0, FILE_FLAG_BACKUP_SEMANTICS, true, ERROR_SUCCESS, nullptr},
      {"folder, open always", CreateRow::kFolder, OPEN_ALWAYS, 0, FILE_FLAG_BACKUP_SEMANTICS, true, ERROR_ALREADY_EXISTS, nullptr},
      {"folder without backup semantics", CreateRow::kFolder, OPEN_EXISTING, GENERIC_READ, 0, false, ERROR_ACCESS_DENIED, nullptr},
      {"folder, create new", CreateRow::kFolder, CREATE_NEW, 0, FILE_FLAG_BACKUP_SEMANTICS, false, ERROR_FILE_EXISTS, nullptr},
      {"folder, create always", CreateRow::kFolder, CREATE_ALWAYS, 0, FILE_FLAG_BACKUP_SEMANTICS, false, ERROR_ACCESS_DENIED, nullptr},
  };
  // Each row gets its own name (item0, item1, ...), so a file or folder made for one row never
  // changes the outcome of a later row.
  int index = 0;
  for (const CreateRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::string name = "item" + std::to_string(index++);
    if (row.before == CreateRow::kFile) WriteLocalFile(D(name), "old");
    if (row.before == CreateRow::kFolder) ::mkdir(D(name).c_str(), 0755);
    HANDLE handle = Open("D:\\" + name, row.access, row.disposition, 0, row.flags);
    // Read before CloseHandle so the close cannot change the value being checked.
    EXPECT_EQ(GetLastError(), row.lastError);
    EXPECT_EQ(handle != INVALID_HANDLE_VALUE, row.opens);
    if (handle != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(handle));
    }
    // An empty expected string means the file exists but is empty, for example after CREATE_NEW or
    // a truncation; "old" means the content was left alone.
    if (row.contentAfter) {
      EXPECT_EQ(ReadLocalFile(D(name)), row.contentAfter);
    } else if (row.before != CreateRow::kFolder) {
      EXPECT_FALSE(LocalExists(D(name)));
    }
  }
}

// A path that CreateFileW must refuse, with the error it must report.
struct NameRow {
  const char* name;
  std::u16string path;
  DWORD error;
};

TEST_F(Win32FilesTest, NamesThatLeaveOrBendTheDriveAreRefused) {
  // ok.txt and sub exist, so rows such as "D:\sub\..\ok.txt" would reach a real file if they were
  // resolved; they must be refused on their spelling alone.
  WriteLocalFile(D("ok.txt"), "inside");
  ::mkdir(D("sub").c_str(), 0755);
  // 255 characters, the longest component the rows allow.
  const std::u16string longName(255, u'n');
  // Length rows: "component over 255" is 3 + 256 = 259 characters, so only the component limit is
  // broken. "path of 260" appends 259 - 3 - 255 - 1 + 1 = 1 character, giving 3 + 255 + 1 + 1 =
  // 260. The 255-character folder does not exist, yet the expected error is still
  // ERROR_FILENAME_EXCED_RANGE, so the length check comes before any lookup.
  const NameRow rows[] = {
      {"parent component", u"D:\\sub\\..\\ok.txt", ERROR_INVALID_NAME},
      {"parent at the root", u"D:\\..\\outside\\secret.txt", ERROR_INVALID_NAME},
      {"trailing parent", u"D:\\sub\\..", ERROR_INVALID_NAME},
      {"dot component", u"D:\\.\\ok.txt", ERROR_INVALID_NAME},
      {"forward slash", u"D:\\sub/../ok.txt", ERROR_INVALID_NAME},
      {"slash separators only", u"D:/ok.txt", ERROR_INVALID_NAME},
      {"unc root", u"\\\\server\\share\\ok.txt", ERROR_INVALID_NAME},
      {"long path prefix", u"\\\\?\\D:\\ok.txt", ERROR_INVALID_NAME},
      {"device prefix", u"\\\\.\\D:\\ok.txt", ERROR_INVALID_NAME},
      {"absolute unix path", u"/etc/passwd", ERROR_INVALID_NAME},
      {"relative path", u"ok.txt", ERROR_INVALID_NAME},
      {"drive-relative path", u"D:ok.txt", ERROR_INVALID_NAME},
      {"second root", u"D:\\C:\\ok.txt", ERROR_INVALID_NAME},
      {"stream", u"D:\\ok.txt:secret", ERROR_INVALID_NAME},
      {"default data stream", u"D:\\ok.txt::$DATA", ERROR_INVALID_NAME},
      {"reserved device", u"D:\\NUL", ERROR_INVALID_NAME},
      {"reserved device with extension", u"D:\\sub\\com1.txt", ERROR_INVALID_NAME},
      {"reserved console", u"D:\\CONIN$", ERROR_INVALID_NAME},
      {"trailing dot", u"D:\\ok.txt.", ERROR_INVALID_NAME},
      {"trailing space", u"D:\\ok.txt ", ERROR_INVALID_NAME},
      {"wildcard", u"D:\\*.txt", ERROR_INVALID_NAME},
      {"control character", u"D:\\ok\x01.txt", ERROR_INVALID_NAME},
      {"unpaired surrogate", std::u16string(u"D:\\a") + char16_t(0xD800), ERROR_INVALID_NAME},
      {"component over 255", u"D:\\" + longName + u"x", ERROR_FILENAME_EXCED_RANGE},
      {"path of 260", u"D:\\" + longName + u"\\" + std::u16string(259 - 3 - 255 - 1 + 1, u'm'), ERROR_FILENAME_EXCED_RANGE},
      {"unknown drive", u"Q:\\ok.txt", ERROR_PATH_NOT_FOUND},
  };
  // The snapshot covers drives.base(), so it catches a refused name that still created or changed
  // something anywhere under it.
  const std::string before = Snapshot(drives.base());
  for (const NameRow& row : rows) {
    SCOPED_TRACE(row.name);
    // OPEN_ALWAYS with read and write access would create the file if the name were accepted, so
    // the snapshot comparison catches a name that slipped through.
    HANDLE handle = CreateFileW(row.path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_ALWAYS, 0, nullptr);
    EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), row.error);
    // Keeps the TearDown handle count at zero if a row opens by mistake.
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  EXPECT_EQ(Snapshot(drives.base()), before);
}

TEST_F(Win32FilesTest, PathLengthLimitIsTwoHundredAndFiftyNine) {
  // "D:\" + 255 + "\" = 259 characters; the next name would reach 260.
  const std::string folder(255, 'f');
  ::mkdir(D(folder).c_str(), 0755);
  // The 255-character folder itself is reachable, because "D:\" plus 255 characters is only 258.
  EXPECT_NE(GetFileAttributesW(W("D:\\" + folder).c_str()), INVALID_FILE_ATTRIBUTES);
  HANDLE handle = Open("D:\\" + folder + "\\x", GENERIC_WRITE, CREATE_NEW);
  EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

// A path through a symbolic link, and the disposition used to open it.
struct LinkRow {
  const char* name;
  std::string path;
  DWORD disposition;
};

TEST_F(Win32FilesTest, SymbolicLinksAreNeverFollowed) {
  // Three links inside D lead to drives.outside(): one to a folder, one to a file, and a dangling
  // one whose target does not exist yet, so creating through it would make a file outside.
  ASSERT_EQ(::symlink(drives.outside().c_str(), D("out_dir").c_str()), 0);
  ASSERT_EQ(::symlink((drives.outside() + "/secret.txt").c_str(), D("out_file").c_str()), 0);
  ASSERT_EQ(::symlink((drives.outside() + "/new.txt").c_str(), D("dangling").c_str()), 0);
  const LinkRow rows[] = {
      {"link to an outside folder as a folder", "D:\\out_dir\\secret.txt", OPEN_EXISTING},
      {"link to an outside folder, creating", "D:\\out_dir\\made.txt", CREATE_NEW},
      {"link to an outside file", "D:\\out_file", OPEN_EXISTING},
      {"link to an outside file, truncating", "D:\\out_file", CREATE_ALWAYS},
      {"dangling link, creating", "D:\\dangling", OPEN_ALWAYS},
  };
  // Only the outside folder is compared, since the links inside D are expected to stay where they
  // are.
  const std::string before = Snapshot(drives.outside());
  for (const LinkRow& row : rows) {
    SCOPED_TRACE(row.name);
    HANDLE handle = Open(row.path, GENERIC_READ | GENERIC_WRITE, row.disposition);
    EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
    // Refused as ERROR_ACCESS_DENIED, not as a missing file, even for the dangling link.
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  // The other path-taking calls must refuse the links as well: listing, setting attributes,
  // creating a folder, deleting, and moving out through the link.
  WIN32_FIND_DATAW data;
  EXPECT_EQ(FindFirstFileW(u"D:\\out_dir\\*", &data), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(SetFileAttributesW(u"D:\\out_file", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(CreateDirectoryW(u"D:\\out_dir\\made", nullptr));
  EXPECT_FALSE(DeleteFileW(u"D:\\out_dir\\secret.txt"));
  EXPECT_FALSE(MoveFileExW(u"D:\\out_dir\\secret.txt", u"D:\\stolen.txt", 0));
  EXPECT_EQ(Snapshot(drives.outside()), before);
}

TEST_F(Win32FilesTest, ReadsAndWritesFollowThePosition) {
  HANDLE file = Open("D:\\data.bin", GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  // Writes the 11 bytes of "hello world", which leaves the position at 11.
  ASSERT_TRUE(WriteFile(file, "hello world", 11, &done, nullptr));
  EXPECT_EQ(done, 11u);
  EXPECT_EQ(SetFilePointer(file, 6, nullptr, FILE_BEGIN), 6u);
  char buffer[16] = {};
  // Reading from position 6 returns only the 5 bytes left, "world", even though the buffer holds
  // 16.
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr));
  EXPECT_EQ(std::string(buffer, done), "world");
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr));
  EXPECT_EQ(done, 0u);  // the end of the file is a successful read of nothing

  // An OVERLAPPED offset reads at byte 2 regardless of the current position, which was 11.
  OVERLAPPED at{};
  at.Offset = 2;
  ASSERT_TRUE(ReadFile(file, buffer, 3, &done, &at));
  EXPECT_EQ(std::string(buffer, done), "llo");
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 5u);  // moved past what was read

  // A negative absolute target fails; callers can tell this from a genuine position of 0xFFFFFFFF
  // only through GetLastError.
  EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  // 11 - 5 = 6 from the end. Success must reset the last error to ERROR_SUCCESS so it is not
  // mistaken for the earlier failure.
  EXPECT_EQ(SetFilePointer(file, -5, nullptr, FILE_END), 6u);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

  LARGE_INTEGER distance;
  distance.QuadPart = 5;
  LARGE_INTEGER position;
  // SetEndOfFile cuts the file at the current position, 5, leaving "hello".
  ASSERT_TRUE(SetFilePointerEx(file, distance, &position, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(file));
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size.QuadPart, 5);
  EXPECT_TRUE(FlushFileBuffers(file));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(ReadLocalFile(D("data.bin")), "hello");
}

// The access right a handle is opened with, and whether a read and a write through it must
// succeed.
struct AccessRow {
  const char* name;
  DWORD access;
  bool mayRead;
  bool mayWrite;
};

TEST_F(Win32FilesTest, TransfersNeedTheirAccessRight) {
  WriteLocalFile(D("f.txt"), "abc");
  const AccessRow rows[] = {
      {"generic read", GENERIC_READ, true, false},
      {"generic write", GENERIC_WRITE, false, true},
      {"read data only", FILE_READ_DATA, true, false},
      {"attributes only", FILE_READ_ATTRIBUTES, false, false},
      {"generic all", GENERIC_ALL, true, true},
  };
  for (const AccessRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Read and write sharing are given, although only one handle is open at a time in each row.
    HANDLE file = Open("D:\\f.txt", row.access, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[4];
    DWORD done = 0;
    // The write goes to offset 3, just past "abc", while the read uses the current position, 0.
    OVERLAPPED at{};
    at.Offset = 3;
    EXPECT_EQ(ReadFile(file, buffer, 3, &done, nullptr) != FALSE, row.mayRead);
    if (!row.mayRead) {
      EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(WriteFile(file, "d", 1, &done, &at) != FALSE, row.mayWrite);
    if (!row.mayWrite) {
      EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    // Flushing follows the same rule as writing, so read-only and attribute-only handles cannot
    // flush.
    EXPECT_EQ(FlushFileBuffers(file) != FALSE, row.mayWrite);
    CloseHandle(file);
  }
}

// Two handles opened one after the other on the same file, each with its own access and share
// mode.
struct ShareRow {
  const char* name;
  DWORD firstAccess, firstShare, secondAccess, secondShare;
  bool secondOpens;
};

// The second open succeeds only if the first handle's share mode allows the second handle's
// access, and the second handle's share mode allows the first handle's access. For example, in
// "reader that does not share with a writer" the second asks for reading only but shares only
// reading, so it refuses the first handle's write access.
TEST_F(Win32FilesTest, ShareModesAreHonouredAmongHandles) {
  WriteLocalFile(D("s.txt"), "s");
  const ShareRow rows[] = {
      {"readers sharing read", GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
      {"reader without sharing", GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ, false},
      {"writer after a reader sharing read only", GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, false},
      {"writer after a reader sharing write", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE, FILE_SHARE_READ, true},
      {"reader that does not share with a writer", GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false},
      {"attributes only never conflicts", GENERIC_READ | GENERIC_WRITE, 0, FILE_READ_ATTRIBUTES, 0, true},
      {"delete access needs share delete", GENERIC_READ, FILE_SHARE_READ, DELETE, FILE_SHARE_READ, false},
  };
  for (const ShareRow& row : rows) {
    SCOPED_TRACE(row.name);
    HANDLE first = Open("D:\\s.txt", row.firstAccess, OPEN_EXISTING, row.firstShare);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    HANDLE second = Open("D:\\s.txt", row.secondAccess, OPEN_EXISTING, row.secondShare);
    // A refused open must report ERROR_SHARING_VIOLATION, not a generic access error.
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, row.secondOpens);
    if (second != INVALID_HANDLE_VALUE) {
      CloseHandle(second);
    } else {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
    CloseHandle(first);
  }
  // A truncating open that is refused leaves the content alone.
  HANDLE reader = Open("D:\\s.txt", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  // CREATE_ALWAYS needs write access, which the reader's share mode refuses; the check must happen
  // before truncation, which is why the content read back is still "s".
  EXPECT_EQ(Open("D:\\s.txt", GENERIC_WRITE, CREATE_ALWAYS, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileW(u"D:\\s.txt"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(reader);
  EXPECT_EQ(ReadLocalFile(D("s.txt")), "s");
}

// A lock held by handle a, then a second LockFile from a (sameHandle) or from another handle b,
// and whether that second lock succeeds.
struct LockRow {
  const char* name;
  ULONGLONG heldOffset, heldLength;
  bool sameHandle;
  ULONGLONG offset, length;
  bool locks;
};

// Ranges are [offset, offset + length): a lock of 10 at 5 covers bytes 5 to 14, so 14 conflicts
// and 15 does not. Even the owning handle cannot take an overlapping lock, and zero-length locks
// never conflict in either direction.
TEST_F(Win32FilesTest, ByteRangeLocksBelongToHandles) {
  // Locks past the 64 bytes are allowed, as the "beyond the end of the file" row shows.
  WriteLocalFile(D("l.bin"), std::string(64, 'x'));
  const LockRow rows[] = {
      {"disjoint ranges", 5, 10, false, 15, 5, true},
      {"overlap at the last byte", 5, 10, false, 14, 1, false},
      {"overlap from the same handle", 5, 10, true, 10, 2, false},
      {"range just before", 5, 10, false, 0, 5, true},
      {"beyond the end of the file", 5, 10, false, 1000, 10, true},
      {"inside a long lock, far from its start", 0, 100000, false, 99999, 1, false},
      {"zero-length, inside a lock", 5, 10, false, 8, 0, true},
      {"over a zero-length lock", 8, 0, false, 5, 10, true},
  };
  for (const LockRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Fresh handles per row; closing both at the end releases every lock, so the rows stay
    // independent.
    HANDLE a = Open("D:\\l.bin", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING,
                    FILE_SHARE_READ | FILE_SHARE_WRITE);
    HANDLE b = Open("D:\\l.bin", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING,
                    FILE_SHARE_READ | FILE_SHARE_WRITE);
    // The high dwords are 0, and every offset and length in the table fits in 32 bits.
    ASSERT_TRUE(LockFile(a, static_cast<DWORD>(row.heldOffset), 0, static_cast<DWORD>(row.heldLength), 0));
    HANDLE other = row.sameHandle ? a : b;
    BOOL locked = LockFile(other, static_cast<DWORD>(row.offset), 0, static_cast<DWORD>(row.length), 0);
    EXPECT_EQ(locked != FALSE, row.locks);
    if (!locked) {
      EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
    }
    CloseHandle(a);
    CloseHandle(b);
  }
}

TEST_F(Win32FilesTest, LockedBytesRefuseOtherHandlesUntilUnlockedOrClosed) {
  WriteLocalFile(D("l.bin"), std::string(32, 'x'));
  HANDLE a = Open("D:\\l.bin", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE);
  HANDLE b = Open("D:\\l.bin", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(LockFile(a, 5, 0, 10, 0));  // bytes 5 to 14
  char buffer[4];
  DWORD done;
  OVERLAPPED at{};
  at.Offset = 14;
  // Byte 14 is the last locked byte, so handle b is refused.
  EXPECT_FALSE(ReadFile(b, buffer, 1, &done, &at));
  EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
  at.Offset = 15;
  EXPECT_TRUE(ReadFile(b, buffer, 1, &done, &at));
  at.Offset = 14;
  EXPECT_TRUE(ReadFile(a, buffer, 1, &done, &at));  // the owner may
  EXPECT_FALSE(UnlockFile(a, 5, 0, 9, 0));          // only the exact range unlocks
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  EXPECT_FALSE(UnlockFile(b, 5, 0, 10, 0));  // nor from another handle
  EXPECT_TRUE(UnlockFile(a, 5, 0, 10, 0));
  // at.Offset is still 14; once the range is unlocked, b may write there.
  EXPECT_TRUE(WriteFile(b, "y", 1, &done, &at));
  ASSERT_TRUE(LockFile(a, 0, 0, 4, 0));
  CloseHandle(a);  // closing releases its locks
  EXPECT_TRUE(LockFile(b, 0, 0, 4, 0));
  CloseHandle(b);
}

// Many locks, some long, a few of them shared: each range conflicts with
// exactly the locks it overlaps, wherever they start.
TEST_F(Win32FilesTest, AmongManyLocksOnlyOverlappingOnesConflict) {
  // The file holds one byte, so every lock below lies past its end.
  WriteLocalFile(D("l.bin"), "x");
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE a = Open("D:\\l.bin", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, share);
  HANDLE b = Open("D:\\l.bin", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, share);
  ASSERT_TRUE(LockFile(a, 10000, 0, 10000, 0));  // bytes 10000 to 19999
  // One-byte locks at the 1000 even offsets from 0 to 1998.
  for (DWORD offset = 0; offset < 2000; offset += 2) ASSERT_TRUE(LockFile(a, offset, 0, 1, 0));
  // Zero-length locks at 1, 101, 201, ..., 1901, 20 in all.
  for (DWORD offset = 1; offset < 2000; offset += 100) ASSERT_TRUE(LockFile(a, offset, 0, 0, 0));
  OVERLAPPED shared{};
  shared.Offset = 30000;
  // Without LOCKFILE_EXCLUSIVE_LOCK this is a shared lock.
  ASSERT_TRUE(LockFileEx(a, LOCKFILE_FAIL_IMMEDIATELY, 0, 50, 0, &shared));  // bytes 30000 to 30049
  struct Row {
    const char* name;
    DWORD offset, length;
    bool locks;
  };
  // 1001 sits between the one-byte locks at 1000 and 1002 and on a zero-length lock, so it
  // succeeds; 1001 with length 4 covers bytes 1002 and 1004 and fails. An exclusive lock from b
  // over a's shared lock fails.
  const Row rows[] = {
      {"between two small locks, on a zero-length one", 1001, 1, true},
      {"on a small lock", 1000, 1, false},
      {"across small locks", 1001, 4, false},
      {"the last byte of the long lock", 19999, 1, false},
      {"just after the long lock", 20000, 1, true},
      {"just before the long lock", 9999, 1, true},
      {"over the shared lock", 30049, 1, false},
      {"after everything", 40000, 5, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BOOL locked = LockFile(b, row.offset, 0, row.length, 0);
    EXPECT_EQ(locked != FALSE, row.locks);
    // Released so that b's locks never affect a later row.
    if (locked) {
      EXPECT_TRUE(UnlockFile(b, row.offset, 0, row.length, 0));
    }
  }
  // A shared lock of another handle may overlap a shared lock.
  shared.Offset = 30010;
  EXPECT_TRUE(LockFileEx(b, LOCKFILE_FAIL_IMMEDIATELY, 0, 5, 0, &shared));
  EXPECT_TRUE(UnlockFileEx(b, 0, 5, 0, &shared));
  // Unlocking needs the exact range, zero-length ones too; closing the
  // handle releases the rest.
  EXPECT_FALSE(UnlockFile(a, 101, 0, 1, 0));
  EXPECT_TRUE(UnlockFile(a, 101, 0, 0, 0));
  // The zero-length lock is already gone, so a second unlock fails.
  EXPECT_FALSE(UnlockFile(a, 101, 0, 0, 0));
  EXPECT_TRUE(UnlockFile(a, 1000, 0, 1, 0));
  // Freed by a's unlock, byte 1000 can now be locked by b.
  EXPECT_TRUE(LockFile(b, 1000, 0, 1, 0));
  CloseHandle(a);
  // Once a is closed, b can lock bytes 1001 to 39999, covering a's former small, long and shared
  // locks. b's own lock at 1000 lies just before this range.
  EXPECT_TRUE(LockFile(b, 1001, 0, 39000, 0));
  CloseHandle(b);
}

// A FindFirstFileW pattern and the names the listing must return.
struct FindRow {
  const char* name;
  std::string pattern;
  // Written in the order DotsThenSorted returns them: "." and ".." first, then the rest in byte
  // order, with uppercase before lowercase.
  std::vector<std::string> names;
  DWORD error;  // of FindFirstFileW when nothing matches
};

TEST_F(Win32FilesTest, FindListsMatchingNames) {
  ::mkdir(D("dir").c_str(), 0755);
  ::mkdir(D("dir/Sub").c_str(), 0755);
  WriteLocalFile(D("dir/a.txt"), "1");
  WriteLocalFile(D("dir/B.TXT"), "22");
  WriteLocalFile(D("dir/c.log"), "333");
  WriteLocalFile(D("top.txt"), "t");
  // Matching ignores case ("*.txt" finds B.TXT). The root lists no "." or "..", and a doubled
  // backslash before the pattern is accepted.
  const FindRow rows[] = {
      {"everything, with dots below the root", "D:\\dir\\*", {".", "..", "B.TXT", "Sub", "a.txt", "c.log"}, 0},
      {"star dot star matches every name", "D:\\dir\\*.*", {".", "..", "B.TXT", "Sub", "a.txt", "c.log"}, 0},
      {"extension without case", "D:\\dir\\*.txt", {"B.TXT", "a.txt"}, 0},
      {"question mark", "D:\\dir\\?.log", {"c.log"}, 0},
      {"root has no dots", "D:\\*", {"dir", "top.txt"}, 0},
      {"root with doubled backslash", "D:\\\\*", {"dir", "top.txt"}, 0},
      {"exact name", "D:\\dir\\c.log", {"c.log"}, 0},
      {"no match", "D:\\dir\\*.doc", {}, ERROR_FILE_NOT_FOUND},
      {"missing folder", "D:\\nowhere\\*", {}, ERROR_PATH_NOT_FOUND},
  };
  for (const FindRow& row : rows) {
    SCOPED_TRACE(row.name);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(W(row.pattern).c_str(), &data);
    std::vector<std::string> names;
    if (find != INVALID_HANDLE_VALUE) {
      do {
        // Each UTF-16 unit is narrowed to a char, which is enough for the ASCII names made here.
        names.emplace_back(data.cFileName, data.cFileName + std::char_traits<char16_t>::length(data.cFileName));
      } while (FindNextFileW(find, &data));
      // The loop must end because the listing ran out, not because of another failure.
      EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
      EXPECT_TRUE(FindClose(find));
    } else {
      EXPECT_EQ(GetLastError(), row.error);
    }
    // Sorting makes the check independent of the order in which the folder returns its entries.
    EXPECT_EQ(DotsThenSorted(names), row.names);
  }
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(u"D:\\dir\\c.log", &data);
  EXPECT_EQ(data.nFileSizeLow, 3u);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
  // "c.log" is 5 characters with its terminator at index 5; every unit after that up to MAX_PATH
  // must also be zero.
  for (size_t i = 5; i < MAX_PATH; ++i) EXPECT_EQ(data.cFileName[i], 0) << i;
  FindClose(find);
  find = FindFirstFileW(u"D:\\dir\\Sub", &data);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  FindClose(find);
}

// A listing reads the folder as it is consumed, so a folder of any size
// costs one entry at a time, and a caller that stops early (at a reply cap)
// never reads the rest.
TEST_F(Win32FilesTest, FindReadsTheFolderAsTheListingIsConsumed) {
  constexpr size_t kEntries = 1000;
  ::mkdir(D("many").c_str(), 0755);
  for (size_t i = 0; i < kEntries; ++i) WriteLocalFile(D("many/f" + std::to_string(i)), "");
  // The counter is cumulative across the test, so only differences from this starting value are
  // compared.
  const size_t before = win32_standin::FolderEntriesRead();
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(u"D:\\many\\*", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // The first entry comes back from FindFirstFileW itself.
  size_t listed = 1;
  // The folder must never be read ahead of the entries returned so far.
  EXPECT_LE(win32_standin::FolderEntriesRead() - before, listed);
  while (FindNextFileW(find, &data)) {
    ++listed;
    ASSERT_LE(win32_standin::FolderEntriesRead() - before, listed);
  }
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_EQ(listed, kEntries + 2);  // with "." and ".."
  // 1002 entries are returned but only 1000 are read from the folder, because "." and ".." are not
  // counted as folder reads.
  EXPECT_EQ(win32_standin::FolderEntriesRead() - before, kEntries);
  EXPECT_TRUE(FindClose(find));

  // Closed after a few entries, the rest of the folder is never read.
  const size_t again = win32_standin::FolderEntriesRead();
  find = FindFirstFileW(u"D:\\many\\*", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // One entry from FindFirstFileW plus 4 more gives 5 returned, which is the bound checked after
  // closing.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(FindNextFileW(find, &data));
  EXPECT_TRUE(FindClose(find));
  EXPECT_LE(win32_standin::FolderEntriesRead() - again, 5u);
}

// One name-changing call made inside its own case folder, with the folder contents expected
// afterwards.
struct NameChangeRow {
  const char* name;
  std::string setup;  // files (f:name) and folders (d:name) made first, separated by ';'
  int call;           // 0 delete file, 1 remove folder, 2 create folder, 3 move, 4 move replacing
  // Relative to the case folder, with backslash separators. newPath is used only by the move
  // calls.
  std::string path, newPath;
  DWORD error;  // ERROR_SUCCESS for success
  // Snapshot output of the case folder. Each file is written with its own name as content, so "b
  // mode=644 [a]" shows that a's content now lives under b.
  std::string after;
};

TEST_F(Win32FilesTest, NamesAreDeletedCreatedAndMoved) {
  const NameChangeRow rows[] = {
      {"delete a file", "f:a", 0, "a", "", ERROR_SUCCESS, ""},
      {"delete a missing file", "", 0, "a", "", ERROR_FILE_NOT_FOUND, ""},
      {"delete a folder as a file", "d:a", 0, "a", "", ERROR_ACCESS_DENIED, "a mode=755 dir\n"},
      {"delete in a missing folder", "", 0, "x\\a", "", ERROR_PATH_NOT_FOUND, ""},
      {"remove an empty folder", "d:a", 1, "a", "", ERROR_SUCCESS, ""},
      {"remove a folder with a file", "d:a;f:a/b", 1, "a", "", ERROR_DIR_NOT_EMPTY, "a mode=755 dir\na/b mode=644 [a/b]\n"},
      {"remove a file as a folder", "f:a", 1, "a", "", ERROR_DIRECTORY, "a mode=644 [a]\n"},
      {"create a folder", "", 2, "a", "", ERROR_SUCCESS, "a mode=755 dir\n"},
      {"create an existing folder", "d:a", 2, "a", "", ERROR_ALREADY_EXISTS, "a mode=755 dir\n"},
      {"create in a missing folder", "", 2, "x\\a", "", ERROR_PATH_NOT_FOUND, ""},
      {"move to a free name", "f:a", 3, "a", "b", ERROR_SUCCESS, "b mode=644 [a]\n"},
      {"move onto a file", "f:a;f:b", 3, "a", "b", ERROR_ALREADY_EXISTS, "a mode=644 [a]\nb mode=644 [b]\n"},
      {"move replacing a file", "f:a;f:b", 4, "a", "b", ERROR_SUCCESS, "b mode=644 [a]\n"},
      {"move replacing a folder", "f:a;d:b", 4, "a", "b", ERROR_ACCESS_DENIED, "a mode=644 [a]\nb mode=755 dir\n"},
      {"move a folder", "d:a;f:a/x", 3, "a", "b", ERROR_SUCCESS, "b mode=755 dir\nb/x mode=644 [a/x]\n"},
      {"move a missing file", "", 3, "a", "b", ERROR_FILE_NOT_FOUND, ""},
  };
  int index = 0;
  for (const NameChangeRow& row : rows) {
    SCOPED_TRACE(row.name);
    // A separate folder per row keeps the Snapshot to that row's files.
    std::string folder = "case" + std::to_string(index++);
    ::mkdir(D(folder).c_str(), 0755);
    // "d:a;f:a/b" makes folder a, then file a/b with content "a/b". Items are made in order, so a
    // folder must come before the files inside it.
    size_t start = 0;
    while (start < row.setup.size()) {
      size_t end = row.setup.find(';', start);
      if (end == std::string::npos) end = row.setup.size();
      std::string item = row.setup.substr(start, end - start);
      std::string local = D(folder + "/" + item.substr(2));
      if (item[0] == 'f') WriteLocalFile(local, item.substr(2));
      if (item[0] == 'd') ::mkdir(local.c_str(), 0755);
      start = end + 1;
    }
    std::u16string path = W("D:\\" + folder + "\\" + row.path);
    // For calls other than moves, this is the case folder with a trailing backslash and is never
    // passed to anything.
    std::u16string newPath = W("D:\\" + folder + "\\" + row.newPath);
    BOOL ok = FALSE;
    switch (row.call) {
      case 0: ok = DeleteFileW(path.c_str()); break;
      case 1: ok = RemoveDirectoryW(path.c_str()); break;
      case 2: ok = CreateDirectoryW(path.c_str(), nullptr); break;
      case 3: ok = MoveFileW(path.c_str(), newPath.c_str()); break;
      case 4: ok = MoveFileExW(path.c_str(), newPath.c_str(), MOVEFILE_REPLACE_EXISTING); break;
    }
    // Success is expected exactly when the row's error is ERROR_SUCCESS.
    EXPECT_EQ(ok != FALSE, row.error == ERROR_SUCCESS);
    // Checked on success too, so successful calls must leave the last error at ERROR_SUCCESS.
    EXPECT_EQ(GetLastError(), row.error);
    EXPECT_EQ(Snapshot(D(folder)), row.after);
  }
}

// D and E are separate drive letters whose folders sit on one local file system, so a rename
// between them can succeed.
TEST_F(Win32FilesTest, MovesBetweenDrivesOfOneFileSystem) {
  WriteLocalFile(D("m.txt"), "m");
  EXPECT_TRUE(MoveFileW(u"D:\\m.txt", u"E:\\m.txt"));
  EXPECT_EQ(ReadLocalFile(drives.folder('E') + "/m.txt"), "m");
}

TEST_F(Win32FilesTest, AttributesAndTimesRoundTrip) {
  WriteLocalFile(D("t.txt"), "t");
  // A new plain file reports FILE_ATTRIBUTE_NORMAL rather than 0.
  EXPECT_EQ(GetFileAttributesW(u"D:\\t.txt"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(SetFileAttributesW(u"D:\\t.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(u"D:\\t.txt"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
  // Read-only refuses writing and deleting, even for the super-user.
  EXPECT_EQ(Open("D:\\t.txt", GENERIC_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeleteFileW(u"D:\\t.txt"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(SetFileAttributesW(u"D:\\t.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(u"D:\\t.txt"), FILE_ATTRIBUTE_NORMAL);
  // The drive root reports itself as a folder.
  EXPECT_EQ(GetFileAttributesW(u"D:\\"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(u"D:\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  HANDLE file = Open("D:\\t.txt", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // 2001-09-09 01:46:40 UTC is Unix time 1000000000.
  const ULONGLONG unixBillion = 116444736000000000ULL + 1000000000ULL * 10000000ULL;
  FILETIME written{static_cast<DWORD>(unixBillion), static_cast<DWORD>(unixBillion >> 32)};
  // Creation time is 5 ticks, or 500 ns, later than the write time, so the two values can be told
  // apart when read back.
  FILETIME created{static_cast<DWORD>(unixBillion + 5), static_cast<DWORD>((unixBillion + 5) >> 32)};
  FILETIME unchanged{0, 0};
  ASSERT_TRUE(SetFileTime(file, &created, &unchanged, &written));
  BY_HANDLE_FILE_INFORMATION info;
  ASSERT_TRUE(GetFileInformationByHandle(file, &info));
  EXPECT_EQ(info.ftLastWriteTime.dwLowDateTime, written.dwLowDateTime);
  EXPECT_EQ(info.ftLastWriteTime.dwHighDateTime, written.dwHighDateTime);
  EXPECT_EQ(info.ftCreationTime.dwLowDateTime, created.dwLowDateTime);
  EXPECT_EQ(info.nFileSizeLow, 1u);
  EXPECT_EQ(info.nNumberOfLinks, 1u);
  struct stat local {};
  ::stat(D("t.txt").c_str(), &local);
  // The local modification time in seconds must equal the FILETIME that was set, converted back.
  EXPECT_EQ(local.st_mtime, 1000000000);
  // The low half of the file index matches the local inode number.
  EXPECT_EQ(info.nFileIndexLow, static_cast<DWORD>(local.st_ino));
  CloseHandle(file);
}

// A descriptor set through one handle must be read back through a second handle on the same file.
TEST_F(Win32FilesTest, SecurityDescriptorIsKeptPerFile) {
  WriteLocalFile(D("sec.txt"), "s");
  HANDLE file = Open("D:\\sec.txt", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  HANDLE again = Open("D:\\sec.txt", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  SECURITY_INFORMATION which = OWNER_SECURITY_INFORMATION;
  unsigned char buffer[64] = {};
  DWORD needed = 0;
  // A 4-byte buffer is too small; the call fails and reports in needed the 20 bytes it wants.
  EXPECT_FALSE(GetUserObjectSecurity(file, &which, buffer, 4, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(needed, 20u);
  // Owner SID S-1-5-18 after the header.
  unsigned char descriptor[32] = {1, 0, 0x00, 0x80, 20, 0, 0, 0};
  const unsigned char sid[12] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
  std::memcpy(descriptor + 20, sid, sizeof sid);
  // The 12 bytes copied at offset 20 end at byte 32, so the function reports 32 for the whole
  // buffer and 0 when only 31 bytes are available.
  EXPECT_EQ(win32_standin::SelfRelativeDescriptorLength(descriptor, sizeof descriptor), 32u);
  EXPECT_EQ(win32_standin::SelfRelativeDescriptorLength(descriptor, 31), 0u);
  ASSERT_TRUE(SetUserObjectSecurity(file, &which, descriptor));
  // Read through the other handle, with needed reporting the full 32 bytes.
  ASSERT_TRUE(GetUserObjectSecurity(again, &which, buffer, sizeof buffer, &needed));
  EXPECT_EQ(needed, 32u);
  EXPECT_EQ(std::memcmp(buffer, descriptor, 32), 0);
  unsigned char notSelfRelative[20] = {1, 0, 0, 0};
  // This 20-byte buffer is refused with ERROR_INVALID_SECURITY_DESCR.
  EXPECT_FALSE(SetUserObjectSecurity(file, &which, notSelfRelative));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SECURITY_DESCR));
  CloseHandle(file);
  CloseHandle(again);
}

TEST_F(Win32FilesTest, VolumeFiguresAndComputerName) {
  DWORD sectors = 0, bytes = 0, free = 0, total = 0;
  ASSERT_TRUE(GetDiskFreeSpaceW(u"D:\\", &sectors, &bytes, &free, &total));
  // Bytes per sector is fixed at 512, while the sector and cluster counts come from the local
  // volume.
  EXPECT_EQ(bytes, 512u);
  EXPECT_GT(sectors, 0u);
  EXPECT_GT(total, 0u);
  EXPECT_LE(free, total);
  // A drive letter that is not mapped fails.
  EXPECT_FALSE(GetDiskFreeSpaceW(u"Q:\\", &sectors, &bytes, &free, &total));
  ULARGE_INTEGER available, all, allFree;
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"D:\\", &available, &all, &allFree));
  EXPECT_GT(all.QuadPart, 0u);

  WCHAR name[MAX_COMPUTERNAME_LENGTH + 1];
  // A size of 1 cannot hold the name, so the call fails with ERROR_BUFFER_OVERFLOW.
  DWORD size = 1;
  EXPECT_FALSE(GetComputerNameW(name, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  size = MAX_COMPUTERNAME_LENGTH + 1;
  // On success, size holds the length without the terminator, so name[size] must be the
  // terminating zero.
  ASSERT_TRUE(GetComputerNameW(name, &size));
  EXPECT_LE(size, static_cast<DWORD>(MAX_COMPUTERNAME_LENGTH));
  EXPECT_EQ(name[size], 0);
}

TEST_F(Win32FilesTest, ForgedAndClosedHandlesAreInvalid) {
  WriteLocalFile(D("h.txt"), "h");
  HANDLE file = Open("D:\\h.txt", GENERIC_READ, OPEN_EXISTING);
  // After CloseHandle, the same value is tried again as a stale handle.
  ASSERT_TRUE(CloseHandle(file));
  char buffer[1];
  DWORD done;
  // Stale, arbitrary, null, INVALID_HANDLE_VALUE, and a raw stdout descriptor number: none of
  // these may be accepted as a handle.
  const HANDLE forged[] = {file, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(0x1234)),
                           reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(0)),
                           INVALID_HANDLE_VALUE,
                           reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(STDOUT_FILENO))};
  for (HANDLE handle : forged) {
    EXPECT_FALSE(ReadFile(handle, buffer, 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Closing a forged handle must fail, through both CloseHandle and FindClose.
    EXPECT_FALSE(CloseHandle(handle));
    EXPECT_FALSE(FindClose(handle));
  }
}

}  // namespace
