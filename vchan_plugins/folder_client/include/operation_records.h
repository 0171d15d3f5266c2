// The peer's file-system operations (shaped after the callbacks of a
// user-mode file-system library) and the plug-in's results. Fields are listed
// in archive order; record_archive.h reads and writes them.
#ifndef VCHAN_PLUGINS_FOLDER_CLIENT_OPERATION_RECORDS_H
#define VCHAN_PLUGINS_FOLDER_CLIENT_OPERATION_RECORDS_H

#include <string>
#include <vector>

#include "datagram.h"
#include "wide_text.h"
#include "win32_types.h"

struct _DOKAN_OPTIONS;

// Per-file state that travels with every operation and comes back in its
// result. DokanContext and DokanOptions are not carried on the wire.
typedef struct _DOKAN_FILE_INFO {
  ULONG64 Context;  // the handle opened for the file, widened with its sign
  ULONG64 DokanContext;
  _DOKAN_OPTIONS* DokanOptions;
  ULONG ProcessId;
  UCHAR IsDirectory;
  UCHAR DeleteOnClose;
  UCHAR PagingIo;
  UCHAR SynchronousIo;
  UCHAR Nocache;
  UCHAR WriteToEndOfFile;
} DOKAN_FILE_INFO, *PDOKAN_FILE_INFO;

// ---- Operations ----------------------------------------------------------

class OperationBase {
 public:
  OperationBase() = default;
  OperationBase(const OperationBase&) = default;
  OperationBase& operator=(const OperationBase&) = default;
  virtual ~OperationBase();
  // The operation type number; 0 for the base itself.
  virtual int GetType() const;

  WideString driveRoot;  // the local root the operation works under
  DOKAN_FILE_INFO fileInfo{};
};

class OperationResult;
class FindFilesOperationResult;
class ReadFileOperationResult;
class GetFileInfoOperationResult;
class GetVolumeInfoOperationResult;
class WriteFileOperationResult;
class GetDiskFreeSpaceOperationResult;
class GetFileSecurityOperationResult;

// Each operation class names its type number and the result class that
// answers it.
#define FOLDER_OPERATION_CLASS_HEAD(Class, Type, Result)                        \
 public:                                                                        \
  static constexpr OperationType kType = OperationType::Type;                   \
  typedef Result ResultType;                                                    \
  int GetType() const override { return static_cast<int>(kType); }

class CreateFileOperation : public OperationBase {
  FOLDER_OPERATION_CLASS_HEAD(CreateFileOperation, kCreateFile, OperationResult)
  DWORD desiredAccess = 0;
  DWORD shareMode = 0;
  DWORD creationDisposition = 0;
  DWORD flagsAndAttributes = 0;
  WideString fileName;  // last here, unlike every other operation
};

class FindFilesOperation : public OperationBase {
  FOLDER_OPERATION_CLASS_HEAD(FindFilesOperation, kFindFiles, FindFilesOperationResult)
  WideString fileName;
};

class CleanupOperation : public OperationBase {
  FOLDER_OPERATION_CLASS_HEAD(CleanupOperation, kCleanup, OperationResult)
  WideString fileName;
};

class CloseOperation : public OperationBase {
  FOLDER_OPERATION_CLASS_HEAD(CloseOperation, kClose, OperationResult)
  WideString fileName;
};

class ReadFileOperation : public OperationBase {
  FOLDER_OPERATION_CLASS_HEAD(ReadFileOperation, kReadFile, ReadFileOperationResult)
  WideString fileName;
  DWORD bufferLength = 0;
  LONG offset = 0;  // signed 32-bit on the wire: no position at or above 2 GiB
};

class GetFileInfoOperation : public OperationBase {
  FOLDER_OPERATION_CLASS_HEAD(GetFileInfoOperation, kGetFileInfo, GetFileInfoOperationResult)
  WideString fileName;
};

class GetVolumeInfoOperation : public OperationBase {
  FOLDER_OPERATION_CLASS_HEAD(GetVolumeInfoOperation, kGetVolumeInfo, GetVolumeInfoOperationResult)
  DWORD volumeNameSize = 0;      // in characters
  DWORD fileSystemNameSize = 0;  // in characters
};

class WriteFileOperation : public OperationBase {
  FOLDER_OPERATION_CLASS_HEAD(WriteFileOperation, kWriteFile, WriteFileOperationResult)
  WideString fileName;
  DWORD numberOfBytesToWrite = 0;
  LONG offset = 0;
  std::string buffer;  // the bytes; may hold fewer than numberOfBytesToWrite
};

class DeleteFileOperation : public OperationBase {
  FOLDER_OPERATION_CLASS_HEAD(DeleteFileOperation, kDeleteFile, OperationResult)
  WideString fileName;
};

class MoveFileOperation : public OperationBase {
  FOLDER_OPERATION_CLASS_HEAD(MoveFileOperation, kMoveFile, OperationResult)
  WideString fileName;
  WideString newFileName;
  INT32 replaceIfExisting = 0;  // non-zero for yes
};

class LockFileOperation : public OperationBase {
  FOLDER_OPERATION_CLASS_HEAD(LockFileOperation, kLockFile, OperationResult)
  WideString fileName;
  LONGLONG byteOffset = 0;
  LONGLONG length = 0;
};

class UnlockFileOperation : public OperationBase {
  FOLDER_OPERATION_CLASS_HEAD(UnlockFileOperation, kUnlockFile, OperationResult)
  WideString fileName;
  LONGLONG byteOffset = 0;
  LONGLONG length = 0;
};

class OpenDirectoryOperation : public OperationBase {
  FOLDER_OPERATION_CLASS_HEAD(OpenDirectoryOperation, kOpenDirectory, OperationResult)
  WideString fileName;
};

class DeleteDirectoryOperation : public OperationBase {
  FOLDER_OPERATION_CLASS_HEAD(DeleteDirectoryOperation, kDeleteDirectory, OperationResult)
  WideString fileName;
};

class SetFileAttributesOperation : public OperationBase {
  FOLDER_OPERATION_CLASS_HEAD(SetFileAttributesOperation, kSetFileAttributes, OperationResult)
  WideString fileName;
  DWORD fileAttributes = 0;
};

class SetFileTimeOperation : public OperationBase {
  FOLDER_OPERATION_CLASS_HEAD(SetFileTimeOperation, kSetFileTime, OperationResult)
  WideString fileName;
  FILETIME creationTime{};
  FILETIME lastAccessTime{};
  FILETIME lastWriteTime{};
};

class FlushFileBuffersOperation : public OperationBase {
  FOLDER_OPERATION_CLASS_HEAD(FlushFileBuffersOperation, kFlushFileBuffers, OperationResult)
  WideString fileName;
};

class GetDiskFreeSpaceOperation : public OperationBase {
  FOLDER_OPERATION_CLASS_HEAD(GetDiskFreeSpaceOperation, kGetDiskFreeSpace, GetDiskFreeSpaceOperationResult)
  // nothing beyond the base
};

class CreateDirectoryOperation : public OperationBase {
  FOLDER_OPERATION_CLASS_HEAD(CreateDirectoryOperation, kCreateDirectory, OperationResult)
  WideString fileName;
};

class SetEndOfFileOperation : public OperationBase {
  FOLDER_OPERATION_CLASS_HEAD(SetEndOfFileOperation, kSetEndOfFile, OperationResult)
  WideString fileName;
  LONGLONG byteOffset = 0;
};

class SetAllocationSizeOperation : public OperationBase {
  FOLDER_OPERATION_CLASS_HEAD(SetAllocationSizeOperation, kSetAllocationSize, OperationResult)
  WideString fileName;
  LONGLONG allocationSize = 0;
};

class GetFileSecurityOperation : public OperationBase {
  FOLDER_OPERATION_CLASS_HEAD(GetFileSecurityOperation, kGetFileSecurity, GetFileSecurityOperationResult)
  WideString fileName;
  DWORD bufferLength = 0;  // before securityInformation here, the reverse of SetFileSecurity
  SECURITY_INFORMATION securityInformation = 0;
};

class SetFileSecurityOperation : public OperationBase {
  FOLDER_OPERATION_CLASS_HEAD(SetFileSecurityOperation, kSetFileSecurity, OperationResult)
  WideString fileName;
  SECURITY_INFORMATION securityInformation = 0;
  DWORD length = 0;
  std::string securityDescriptor;  // the descriptor's bytes; may hold fewer than length
};

#undef FOLDER_OPERATION_CLASS_HEAD

// ---- Results -------------------------------------------------------------

class OperationResult {
 public:
  OperationResult() = default;
  OperationResult(const OperationResult&) = default;
  OperationResult& operator=(const OperationResult&) = default;
  virtual ~OperationResult();

  INT32 status = 0;  // 0 success, a negated Windows error, -1, or one of the fixed values
  DOKAN_FILE_INFO fileInfo{};  // the operation's record as the operation changed it
};

class FindFilesOperationResult : public OperationResult {
 public:
  // On the wire: the sequence's class information (0 0) on its first
  // occurrence, its count, an item version 0, then the records.
  std::vector<WIN32_FIND_DATAW> findData;
};

class ReadFileOperationResult : public OperationResult {
 public:
  DWORD bytesRead = 0;
  std::string data;  // exactly bytesRead bytes
};

class GetFileInfoOperationResult : public OperationResult {
 public:
  BY_HANDLE_FILE_INFORMATION fileInformation{};
};

class GetVolumeInfoOperationResult : public OperationResult {
 public:
  WideString volumeName;
  WideString fileSystemName;
  DWORD volumeSerialNumber = 0;
  DWORD maximumComponentLength = 0;
  DWORD fileSystemFlags = 0;
};

class WriteFileOperationResult : public OperationResult {
 public:
  DWORD bytesWritten = 0;
};

class GetDiskFreeSpaceOperationResult : public OperationResult {
 public:
  LONGLONG freeBytesAvailable = 0;
  LONGLONG totalNumberOfBytes = 0;
  LONGLONG totalNumberOfFreeBytes = 0;
};

class GetFileSecurityOperationResult : public OperationResult {
 public:
  SECURITY_INFORMATION securityInformation = 0;
  DWORD length = 0;
  DWORD lengthNeeded = 0;
  std::string securityDescriptor;  // exactly length bytes
};

#endif  // VCHAN_PLUGINS_FOLDER_CLIENT_OPERATION_RECORDS_H
