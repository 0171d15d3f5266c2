/*
 * Carries out each kind of peer operation on the local file system, one Execute overload per
 * record type, each returning a result that starts as a copy of the record's fileInfo. Most
 * overloads build the local path first, and it throws PathRefused before anything on disk is
 * touched. Handles the peer keeps are registered through KeepForPeer and named back through
 * fileInfo.Context, which HandleInUse resolves. HandleRoom is asked before each open, and Cleanup,
 * Close and Move close registered handles. Failures set status to -1, a negated Win32 error or
 * kForgedHandleStatus.
 */
#include "operation_execute.h"

#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "held_handle.h"
#include "local_path.h"
#include "logger.h"
#include "operation_handles.h"
#include "win32_drives.h"
#include "win32_errors.h"
#include "win32_files.h"

namespace {

// Win32 errors are positive, so a failure is sent as the negated last error: ERROR_ACCESS_DENIED
// (5) becomes -5.
INT32 NegatedLastError() { return -static_cast<INT32>(GetLastError()); }

template <class Result, class Operation>
std::unique_ptr<Result> NewResult(const Operation& operation) {
  auto result = std::make_unique<Result>();
  result->fileInfo = operation.fileInfo;
  return result;
}

// Flags of CreateFileW the plug-in passes on: the attribute bits and the
// flags it supports. Overlapped I/O, delete-on-close (Cleanup deletes),
// reparse points, POSIX names and impersonation are the plug-in's own
// business, never the peer's.
constexpr DWORD kPassedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                    FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                    FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_TEMPORARY |
                                    FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
constexpr DWORD kPassedFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_WRITE_THROUGH |
                               FILE_FLAG_RANDOM_ACCESS | FILE_FLAG_SEQUENTIAL_SCAN;

bool IsDotEntry(const WIN32_FIND_DATAW& data) {
  return (data.cFileName[0] == u'.' && data.cFileName[1] == 0) ||
         (data.cFileName[0] == u'.' && data.cFileName[1] == u'.' && data.cFileName[2] == 0);
}

// At least as many bytes as the entry takes in a reply: every field is
// written as a decimal number and a separator.
size_t ListingTextBound(const WIN32_FIND_DATAW& data) {
  // Counts the decimal digits of one UTF-16 unit: 0 gives 1, 97 ("a") gives 2 and 65535 gives 5.
  auto digits = [](unsigned value) {
    size_t n = 1;
    while (value >= 10) {
      value /= 10;
      ++n;
    }
    return n;
  };
  size_t bound = 16 * 11;  // the numeric fields and the name arrays' counts
  // Every element of both fixed arrays is counted, trailing NULs included, at two bytes or more
  // each. The bound therefore follows the arrays' sizes, not only the name's length.
  for (WCHAR c : data.cFileName) bound += digits(c) + 1;
  for (WCHAR c : data.cAlternateFileName) bound += digits(c) + 1;
  return bound;
}

WideString WithSuffix(const LocalPath& path, const WideString& suffix) {
  return WideString(path.text, path.length) + suffix;
}

}  // namespace

// Hands a newly opened handle to the peer through the result's Context;
// a failed open or a full table sets the status instead.
template <typename Result>
static bool KeepForPeer(HANDLE handle, Result& result) {
  // A failed open and a full table both give 0, so 0 never reaches the peer as a Context. The
  // status then carries the last error.
  ULONG64 context = handle == INVALID_HANDLE_VALUE ? 0 : RegisterHandle(handle);
  if (context == 0) {
    result.status = NegatedLastError();
    return false;
  }
  result.fileInfo.Context = context;
  return true;
}

std::unique_ptr<OperationResult> Execute(const CreateFileOperation& operation, ILogger&) {
  LocalPath path = BuildLocalPath(operation, operation.fileName);
  auto result = NewResult<OperationResult>(operation);
  // Only the listed attribute bits and flags survive: FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_HIDDEN
  // becomes FILE_ATTRIBUTE_HIDDEN.
  DWORD flags = operation.flagsAndAttributes & (kPassedAttributes | kPassedFlags);
  DWORD attributes = GetFileAttributesW(path.c_str());
  bool existed = attributes != INVALID_FILE_ATTRIBUTES;
  // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS, so it is added for an
  // existing directory whatever the peer asked.
  if (existed && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    result->fileInfo.IsDirectory = 1;
    flags |= FILE_FLAG_BACKUP_SEMANTICS;
  }
  // Asked before CreateFileW so that, with the table full, a CREATE_ALWAYS or TRUNCATE_EXISTING
  // request neither creates nor truncates anything.
  if (!HandleRoom()) {
    result->status = NegatedLastError();
    return result;
  }
  HANDLE handle = CreateFileW(path.c_str(), operation.desiredAccess, operation.shareMode, nullptr,
                              operation.creationDisposition, flags, nullptr);
  if (!KeepForPeer(handle, *result)) return result;
  // An existing file opened with CREATE_ALWAYS or OPEN_ALWAYS reports the positive
  // ERROR_ALREADY_EXISTS, as CreateFileW does through its last error. Existence was sampled before
  // the open.
  result->status = existed && (operation.creationDisposition == CREATE_ALWAYS ||
                               operation.creationDisposition == OPEN_ALWAYS)
                       ? ERROR_ALREADY_EXISTS
                       : 0;
  return result;
}

std::unique_ptr<FindFilesOperationResult> Execute(const FindFilesOperation& operation, ILogger& logger) {
  LocalPath path = BuildLocalPath(operation, operation.fileName);
  auto result = NewResult<FindFilesOperationResult>(operation);
  // A pattern that does not fit is refused by FindFirstFileW, never cut.
  WideString pattern = WithSuffix(path, u"\\*");
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    result->status = -1;
    return result;
  }
  // The bound is added before the entry is kept, so the entry that would pass kLargestListingText
  // is never stored. "." and ".." are kept like any other entry.
  size_t replyText = 0;
  do {
    replyText += ListingTextBound(data);
    // Past the bound the whole listing is refused, never cut: findData is emptied and the status
    // is -ERROR_INSUFFICIENT_BUFFER. The log gives the number of entries already collected.
    if (replyText > kLargestListingText) {
      logger.LogError("Refused a listing of more than %u entries: its reply would exceed %u bytes",
                      static_cast<unsigned>(result->findData.size()),
                      static_cast<unsigned>(kLargestListingText));
      FindClose(find);
      result->findData = std::vector<WIN32_FIND_DATAW>();
      result->status = -static_cast<INT32>(ERROR_INSUFFICIENT_BUFFER);
      return result;
    }
    result->findData.push_back(data);
  } while (FindNextFileW(find, &data));
  // A listing that runs out normally has the positive status ERROR_NO_MORE_FILES, not 0. Any other
  // error gives -1 with the entries found so far.
  result->status = GetLastError() == ERROR_NO_MORE_FILES ? ERROR_NO_MORE_FILES : -1;
  FindClose(find);
  return result;
}

std::unique_ptr<OperationResult> Execute(const CleanupOperation& operation, ILogger&) {
  // The path is built before the handle is closed, so a refused name leaves the handle open and
  // nothing deleted.
  LocalPath path = BuildLocalPath(operation, operation.fileName);
  auto result = NewResult<OperationResult>(operation);
  if (operation.fileInfo.Context == 0) {
    result->status = -1;
    return result;
  }
  if (!CloseRegisteredHandle(operation.fileInfo.Context)) {
    result->status = kForgedHandleStatus;
    return result;
  }
  result->fileInfo.Context = 0;
  // The delete comes after the close, so it does not meet the plug-in's own handle. IsDirectory,
  // as the record carries it, chooses RemoveDirectoryW over DeleteFileW.
  if (operation.fileInfo.DeleteOnClose) {
    BOOL deleted = operation.fileInfo.IsDirectory ? RemoveDirectoryW(path.c_str())
                                                  : DeleteFileW(path.c_str());
    if (!deleted) {
      result->status = -1;
    }
  }
  return result;
}

std::unique_ptr<OperationResult> Execute(const CloseOperation& operation, ILogger&) {
  auto result = NewResult<OperationResult>(operation);
  if (operation.fileInfo.Context != 0) {
    if (!CloseRegisteredHandle(operation.fileInfo.Context)) {
      // Only ERROR_INVALID_HANDLE marks a value naming no open handle. Any other close failure is
      // -1. A Context of 0 skips the close and succeeds.
      result->status = GetLastError() == ERROR_INVALID_HANDLE ? kForgedHandleStatus : -1;
      return result;
    }
    result->fileInfo.Context = 0;
  }
  return result;
}

std::unique_ptr<GetFileInfoOperationResult> Execute(const GetFileInfoOperation& operation, ILogger&) {
  LocalPath path = BuildLocalPath(operation, operation.fileName);
  auto result = NewResult<GetFileInfoOperationResult>(operation);
  HandleInUse held(operation.fileInfo.Context, false);
  if (held.forged()) {
    result->status = kForgedHandleStatus;
    return result;
  }
  // With no Context the path is opened for this query alone, with no access rights and
  // FILE_FLAG_BACKUP_SEMANTICS so directories open too. When the peer's handle is used, own is
  // given INVALID_HANDLE_VALUE.
  OwnHandle own(held.none() ? CreateFileW(path.c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                            : INVALID_HANDLE_VALUE);
  if (held.none() && !own.valid()) {
    result->status = -1;
    return result;
  }
  HANDLE handle = held.none() ? own.get() : held.handle();
  if (GetFileInformationByHandle(handle, &result->fileInformation)) {
    return result;
  }
  // If the handle query fails, the fields are zeroed, and attributes, times and size come from a
  // search on the path itself. The serial number, link count and file index then stay 0.
  result->fileInformation = BY_HANDLE_FILE_INFORMATION{};
  if (path.length == 1) {
    result->fileInformation.dwFileAttributes = GetFileAttributesW(path.c_str());
    return result;
  }
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    result->status = -1;
    return result;
  }
  result->fileInformation.dwFileAttributes = data.dwFileAttributes;
  result->fileInformation.ftCreationTime = data.ftCreationTime;
  result->fileInformation.ftLastAccessTime = data.ftLastAccessTime;
  result->fileInformation.ftLastWriteTime = data.ftLastWriteTime;
  result->fileInformation.nFileSizeHigh = data.nFileSizeHigh;
  result->fileInformation.nFileSizeLow = data.nFileSizeLow;
  FindClose(find);
  return result;
}

std::unique_ptr<GetVolumeInfoOperationResult> Execute(const GetVolumeInfoOperation& operation, ILogger&) {
  auto result = NewResult<GetVolumeInfoOperationResult>(operation);
  // No path is built here, so the root is checked directly. Both name buffers are capped at
  // kLargestVolumeNameSize whatever sizes the peer asks for.
  CheckDriveRoot(operation.driveRoot);
  WideString root = DriveRootWithBackslash(operation.driveRoot);
  DWORD volumeNameSize = std::min(operation.volumeNameSize, kLargestVolumeNameSize);
  DWORD fileSystemNameSize = std::min(operation.fileSystemNameSize, kLargestVolumeNameSize);
  // One element more than the size given to the API, so the text stays NUL-terminated for the
  // WideString read below even when the whole size is filled.
  std::vector<WCHAR> volumeName(volumeNameSize + 1, 0);
  std::vector<WCHAR> fileSystemName(fileSystemNameSize + 1, 0);
  DWORD serial = 0, componentLength = 0, flags = 0;
  WCHAR computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD computerSize = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetVolumeInformationW(root.c_str(), volumeName.data(), volumeNameSize, &serial,
                             &componentLength, &flags, fileSystemName.data(), fileSystemNameSize) ||
      !GetComputerNameW(computer, &computerSize)) {
    result->status = NegatedLastError();
    return result;
  }
  // The peer shows the drive as "D: on COMPUTER"; the volume's own label is not sent.
  WideString shown = operation.driveRoot;
  // Only the last backslash is removed: "D:\" becomes "D:". After GetComputerNameW succeeds,
  // computerSize is the name's length without its NUL.
  size_t lastBackslash = shown.rfind(u'\\');
  if (lastBackslash != WideString::npos) {
    shown.erase(lastBackslash, 1);
  }
  result->volumeName = shown + u" on " + WideString(computer, computerSize);
  result->fileSystemName = WideString(fileSystemName.data());
  result->volumeSerialNumber = serial;
  result->maximumComponentLength = componentLength;
  result->fileSystemFlags = flags;
  return result;
}

std::unique_ptr<WriteFileOperationResult> Execute(const WriteFileOperation& operation, ILogger& logger) {
  // Uses the record's own buffer. The other overload lets the dispatcher pass bytes that stay
  // where they arrived.
  return Execute(operation, operation.buffer.data(), operation.buffer.size(), logger);
}

std::unique_ptr<WriteFileOperationResult> Execute(const WriteFileOperation& operation, const char* data,
                                                  std::size_t length, ILogger& logger) {
  LocalPath path = BuildLocalPath(operation, operation.fileName);
  auto result = NewResult<WriteFileOperationResult>(operation);
  // A count of 4096 with 100 bytes of data is refused with -ERROR_INVALID_PARAMETER before any
  // handle is looked up.
  if (operation.numberOfBytesToWrite > length) {
    // Never more bytes than the record carries.
    logger.LogError("Refused a write of %u bytes with %u bytes of data", operation.numberOfBytesToWrite,
                    static_cast<unsigned>(length));
    result->status = -static_cast<INT32>(ERROR_INVALID_PARAMETER);
    return result;
  }
  const bool toEnd = operation.fileInfo.WriteToEndOfFile != 0;
  // toEnd is also the hold mode: an append moves the position and then writes, so it holds the
  // handle alone, while an offset write only shares it.
  HandleInUse held(operation.fileInfo.Context, toEnd);
  if (held.forged()) {
    result->status = kForgedHandleStatus;
    return result;
  }
  // Without a Context the file is opened for this write only, and OPEN_EXISTING makes a missing
  // file an error rather than a new file.
  OwnHandle own(held.none() ? CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr)
                            : INVALID_HANDLE_VALUE);
  if (held.none() && !own.valid()) {
    result->status = NegatedLastError();
    return result;
  }
  HANDLE handle = held.none() ? own.get() : held.handle();
  DWORD written = 0;
  BOOL ok;
  if (toEnd) {
    // Position and write as one step: the handle is held alone.
    if (SetFilePointer(handle, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER &&
        GetLastError() != ERROR_SUCCESS) {
      result->status = NegatedLastError();
      return result;
    }
    ok = WriteFile(handle, data, operation.numberOfBytesToWrite, &written, nullptr);
  } else {
    if (operation.offset < 0) {
      result->status = -static_cast<INT32>(ERROR_NEGATIVE_SEEK);
      return result;
    }
    // With an OVERLAPPED the write goes to the offset it names, independent of the handle's
    // position, so concurrent offset writes need not exclude each other.
    OVERLAPPED at = At(operation.offset);
    ok = WriteFile(handle, data, operation.numberOfBytesToWrite, &written, &at);
  }
  // Set even when WriteFile fails, so a partial write reports how far it got.
  result->bytesWritten = written;
  if (!ok) {
    result->status = NegatedLastError();
  }
  return result;
}

std::unique_ptr<OperationResult> Execute(const DeleteFileOperation& operation, ILogger&) {
  LocalPath path = BuildLocalPath(operation, operation.fileName);
  auto result = NewResult<OperationResult>(operation);
  if (!DeleteFileW(path.c_str())) {
    result->status = NegatedLastError();
  }
  return result;
}

std::unique_ptr<OperationResult> Execute(const MoveFileOperation& operation, ILogger&) {
  LocalPath path = BuildLocalPath(operation, operation.fileName);
  LocalPath newPath = BuildLocalPath(operation, operation.newFileName);
  auto result = NewResult<OperationResult>(operation);
  // An open Context is closed before the move, after both names passed, so the rename does not
  // meet the plug-in's own handle. The result's Context becomes 0.
  if (operation.fileInfo.Context != 0) {
    if (!CloseRegisteredHandle(operation.fileInfo.Context)) {
      result->status = kForgedHandleStatus;
      return result;
    }
    result->fileInfo.Context = 0;
  }
  BOOL moved = operation.replaceIfExisting != 0
                   ? MoveFileExW(path.c_str(), newPath.c_str(), MOVEFILE_REPLACE_EXISTING)
                   : MoveFileW(path.c_str(), newPath.c_str());
  if (!moved) {
    result->status = NegatedLastError();
  }
  return result;
}

namespace {

template <class Operation>
std::unique_ptr<OperationResult> LockOrUnlock(const Operation& operation, bool lock) {
  auto result = NewResult<OperationResult>(operation);
  HandleInUse held(operation.fileInfo.Context, false);
  if (held.forged()) {
    result->status = kForgedHandleStatus;
    return result;
  }
  // Byte-range locks need an open handle, so a missing Context is -1.
  if (held.none()) {
    result->status = -1;
    return result;
  }
  // Both values are split into 32-bit halves: an offset of 0x100000010 is low 0x10, high 1.
  auto offset = static_cast<ULONGLONG>(operation.byteOffset);
  auto length = static_cast<ULONGLONG>(operation.length);
  auto low = [](ULONGLONG value) { return static_cast<DWORD>(value & 0xFFFFFFFFU); };
  auto high = [](ULONGLONG value) { return static_cast<DWORD>(value >> 32); };
  if (!lock) {
    if (UnlockFile(held.handle(), low(offset), high(offset), low(length), high(length))) {
      LockGone(held.entry());
    } else {
      result->status = -1;
    }
    return result;
  }
  // Past the caps the lock fails as any refused lock does.
  if (!CountLock(held.entry())) {
    result->status = -1;
    return result;
  }
  if (!LockFile(held.handle(), low(offset), high(offset), low(length), high(length))) {
    LockGone(held.entry());
    result->status = -1;
  }
  return result;
}

}  // namespace

std::unique_ptr<OperationResult> Execute(const LockFileOperation& operation, ILogger&) {
  return LockOrUnlock(operation, true);
}

std::unique_ptr<OperationResult> Execute(const UnlockFileOperation& operation, ILogger&) {
  // The name is built only to be checked; a refused name throws before the unlock.
  BuildLocalPath(operation, operation.fileName);
  return LockOrUnlock(operation, false);
}

std::unique_ptr<OperationResult> Execute(const OpenDirectoryOperation& operation, ILogger&) {
  LocalPath path = BuildLocalPath(operation, operation.fileName);
  auto result = NewResult<OperationResult>(operation);
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    result->status = NegatedLastError();
    return result;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    result->status = -1;
    return result;
  }
  if (!HandleRoom()) {
    result->status = NegatedLastError();
    return result;
  }
  // No access rights and FILE_FLAG_BACKUP_SEMANTICS: the directory is opened only to be held for
  // the peer.
  HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (!KeepForPeer(handle, *result)) return result;
  return result;
}

std::unique_ptr<OperationResult> Execute(const DeleteDirectoryOperation& operation, ILogger&) {
  LocalPath path = BuildLocalPath(operation, operation.fileName);
  auto result = NewResult<OperationResult>(operation);
  // Nothing is removed here; emptiness is only checked, and Cleanup removes the directory when
  // DeleteOnClose is set. A path ending in a backslash gets "*" alone, avoiding a doubled
  // separator.
  bool endsInBackslash = path.length > 0 && path.text[path.length - 1] == u'\\';
  WideString pattern = WithSuffix(path, endsInBackslash ? u"*" : u"\\*");
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    result->status = GetLastError() == ERROR_NO_MORE_FILES ? 0 : -1;
    return result;
  }
  bool another = false;
  do {
    if (!IsDotEntry(data)) {
      another = true;
      break;
    }
  } while (FindNextFileW(find, &data));
  // Read before FindClose, which may change the last error. A scan that ran out of entries means
  // only "." and ".." exist, giving status 0.
  DWORD error = GetLastError();
  FindClose(find);
  if (another) {
    result->status = -static_cast<INT32>(ERROR_DIR_NOT_EMPTY);
  } else {
    result->status = error == ERROR_NO_MORE_FILES ? 0 : -1;
  }
  return result;
}

std::unique_ptr<OperationResult> Execute(const SetFileAttributesOperation& operation, ILogger&) {
  LocalPath path = BuildLocalPath(operation, operation.fileName);
  auto result = NewResult<OperationResult>(operation);
  if (!SetFileAttributesW(path.c_str(), operation.fileAttributes)) {
    result->status = NegatedLastError();
  }
  return result;
}

std::unique_ptr<OperationResult> Execute(const SetFileTimeOperation& operation, ILogger&) {
  BuildLocalPath(operation, operation.fileName);
  auto result = NewResult<OperationResult>(operation);
  HandleInUse held(operation.fileInfo.Context, false);
  // When Refuse returns true, the result goes back as Refuse left it, and the file is not touched.
  if (held.Refuse(*result)) return result;
  if (!SetFileTime(held.handle(), &operation.creationTime, &operation.lastAccessTime,
                   &operation.lastWriteTime)) {
    result->status = NegatedLastError();
  }
  return result;
}

std::unique_ptr<OperationResult> Execute(const FlushFileBuffersOperation& operation, ILogger&) {
  auto result = NewResult<OperationResult>(operation);
  HandleInUse held(operation.fileInfo.Context, false);
  // A flush with no Context succeeds with nothing flushed.
  if (held.forged()) {
    result->status = kForgedHandleStatus;
  } else if (!held.none() && !FlushFileBuffers(held.handle())) {
    result->status = NegatedLastError();
  }
  return result;
}

std::unique_ptr<GetDiskFreeSpaceOperationResult> Execute(const GetDiskFreeSpaceOperation& operation, ILogger&) {
  auto result = NewResult<GetDiskFreeSpaceOperationResult>(operation);
  CheckDriveRoot(operation.driveRoot);
  WideString root = DriveRootWithBackslash(operation.driveRoot);
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
  if (!GetDiskFreeSpaceW(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                         &totalClusters)) {
    result->status = NegatedLastError();
    return result;
  }
  // The cluster size is 64-bit, so each product is computed in 64 bits: 8 sectors of 512 bytes
  // give 4096, and 1,000,000 free clusters give 4,096,000,000 bytes. Free bytes available and
  // total free bytes get the same value.
  const ULONGLONG bytesPerCluster = static_cast<ULONGLONG>(sectorsPerCluster) * bytesPerSector;
  result->freeBytesAvailable = static_cast<LONGLONG>(freeClusters * bytesPerCluster);
  result->totalNumberOfBytes = static_cast<LONGLONG>(totalClusters * bytesPerCluster);
  result->totalNumberOfFreeBytes = static_cast<LONGLONG>(freeClusters * bytesPerCluster);
  return result;
}

std::unique_ptr<OperationResult> Execute(const CreateDirectoryOperation& operation, ILogger&) {
  LocalPath path = BuildLocalPath(operation, operation.fileName);
  auto result = NewResult<OperationResult>(operation);
  if (!CreateDirectoryW(path.c_str(), nullptr)) {
    result->status = NegatedLastError();
  }
  return result;
}

// Moves the end of the file to the offset (the handle is held alone).
static BOOL EndFileAt(HANDLE handle, LONGLONG offset) {
  LARGE_INTEGER position;
  position.QuadPart = offset;
  // SetEndOfFile cuts or extends the file at the new position. The handle's position stays at the
  // offset afterwards, which is why the caller holds it alone.
  return SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

std::unique_ptr<OperationResult> Execute(const SetEndOfFileOperation& operation, ILogger&) {
  BuildLocalPath(operation, operation.fileName);
  auto result = NewResult<OperationResult>(operation);
  HandleInUse held(operation.fileInfo.Context, true);
  if (held.Refuse(*result)) return result;
  if (!EndFileAt(held.handle(), operation.byteOffset)) result->status = NegatedLastError();
  return result;
}

std::unique_ptr<OperationResult> Execute(const SetAllocationSizeOperation& operation, ILogger&) {
  BuildLocalPath(operation, operation.fileName);
  auto result = NewResult<OperationResult>(operation);
  HandleInUse held(operation.fileInfo.Context, true);
  if (held.Refuse(*result)) return result;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(held.handle(), &size)) {
    result->status = NegatedLastError();
    return result;
  }
  // Only a smaller allocation changes the file, by cutting it: size 10000 with allocationSize 4096
  // ends the file at 4096, while 20000 leaves it untouched with status 0.
  if (operation.allocationSize < size.QuadPart && !EndFileAt(held.handle(), operation.allocationSize)) {
    result->status = NegatedLastError();
  }
  return result;
}

std::unique_ptr<GetFileSecurityOperationResult> Execute(const GetFileSecurityOperation& operation, ILogger&) {
  BuildLocalPath(operation, operation.fileName);
  auto result = NewResult<GetFileSecurityOperationResult>(operation);
  HandleInUse held(operation.fileInfo.Context, false);
  if (held.Refuse(*result)) return result;
  // Capped at kLargestDescriptorBuffer whatever the peer asks. A length of 0 passes a null buffer.
  DWORD length = std::min(operation.bufferLength, kLargestDescriptorBuffer);
  std::string buffer(length, '\0');  // sent whole: never uninitialised
  SECURITY_INFORMATION information = operation.securityInformation;
  DWORD needed = 0;
  if (GetUserObjectSecurity(held.handle(), &information, buffer.empty() ? nullptr : &buffer[0],
                            length, &needed)) {
    result->securityDescriptor = std::move(buffer);
    // On success length is the buffer's size, not the descriptor's; lengthNeeded carries what the
    // API reported.
    result->length = length;
  } else {
    // A too-small buffer reports -ERROR_INSUFFICIENT_BUFFER together with lengthNeeded, so the
    // peer can ask again with more. Other failures are -1.
    result->status = GetLastError() == ERROR_INSUFFICIENT_BUFFER
                         ? -static_cast<INT32>(ERROR_INSUFFICIENT_BUFFER)
                         : -1;
  }
  result->securityInformation = information;
  result->lengthNeeded = needed;
  return result;
}

std::unique_ptr<OperationResult> Execute(const SetFileSecurityOperation& operation, ILogger& logger) {
  auto result = NewResult<OperationResult>(operation);
  HandleInUse held(operation.fileInfo.Context, false);
  if (held.Refuse(*result)) return result;
  // The descriptor must lie within the bytes that came, and within length.
  if (operation.length > operation.securityDescriptor.size()) {
    logger.LogError("Refused a security descriptor of %u bytes with %u bytes of data", operation.length,
                    static_cast<unsigned>(operation.securityDescriptor.size()));
    result->status = -static_cast<INT32>(ERROR_INVALID_PARAMETER);
    return result;
  }
  // No descriptor is larger than a descriptor buffer may be; one that claims
  // to be would only pin memory.
  if (operation.length > kLargestDescriptorBuffer) {
    logger.LogError("Refused a security descriptor of %u bytes: more than %u", operation.length,
                    kLargestDescriptorBuffer);
    result->status = -static_cast<INT32>(ERROR_INVALID_SECURITY_DESCR);
    return result;
  }
  // Last of three checks in order: bytes present, under the cap, then a nonzero result from
  // SelfRelativeDescriptorLength over exactly length bytes.
  if (win32_standin::SelfRelativeDescriptorLength(operation.securityDescriptor.data(),
                                                  operation.length) == 0) {
    result->status = -static_cast<INT32>(ERROR_INVALID_SECURITY_DESCR);
    return result;
  }
  // A copy of exactly length bytes is handed to SetUserObjectSecurity, which takes a non-const
  // pointer. Any bytes after length are dropped.
  std::string descriptor = operation.securityDescriptor.substr(0, operation.length);
  SECURITY_INFORMATION information = operation.securityInformation;
  if (!SetUserObjectSecurity(held.handle(), &information, &descriptor[0])) {
    result->status = NegatedLastError();
  }
  return result;
}
