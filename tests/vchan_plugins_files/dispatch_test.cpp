// Each operation sent to the plug-in over real folders: one table per
// operation, one row per case of its status table.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dispatch_support.h"
#include "win32_files.h"

using namespace files_test;

namespace {

class DispatchTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(PluginHandleCount(), 0u);
    EXPECT_EQ(win32_standin::OpenFileHandleCount(), 0u);
  }

  // Turns a name below drive D into the local path backing it, for example D("x") gives
  // folder('D') + "/x"; local paths use forward slashes while operation names use backslashes.
  std::string D(const std::string& relative) const { return drives.folder('D') + "/" + relative; }

  // Opens a name through the peer's CreateFile; returns its Context.
  ULONG64 Open(const std::string& name, DWORD access = GENERIC_READ | GENERIC_WRITE,
               DWORD disposition = OPEN_EXISTING, DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE) {
    // Status 183 is accepted as well as 0 because, as the CreateFile table shows, some
    // dispositions report 183 when the name already exists and still return a handle.
    auto operation = Below<CreateFileOperation>(name);
    operation.desiredAccess = access;
    operation.shareMode = share;
    operation.creationDisposition = disposition;
    auto result = Dispatch(operation);
    EXPECT_TRUE(result);
    // When no record came back, the failure is already recorded and 0 is returned so that the
    // caller carries on.
    if (!result) return 0;
    EXPECT_TRUE(result->status == 0 || result->status == 183) << result->status;
    return result->fileInfo.Context;
  }

  void Close(ULONG64 context) {
    auto result = Dispatch(Below<CloseOperation>("", context));
    // This ASSERT returns only from Close, not from the calling test.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 0);
  }

  TempDrives drives;
};

// ---- 1 CreateFile ------------------------------------------------------------

struct CreateRow {
  const char* name;
  const char* before;  // "file", "folder" or ""
  std::string fileName;
  DWORD disposition;
  DWORD access;
  DWORD flags;
  INT32 status;
  // Whether the reply should carry a nonzero Context.
  bool handle;
  UCHAR isDirectory;
};

// Rows run in order and each gets its own folder, c0, c1 and so on, so files made by one row
// cannot change the result of another. The last row runs as c10, which the check after the loop
// relies on.
TEST_F(DispatchTest, CreateFile) {
  // A name that already holds a file or folder gives 183 under OPEN_ALWAYS and CREATE_ALWAYS,
  // while an absent name gives 0. A folder opens with access 0 and reports IsDirectory 1. The last
  // row adds extra flag bits to an ordinary open and still expects success.
  const CreateRow rows[] = {
      {"open always on a file", "file", "\\x", OPEN_ALWAYS, GENERIC_READ, 0, 183, true, 0},
      {"open always on a folder", "folder", "\\x", OPEN_ALWAYS, GENERIC_READ, 0, 183, true, 1},
      {"open always, absent", "", "\\x", OPEN_ALWAYS, GENERIC_READ, 0, 0, true, 0},
      {"create always on a file", "file", "\\x", CREATE_ALWAYS, GENERIC_WRITE, 0, 183, true, 0},
      {"create new, absent", "", "\\x", CREATE_NEW, GENERIC_WRITE, 0, 0, true, 0},
      {"create new on a file", "file", "\\x", CREATE_NEW, GENERIC_WRITE, 0, -80, false, 0},
      {"open existing on a file", "file", "\\x", OPEN_EXISTING, GENERIC_READ, 0, 0, true, 0},
      {"open existing, absent", "", "\\x", OPEN_EXISTING, GENERIC_READ, 0, -2, false, 0},
      {"open existing on a folder", "folder", "\\x", OPEN_EXISTING, 0, 0, 0, true, 1},
      {"in a missing folder", "", "\\none\\x", OPEN_ALWAYS, GENERIC_READ, 0, -3, false, 0},
      {"overlapped and impersonation flags are masked", "file", "\\x", OPEN_EXISTING, GENERIC_READ,
       FILE_FLAG_OVERLAPPED | 0x00030000U | 0x00100000U | FILE_FLAG_DELETE_ON_CLOSE, 0, true, 0},
  };
  int index = 0;
  for (const CreateRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::string folder = "c" + std::to_string(index++);
    ::mkdir(D(folder).c_str(), 0755);
    if (std::string(row.before) == "file") WriteLocalFile(D(folder + "/x"), "old");
    if (std::string(row.before) == "folder") ::mkdir(D(folder + "/x").c_str(), 0755);
    // The file name is the row's folder followed by its name, for example "\\c9" + "\\none\\x",
    // which points into a folder that does not exist.
    auto operation = Below<CreateFileOperation>("\\" + folder + row.fileName);
    operation.desiredAccess = row.access;
    operation.creationDisposition = row.disposition;
    operation.flagsAndAttributes = row.flags;
    auto result = Dispatch(operation);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, row.status);
    EXPECT_EQ(result->fileInfo.Context != 0, row.handle);
    EXPECT_EQ(result->fileInfo.IsDirectory, row.isDirectory);
    // Closing every handle that was returned keeps the fixture's zero-handle check true.
    if (result->fileInfo.Context) Close(result->fileInfo.Context);
  }
  // The masked delete-on-close flag did not delete the file.
  EXPECT_TRUE(LocalExists(D("c10/x")));
}

// ---- 2 FindFiles ---------------------------------------------------------------

std::vector<std::string> Names(const FindFilesOperationResult& result) {
  // Each cFileName is a null-terminated char16_t array. Its code units up to the terminator are
  // narrowed one by one into a std::string, which suits the ASCII names used here. The dots come
  // first, then the rest sorted, which is the order the expected lists use.
  std::vector<std::string> names;
  for (const auto& data : result.findData) {
    names.emplace_back(data.cFileName, data.cFileName + std::char_traits<char16_t>::length(data.cFileName));
  }
  return DotsThenSorted(names);
}

struct FindRow {
  const char* name;
  std::string fileName;
  INT32 status;
  std::vector<std::string> names;
};

TEST_F(DispatchTest, FindFiles) {
  ::mkdir(D("dir").c_str(), 0755);
  WriteLocalFile(D("dir/a.txt"), "a");
  WriteLocalFile(D("top.txt"), "t");
  const std::string longFolder(254, 'l');  // "D:\" + "\" + 254 = 258; the pattern would be 260
  ::mkdir(D(longFolder).c_str(), 0755);
  // A listing that works returns 18. Only a subfolder lists "." and "..". A missing folder and a
  // pattern too long to fit both give -1 with no names. The long folder still appears in the
  // root's listing.
  const FindRow rows[] = {
      {"a folder lists its dots", "\\dir", 18, {".", "..", "a.txt"}},
      {"the root lists no dots", "", 18, {"dir", longFolder, "top.txt"}},
      {"the root with a backslash", "\\", 18, {"dir", longFolder, "top.txt"}},
      {"a missing folder", "\\none", -1, {}},
      {"a pattern that does not fit", "\\" + longFolder, -1, {}},
  };
  for (const FindRow& row : rows) {
    SCOPED_TRACE(row.name);
    // An empty name lists the root, because Below puts only the drive root "D:\\" in front of it.
    auto result = Dispatch(Below<FindFilesOperation>(row.fileName));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, row.status);
    EXPECT_EQ(Names(*result), row.names);
  }
}

// ---- 3 Cleanup and 4 Close -------------------------------------------------------

TEST_F(DispatchTest, Cleanup) {
  // make chooses what exists before the row runs. open chooses whether a real handle is obtained;
  // otherwise forged is sent as the Context. remains is whether the name still exists locally
  // afterwards.
  struct Row {
    const char* name;
    const char* make;  // "file", "folder", "full folder"
    bool open;
    UCHAR deleteOnClose;
    ULONG64 forged;
    INT32 status;
    bool remains;
  };
  // Delete-on-close removes the file or empty folder only when a real handle is given. A folder
  // with an entry stays and gives -1. Without a handle the call gives -1, and with a forged one it
  // gives -6; in both cases nothing is removed.
  const Row rows[] = {
      {"closes the handle", "file", true, 0, 0, 0, true},
      {"deletes a file on close", "file", true, 1, 0, 0, false},
      {"removes a folder on close", "folder", true, 1, 0, 0, false},
      {"a folder that is not empty stays", "full folder", true, 1, 0, -1, true},
      {"without a handle", "file", false, 1, 0, -1, true},
      {"a forged handle", "file", false, 1, 0x4242, -6, true},
  };
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string name = "k" + std::to_string(index++);
    std::string make = row.make;
    if (make == "file") WriteLocalFile(D(name), "k");
    // Both "folder" and "full folder" create a directory; "full folder" then gets an inner file so
    // that its removal fails.
    if (make != "file") ::mkdir(D(name).c_str(), 0755);
    if (make == "full folder") WriteLocalFile(D(name + "/inner"), "i");
    ULONG64 context = row.forged;
    // Folders are opened with access 0, which the CreateFile table showed to be enough for a
    // folder.
    if (row.open) context = Open("\\" + name, make == "file" ? GENERIC_READ : 0);
    auto operation = Below<CleanupOperation>("\\" + name, context);
    operation.fileInfo.DeleteOnClose = row.deleteOnClose;
    // The plug-in learns whether the name is a folder from this field, so it is set to match what
    // was made.
    operation.fileInfo.IsDirectory = make == "file" ? 0 : 1;
    auto result = Dispatch(operation);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, row.status);
    EXPECT_EQ(LocalExists(D(name)), row.remains);
    if (row.open) {
      // The reply clears Context whenever a handle was given, and TearDown's zero count confirms
      // the handle is no longer held.
      EXPECT_EQ(result->fileInfo.Context, 0u);
    }
  }
}

// The first close succeeds and clears Context. The same value is then sent again as "closed
// already" and gives -6. Closing with Context 0 gives 0, unlike Cleanup without a handle, which
// gives -1.
TEST_F(DispatchTest, Close) {
  WriteLocalFile(D("f"), "f");
  ULONG64 context = Open("\\f");
  auto result = Dispatch(Below<CloseOperation>("", context));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 0);
  EXPECT_EQ(result->fileInfo.Context, 0u);
  struct Row {
    const char* name;
    ULONG64 context;
    INT32 status;
  };
  const Row rows[] = {
      {"without a handle", 0, 0},
      {"closed already", context, -6},
      {"forged", 0x10000, -6},
      {"all ones", ~0ULL, -6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto again = Dispatch(Below<CloseOperation>("", row.context));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, row.status);
  }
}

// ---- 5 ReadFile and 8 WriteFile ----------------------------------------------------

TEST_F(DispatchTest, ReadFile) {
  // Ten bytes that match their offsets make each expected slice easy to read.
  WriteLocalFile(D("r.txt"), "0123456789");
  ULONG64 context = Open("\\r.txt", GENERIC_READ);
  struct Row {
    const char* name;
    std::string fileName;
    ULONG64 context;
    DWORD length;
    LONG offset;
    INT32 status;
    std::string data;
  };
  // Worked reads: offset 3 with length 4 gives "3456". Without a handle, offset 8 with length 4
  // gives only the two remaining bytes, "89". Offsets 10 and 1000 succeed with nothing read. A
  // negative offset and the largest length fail with -1.
  const Row rows[] = {
      {"with a handle", "\\r.txt", context, 4, 3, 0, "3456"},
      {"without a handle", "\\r.txt", 0, 4, 8, 0, "89"},
      {"at the end", "\\r.txt", context, 4, 10, 0, ""},
      {"beyond the end", "\\r.txt", context, 4, 1000, 0, ""},
      {"a negative offset", "\\r.txt", context, 4, -1, -1, ""},
      {"a missing file without a handle", "\\none", 0, 4, 0, -1, ""},
      {"the largest length", "\\r.txt", context, 4294967295U, 0, -1, ""},
      {"a forged handle", "\\r.txt", 0x7000, 4, 0, -6, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto operation = Below<ReadFileOperation>(row.fileName, row.context);
    operation.bufferLength = row.length;
    operation.offset = row.offset;
    auto result = Dispatch(operation);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, row.status);
    EXPECT_EQ(result->data, row.data);
    // bytesRead must match the data returned in every row, and both are zero when the read fails.
    EXPECT_EQ(result->bytesRead, row.data.size());
  }
  Close(context);
}

// Each row's expected text is the whole file after that row has run, so the rows build on each
// other and their order matters.
TEST_F(DispatchTest, WriteFile) {
  WriteLocalFile(D("w.txt"), "0123456789");
  ULONG64 context = Open("\\w.txt", GENERIC_WRITE);
  struct Row {
    const char* name;
    std::string fileName;
    ULONG64 context;
    UCHAR toEnd;
    LONG offset;
    std::string buffer;
    DWORD count;
    INT32 status;
    DWORD written;
    std::string after;
  };
  // Trace: "ab" at offset 2 gives "01ab456789". Writing to the end appends "XY" whatever the
  // offset, giving 12 bytes. "z" at offset 0 without a handle replaces the first byte. A count of
  // 1 with "qrs" writes only "q". A count larger than the data, the largest count and a negative
  // offset all fail and write nothing.
  const Row rows[] = {
      {"with a handle", "\\w.txt", context, 0, 2, "ab", 2, 0, 2, "01ab456789"},
      {"to the end ignores the offset", "\\w.txt", context, 1, 0, "XY", 2, 0, 2, "01ab456789XY"},
      {"without a handle", "\\w.txt", 0, 0, 0, "z", 1, 0, 1, "z1ab456789XY"},
      {"fewer bytes than the data", "\\w.txt", context, 0, 0, "qrs", 1, 0, 1, "q1ab456789XY"},
      {"more bytes than the data", "\\w.txt", context, 0, 0, "qrs", 4, -87, 0, "q1ab456789XY"},
      {"the largest count", "\\w.txt", context, 0, 0, "q", 4294967295U, -87, 0, "q1ab456789XY"},
      {"a negative offset", "\\w.txt", context, 0, -4, "q", 1, -131, 0, "q1ab456789XY"},
      {"a missing file without a handle", "\\none", 0, 0, 0, "q", 1, -2, 0, "q1ab456789XY"},
      {"a forged handle", "\\w.txt", 0x7004, 0, 0, "q", 1, -6, 0, "q1ab456789XY"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto operation = Below<WriteFileOperation>(row.fileName, row.context);
    operation.fileInfo.WriteToEndOfFile = row.toEnd;
    operation.offset = row.offset;
    operation.buffer = row.buffer;
    operation.numberOfBytesToWrite = row.count;
    auto result = Dispatch(operation);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, row.status);
    EXPECT_EQ(result->bytesWritten, row.written);
    // The file is read back through its local path, independently of the plug-in's handle.
    EXPECT_EQ(ReadLocalFile(D("w.txt")), row.after);
  }
  Close(context);
}

// ---- 6 GetFileInfo ---------------------------------------------------------------

TEST_F(DispatchTest, GetFileInfo) {
  WriteLocalFile(D("i.txt"), "12345");
  ::mkdir(D("dir").c_str(), 0755);
  ULONG64 context = Open("\\i.txt", GENERIC_READ);
  struct Row {
    const char* name;
    std::string fileName;
    ULONG64 context;
    INT32 status;
    DWORD attributes;
    DWORD size;
  };
  // A file reports FILE_ATTRIBUTE_NORMAL and its 5 bytes. A folder and the root report
  // FILE_ATTRIBUTE_DIRECTORY with size 0. Failed rows must leave both fields zero.
  const Row rows[] = {
      {"with a handle", "\\i.txt", context, 0, FILE_ATTRIBUTE_NORMAL, 5},
      {"a file without a handle", "\\i.txt", 0, 0, FILE_ATTRIBUTE_NORMAL, 5},
      {"a folder without a handle", "\\dir", 0, 0, FILE_ATTRIBUTE_DIRECTORY, 0},
      {"the root", "\\", 0, 0, FILE_ATTRIBUTE_DIRECTORY, 0},
      {"a missing file", "\\none", 0, -1, 0, 0},
      {"a forged handle", "\\i.txt", 0x7008, -6, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto result = Dispatch(Below<GetFileInfoOperation>(row.fileName, row.context));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, row.status);
    EXPECT_EQ(result->fileInformation.dwFileAttributes, row.attributes);
    EXPECT_EQ(result->fileInformation.nFileSizeLow, row.size);
  }
  Close(context);
}

// ---- 7 GetVolumeInfo and 18 GetDiskFreeSpace -----------------------------------------

TEST_F(DispatchTest, GetVolumeInfo) {
  // GetComputerNameW updates size to the length of the name it copied, so the name below is built
  // without its terminator.
  WCHAR computer[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(GetComputerNameW(computer, &size));
  const std::u16string name(computer, size);
  struct Row {
    const char* name;
    std::u16string root;
    DWORD nameSize;
    INT32 status;
    std::u16string volumeName;
  };
  // The volume name is the drive letter and colon, then " on ", then the computer name. This holds
  // with or without the root's backslash and with the largest buffer sizes. A drive that is not
  // offered, or a folder given as the root, gives -5 and an empty name.
  const Row rows[] = {
      {"a root with its backslash", u"D:\\", 64, 0, u"D: on " + name},
      {"a root without a backslash", u"E:", 64, 0, u"E: on " + name},
      {"the largest name sizes", u"D:\\", 4294967295U, 0, u"D: on " + name},
      {"a drive that is not offered", u"Q:\\", 64, -5, u""},
      {"drive A is never offered", u"A:\\", 64, -5, u""},
      {"a folder as the root", u"D:\\dir\\", 64, -5, u""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    GetVolumeInfoOperation operation;
    operation.driveRoot = row.root;
    operation.volumeNameSize = row.nameSize;
    // Both buffer sizes take the same row value, so the largest-size row tests them together.
    operation.fileSystemNameSize = row.nameSize;
    auto result = Dispatch(operation);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, row.status);
    EXPECT_EQ(result->volumeName, row.volumeName);
    // The file system name and the maximum component length are checked only when the call
    // succeeds.
    if (row.status == 0) {
      EXPECT_FALSE(result->fileSystemName.empty());
      EXPECT_GT(result->maximumComponentLength, 0u);
    }
  }
}

TEST_F(DispatchTest, GetDiskFreeSpace) {
  GetDiskFreeSpaceOperation operation;
  operation.driveRoot = u"D:\\";
  auto result = Dispatch(operation);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 0);
  EXPECT_GT(result->totalNumberOfBytes, 0);
  // The space free to the caller must equal the drive's total free space, and neither may exceed
  // the drive's size.
  EXPECT_EQ(result->freeBytesAvailable, result->totalNumberOfFreeBytes);
  EXPECT_LE(result->freeBytesAvailable, result->totalNumberOfBytes);
  operation.driveRoot = u"Q:\\";
  result = Dispatch(operation);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, -5);
}

// ---- 9 DeleteFile, 19 CreateDirectory, 14 DeleteDirectory, 15 SetFileAttributes -------

TEST_F(DispatchTest, DeleteFile) {
  WriteLocalFile(D("f"), "f");
  ::mkdir(D("dir").c_str(), 0755);
  struct Row {
    const char* name;
    std::string fileName;
    INT32 status;
  };
  // The first two rows use the same name, so the second finds the file already deleted by the
  // first and gets -2.
  const Row rows[] = {
      {"a file", "\\f", 0},
      {"a missing file", "\\f", -2},
      {"a folder", "\\dir", -5},
      {"in a missing folder", "\\none\\f", -3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto result = Dispatch(Below<DeleteFileOperation>(row.fileName));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, row.status);
  }
  EXPECT_FALSE(LocalExists(D("f")));
}

TEST_F(DispatchTest, CreateDirectory) {
  struct Row {
    const char* name;
    std::string fileName;
    INT32 status;
  };
  // The second row repeats the first row's name, so it meets the folder that row created and gets
  // -183.
  const Row rows[] = {
      {"a new folder", "\\n", 0},
      {"an existing folder", "\\n", -183},
      {"in a missing folder", "\\none\\n", -3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto result = Dispatch(Below<CreateDirectoryOperation>(row.fileName));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, row.status);
  }
  EXPECT_TRUE(LocalExists(D("n")));
}

TEST_F(DispatchTest, DeleteDirectory) {
  ::mkdir(D("empty").c_str(), 0755);
  ::mkdir(D("full").c_str(), 0755);
  WriteLocalFile(D("full/x"), "x");
  struct Row {
    const char* name;
    std::string fileName;
    INT32 status;
  };
  // Both empty-folder rows return 0 in turn, which works only because the first leaves the folder
  // in place. A folder with an entry gives -145.
  const Row rows[] = {
      {"an empty folder", "\\empty", 0},
      {"an empty folder with a backslash", "\\empty\\", 0},
      {"a folder with an entry", "\\full", -145},
      {"a missing folder", "\\none", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto result = Dispatch(Below<DeleteDirectoryOperation>(row.fileName));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, row.status);
  }
  EXPECT_TRUE(LocalExists(D("empty")));  // Cleanup removes it, not this
}

TEST_F(DispatchTest, SetFileAttributes) {
  WriteLocalFile(D("a.txt"), "a");
  struct Row {
    const char* name;
    std::string fileName;
    DWORD attributes;
    INT32 status;
  };
  const Row rows[] = {
      {"hidden", "\\a.txt", FILE_ATTRIBUTE_HIDDEN, 0},
      {"normal", "\\a.txt", FILE_ATTRIBUTE_NORMAL, 0},
      {"a missing file", "\\none", FILE_ATTRIBUTE_HIDDEN, -2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto operation = Below<SetFileAttributesOperation>(row.fileName);
    operation.fileAttributes = row.attributes;
    auto result = Dispatch(operation);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, row.status);
    if (row.status == 0) {
      // The attributes are read back through the Win32 call on the D path and must equal exactly
      // what was set.
      EXPECT_EQ(GetFileAttributesW(W("D:\\a.txt").c_str()), row.attributes);
    }
  }
}

// ---- 10 MoveFile -----------------------------------------------------------------

TEST_F(DispatchTest, MoveFile) {
  struct Row {
    const char* name;
    bool targetExists;
    INT32 replace;
    bool open;
    INT32 status;
    std::string target;  // content of the target afterwards
  };
  // Each row has its own folder, m0 to m3, with file a holding "source" and, when targetExists,
  // file b holding "target". Without replace, moving onto b gives -183 and b keeps "target". With
  // replace, or onto a free name, b ends up with "source".
  const Row rows[] = {
      {"to a free name", false, 0, false, 0, "source"},
      {"onto a file", true, 0, false, -183, "target"},
      {"replacing a file", true, 1, false, 0, "source"},
      {"an open file closes its handle", false, 0, true, 0, "source"},
  };
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string folder = "m" + std::to_string(index++);
    ::mkdir(D(folder).c_str(), 0755);
    WriteLocalFile(D(folder + "/a"), "source");
    if (row.targetExists) WriteLocalFile(D(folder + "/b"), "target");
    // Only the open row passes a real handle. TearDown's zero count then shows that the move let
    // go of it.
    ULONG64 context = row.open ? Open("\\" + folder + "\\a") : 0;
    auto operation = Below<MoveFileOperation>("\\" + folder + "\\a", context);
    operation.newFileName = W("\\" + folder + "\\b");
    operation.replaceIfExisting = row.replace;
    auto result = Dispatch(operation);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, row.status);
    // Every row's reply carries Context 0, including the row that opened the file.
    EXPECT_EQ(result->fileInfo.Context, 0u);
    EXPECT_EQ(ReadLocalFile(D(folder + "/b")), row.target);
  }
  // The new name is confined like the old one.
  WriteLocalFile(D("c"), "c");
  auto operation = Below<MoveFileOperation>("\\c");
  // The new name uses ".." to climb out of drive D. It is refused with -123, and the source file
  // stays where it was.
  operation.newFileName = u"\\..\\outside\\c";
  auto result = Dispatch(operation);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, -123);
  EXPECT_TRUE(LocalExists(D("c")));
}

// ---- 11 LockFile and 12 UnlockFile ---------------------------------------------------

TEST_F(DispatchTest, LockFileAndUnlockFile) {
  // Thirty-two bytes keep every locked range inside the file.
  WriteLocalFile(D("l.bin"), std::string(32, 'l'));
  ULONG64 first = Open("\\l.bin");
  ULONG64 second = Open("\\l.bin");
  struct Row {
    const char* name;
    bool lock;
    ULONG64 context;
    LONGLONG offset, length;
    INT32 status;
  };
  // Trace: first locks offset 5 with length 10, covering bytes 5 to 14. second locking byte 14
  // overlaps this and gets -1, while byte 15 is outside and gets 0. An unlock must match the
  // locked range exactly: 5 with 9 fails, 5 with 10 succeeds, and byte 14 can then be locked.
  // Locks need a handle: 0 gives -1 and a forged value gives -6.
  const Row rows[] = {
      {"lock bytes 5 to 14", true, first, 5, 10, 0},
      {"byte 14 from another handle", true, second, 14, 1, -1},
      {"byte 15 from another handle", true, second, 15, 1, 0},
      {"lock without a handle", true, 0, 0, 1, -1},
      {"lock with a forged handle", true, 0x700C, 0, 1, -6},
      {"unlock another range", false, first, 5, 9, -1},
      {"unlock the range", false, first, 5, 10, 0},
      {"byte 14 after the unlock", true, second, 14, 1, 0},
      {"unlock without a handle", false, 0, 5, 10, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both result types are held through the base OperationResult, since status is the only field
    // compared.
    std::unique_ptr<OperationResult> result;
    if (row.lock) {
      auto operation = Below<LockFileOperation>("\\l.bin", row.context);
      operation.byteOffset = row.offset;
      operation.length = row.length;
      result = Dispatch(operation);
    } else {
      auto operation = Below<UnlockFileOperation>("\\l.bin", row.context);
      operation.byteOffset = row.offset;
      operation.length = row.length;
      result = Dispatch(operation);
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, row.status);
  }
  Close(first);
  Close(second);
}

// ---- 13 OpenDirectory ------------------------------------------------------------

TEST_F(DispatchTest, OpenDirectory) {
  ::mkdir(D("dir").c_str(), 0755);
  WriteLocalFile(D("f"), "f");
  struct Row {
    const char* name;
    std::string fileName;
    INT32 status;
    bool handle;
  };
  // An empty name opens the root. A plain file gives -1 with no handle, and a missing folder gives
  // -2.
  const Row rows[] = {
      {"a folder", "\\dir", 0, true},
      {"the root", "", 0, true},
      {"a file", "\\f", -1, false},
      {"a missing folder", "\\none", -2, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto result = Dispatch(Below<OpenDirectoryOperation>(row.fileName));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, row.status);
    EXPECT_EQ(result->fileInfo.Context != 0, row.handle);
    if (result->fileInfo.Context) Close(result->fileInfo.Context);
  }
}

// ---- 16 SetFileTime and 17 FlushFileBuffers ------------------------------------------

TEST_F(DispatchTest, SetFileTime) {
  WriteLocalFile(D("t"), "t");
  ULONG64 context = Open("\\t");
  // 116444736000000000 is the count of 100-ns FILETIME ticks from 1601 to 1970. Adding 1000000000
  // seconds times 10000000 ticks per second gives the FILETIME of Unix time 1000000000, which
  // st_mtime must show after the loop.
  const ULONGLONG unixBillion = 116444736000000000ULL + 1000000000ULL * 10000000ULL;
  struct Row {
    const char* name;
    ULONG64 context;
    INT32 status;
  };
  // Only the row with a handle succeeds. The other two fail before changing anything, so the file
  // time is set exactly once.
  const Row rows[] = {
      {"with a handle", context, 0},
      {"without a handle", 0, -1},
      {"a forged handle", 0x7010, -6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto operation = Below<SetFileTimeOperation>("\\t", row.context);
    // FILETIME takes the low 32 bits first, then the high 32 bits.
    operation.lastWriteTime = FILETIME{static_cast<DWORD>(unixBillion), static_cast<DWORD>(unixBillion >> 32)};
    auto result = Dispatch(operation);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, row.status);
  }
  struct stat info {};
  ::stat(D("t").c_str(), &info);
  EXPECT_EQ(info.st_mtime, 1000000000);
  Close(context);
}

TEST_F(DispatchTest, FlushFileBuffers) {
  WriteLocalFile(D("f"), "f");
  ULONG64 writer = Open("\\f", GENERIC_WRITE);
  ULONG64 reader = Open("\\f", GENERIC_READ);
  struct Row {
    const char* name;
    ULONG64 context;
    INT32 status;
  };
  // Only a handle opened for writing can be flushed; one opened for reading gives -5. With Context
  // 0 the call gives 0, unlike SetFileTime, while a forged handle still gives -6.
  const Row rows[] = {
      {"a handle open for writing", writer, 0},
      {"a handle open for reading", reader, -5},
      {"without a handle", 0, 0},
      {"a forged handle", 0x7014, -6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto result = Dispatch(Below<FlushFileBuffersOperation>("", row.context));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, row.status);
  }
  Close(writer);
  Close(reader);
}

// ---- 20 SetEndOfFile and 21 SetAllocationSize ----------------------------------------

TEST_F(DispatchTest, SetEndOfFileAndSetAllocationSize) {
  WriteLocalFile(D("e"), "0123456789");
  ULONG64 context = Open("\\e");
  struct Row {
    const char* name;
    bool allocation;
    ULONG64 context;
    LONGLONG size;
    INT32 status;
    std::string after;
  };
  // Cumulative trace from "0123456789": an end of file at 8 gives "01234567", and at 9 adds one
  // zero byte. Without a handle the call gives -1, and a negative size gives -131; neither changes
  // the file. An allocation of 100 above the 9 bytes leaves the file as it is, while an allocation
  // of 4 cuts it to "0123".
  const Row rows[] = {
      {"end of file shortens", false, context, 8, 0, "01234567"},
      {"end of file lengthens with zeros", false, context, 9, 0, std::string("01234567\0", 9)},
      {"end of file without a handle", false, 0, 2, -1, std::string("01234567\0", 9)},
      {"end of file before the start", false, context, -1, -131, std::string("01234567\0", 9)},
      {"allocation above the size changes nothing", true, context, 100, 0, std::string("01234567\0", 9)},
      {"allocation below the size cuts", true, context, 4, 0, "0123"},
      {"allocation without a handle", true, 0, 1, -1, "0123"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<OperationResult> result;
    if (row.allocation) {
      auto operation = Below<SetAllocationSizeOperation>("\\e", row.context);
      operation.allocationSize = row.size;
      result = Dispatch(operation);
    } else {
      auto operation = Below<SetEndOfFileOperation>("\\e", row.context);
      operation.byteOffset = row.size;
      result = Dispatch(operation);
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, row.status);
    EXPECT_EQ(ReadLocalFile(D("e")), row.after);
  }
  Close(context);
}

// ---- 22 GetFileSecurity and 23 SetFileSecurity ---------------------------------------

TEST_F(DispatchTest, GetFileSecurity) {
  WriteLocalFile(D("s"), "s");
  ULONG64 context = Open("\\s");
  struct Row {
    const char* name;
    ULONG64 context;
    DWORD bufferLength;
    INT32 status;
    DWORD length;
    DWORD lengthNeeded;
  };
  // This file's descriptor needs 20 bytes. A 4-byte buffer gets -122 with lengthNeeded 20 and no
  // bytes. A 64-byte buffer gets all 64 bytes, and the largest buffer is cut to 65536. Without a
  // handle or with a forged one, all lengths stay zero.
  const Row rows[] = {
      {"a buffer that is too small", context, 4, -122, 0, 20},
      {"a buffer larger than the descriptor is sent whole", context, 64, 0, 64, 20},
      {"the largest buffer is cut", context, 4294967295U, 0, 65536, 20},
      {"without a handle", 0, 64, -1, 0, 0},
      {"a forged handle", 0x7018, 64, -6, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto operation = Below<GetFileSecurityOperation>("\\s", row.context);
    operation.bufferLength = row.bufferLength;
    operation.securityInformation = DACL_SECURITY_INFORMATION;
    auto result = Dispatch(operation);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, row.status);
    EXPECT_EQ(result->length, row.length);
    EXPECT_EQ(result->securityDescriptor.size(), row.length);
    EXPECT_EQ(result->lengthNeeded, row.lengthNeeded);
    if (row.status == 0) {
      EXPECT_EQ(result->securityInformation, DACL_SECURITY_INFORMATION);
      // Every byte past the first 20 of the returned buffer must be zero.
      EXPECT_EQ(result->securityDescriptor.substr(20), std::string(row.length - 20, '\0'));
    }
  }
  Close(context);
}

TEST_F(DispatchTest, SetFileSecurity) {
  WriteLocalFile(D("s"), "s");
  ULONG64 context = Open("\\s");
  // The explicit length of 32 keeps the embedded zero bytes, which a plain string literal would
  // stop at.
  std::string descriptor("\x01\x00\x00\x80\x14\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                         "\x01\x01\x00\x00\x00\x00\x00\x05\x12\x00\x00\x00", 32);
  struct Row {
    const char* name;
    ULONG64 context;
    std::string bytes;
    DWORD length;
    INT32 status;
  };
  // A length of 33, one past the 32 bytes given, gives -87. A length of 28, or 32 bytes that form
  // no descriptor, gives -1338. The missing-handle and forged-handle rows fail the same way they
  // do for the other handle operations.
  const Row rows[] = {
      {"a descriptor", context, descriptor, 32, 0},
      {"a length beyond the bytes", context, descriptor, 33, -87},
      {"a length that cuts the owner", context, descriptor, 28, -1338},
      {"bytes that are no descriptor", context, std::string(32, 'x'), 32, -1338},
      {"without a handle", 0, descriptor, 32, -1},
      {"a forged handle", 0x701C, descriptor, 32, -6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto operation = Below<SetFileSecurityOperation>("\\s", row.context);
    operation.securityInformation = OWNER_SECURITY_INFORMATION;
    operation.securityDescriptor = row.bytes;
    operation.length = row.length;
    auto result = Dispatch(operation);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, row.status);
  }
  // Reading back with a 32-byte buffer must return exactly the descriptor set by the first row,
  // which shows that the failed rows changed nothing.
  auto read = Below<GetFileSecurityOperation>("\\s", context);
  read.bufferLength = 32;
  auto result = Dispatch(read);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->securityDescriptor, descriptor);
  Close(context);
}

// ---- Dispatch itself -------------------------------------------------------------

TEST_F(DispatchTest, PathsOfTwoHundredAndSixtyAreRefusedWithALogLine) {
  const std::string folder(255, 'p');
  ::mkdir(D(folder).c_str(), 0755);
  auto fits = Below<GetFileInfoOperation>("\\" + folder);  // "D:\" + "\" + 255 = 259
  auto result = Dispatch(fits);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 0);

  // One more character makes the path 260 long, so it is refused. SendOperation is called directly
  // so the raw reply can be compared, because Dispatch would reduce the missing record to nullptr.
  auto tooLong = Below<GetFileInfoOperation>("\\" + folder + "x");
  // Counting starts here, so error lines logged earlier in the test are not included.
  LogWatch watch(1);
  std::string reply = SendOperation(6, WriteOperation(tooLong));
  EXPECT_EQ(reply, WriteMissingRecord());
  const auto errors = watch.Lines();
  ASSERT_EQ(errors.size(), 1u);
  // rfind with position 0 checks only that the single error line starts with this text, and the
  // folder name is cut after its first characters.
  EXPECT_EQ(errors[0].rfind("An exception occurred while handling operation: Could not create file path "
                            "for operation, as the result is longer than MAX_PATH: D:\\\\pp",
                            0),
            0u)
      << errors[0];
}

TEST_F(DispatchTest, ReplyTextsOutsideTheTwentyThreeTypes) {
  struct Row {
    const char* name;
    std::int32_t type;
    std::string data;
    std::string reply;
  };
  // Types 0 and 24, and a negative type, get an empty reply. A type inside the range gets the
  // missing-record reply whenever its data cannot be read as that type's record, including data
  // that is itself a missing record.
  const Row rows[] = {
      {"type 0", 0, WriteOperation(Below<DeleteFileOperation>("\\x")), ""},
      {"type 24", 24, WriteOperation(Below<DeleteFileOperation>("\\x")), ""},
      {"a negative type", -1, "", ""},
      {"a corrupt archive", 9, "22 serialization::archive 9 0 1 0\n0 garbage", WriteMissingRecord()},
      {"the archive of another class", 9, WriteOperation(Below<ReadFileOperation>("\\x")), WriteMissingRecord()},
      {"a missing record", 9, WriteMissingRecord(), WriteMissingRecord()},
  };
  LogWatch watch(1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SendOperation(row.type, row.data), row.reply);
  }
  EXPECT_EQ(watch.Lines().size(), 2u);  // the two that could not be read
}

TEST_F(DispatchTest, EachOperationIsLogged) {
  WriteLocalFile(D("x"), "x");
  // Level 3 is the detail level, and each dispatched operation must log exactly one line naming
  // its type.
  LogWatch watch(3);
  // The result is ignored; only the log line is checked.
  Dispatch(Below<GetFileInfoOperation>("\\x"));
  const auto details = watch.Lines();
  EXPECT_EQ(std::count(details.begin(), details.end(), "Invoking handler for 6"), 1);
}

}  // namespace
