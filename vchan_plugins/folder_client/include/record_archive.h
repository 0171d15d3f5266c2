// Reading and writing the operation and result records as text archives.
// Each record travels through a pointer of its own concrete class, so no
// class name is ever written; a missing record is the single token -1.
#ifndef VCHAN_PLUGINS_FOLDER_CLIENT_RECORD_ARCHIVE_H
#define VCHAN_PLUGINS_FOLDER_CLIENT_RECORD_ARCHIVE_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "operation_records.h"

// Writes *record through a pointer of class T; nullptr gives the missing
// record. Throws utf8::invalid_utf16 for a name that is not UTF-16.
template <class T>
std::string WriteRecord(const T* record);

// Reads a record written through a pointer of class T; nullptr for the missing
// record. Throws ArchiveException for anything but an exact archive of T,
// utf8::invalid_utf8 for a name that is not UTF-8.
template <class T>
std::unique_ptr<T> ReadRecord(const std::string& archive);

// "22 serialization::archive 9 -1"
std::string WriteMissingRecord();

// The archive of a read's result up to its data: WriteRecord(&result) with
// the data field announcing `dataLength` bytes, those bytes left out (the
// data is the record's last field, so they would follow to the end). The
// result's own data is not written.
std::string WriteReadResultHead(const ReadFileOperationResult& result, std::size_t dataLength);
// The same for a write: its archive up to its buffer's bytes, which are
// `dataLength` long (the operation's own buffer is not written).
std::string WriteWriteHead(const WriteFileOperation& operation, std::size_t dataLength);

// A write read from the start of its archive, before its data: the record
// with an empty buffer, the data's declared length, and the archive's
// length up to where the data starts.
struct WritePrefix {
  std::unique_ptr<WriteFileOperation> record;
  std::uint64_t dataLength = 0;
  std::size_t size = 0;
};

// Reads a write's prefix from the first bytes of its archive. False when
// they do not hold it all yet, or when the archive is not a write's that
// ReadRecord would read: then only the whole archive tells what is wrong.
bool ReadWritePrefix(const char* bytes, std::size_t length, WritePrefix* prefix);

// ReadRecord's last checks for a write read through ReadWritePrefix, its
// data taken apart: `received` bytes came after the prefix. Throws the
// ArchiveException ReadRecord would throw for the whole archive.
void CheckWriteData(const WritePrefix& prefix, std::uint64_t received);

// Names a record class as a value, for dispatch on a type number.
template <class T>
struct RecordTag {
  typedef T type;
};

// Calls f(RecordTag<Operation>()) for the operation class of a type number
// 1 to 23 and returns true; false (f not called) for any other number.
template <class F>
bool VisitOperationClass(std::int32_t operationType, F&& f);

// By operation type number. ReadOperation and ReadResult throw WireError for
// a number outside 1 to 23; WriteResult throws WireError when the result is
// not of the class that answers that type.
std::unique_ptr<OperationBase> ReadOperation(std::int32_t operationType, const std::string& archive);
std::string WriteOperation(const OperationBase& operation);
std::unique_ptr<OperationResult> ReadResult(std::int32_t operationType, const std::string& archive);
std::string WriteResult(std::int32_t operationType, const OperationResult* result);

// ---- implementation of the dispatch ------------------------------------

template <class F>
bool VisitOperationClass(std::int32_t operationType, F&& f) {
  switch (static_cast<OperationType>(operationType)) {
    case OperationType::kCreateFile: f(RecordTag<CreateFileOperation>()); return true;
    case OperationType::kFindFiles: f(RecordTag<FindFilesOperation>()); return true;
    case OperationType::kCleanup: f(RecordTag<CleanupOperation>()); return true;
    case OperationType::kClose: f(RecordTag<CloseOperation>()); return true;
    case OperationType::kReadFile: f(RecordTag<ReadFileOperation>()); return true;
    case OperationType::kGetFileInfo: f(RecordTag<GetFileInfoOperation>()); return true;
    case OperationType::kGetVolumeInfo: f(RecordTag<GetVolumeInfoOperation>()); return true;
    case OperationType::kWriteFile: f(RecordTag<WriteFileOperation>()); return true;
    case OperationType::kDeleteFile: f(RecordTag<DeleteFileOperation>()); return true;
    case OperationType::kMoveFile: f(RecordTag<MoveFileOperation>()); return true;
    case OperationType::kLockFile: f(RecordTag<LockFileOperation>()); return true;
    case OperationType::kUnlockFile: f(RecordTag<UnlockFileOperation>()); return true;
    case OperationType::kOpenDirectory: f(RecordTag<OpenDirectoryOperation>()); return true;
    case OperationType::kDeleteDirectory: f(RecordTag<DeleteDirectoryOperation>()); return true;
    case OperationType::kSetFileAttributes: f(RecordTag<SetFileAttributesOperation>()); return true;
    case OperationType::kSetFileTime: f(RecordTag<SetFileTimeOperation>()); return true;
    case OperationType::kFlushFileBuffers: f(RecordTag<FlushFileBuffersOperation>()); return true;
    case OperationType::kGetDiskFreeSpace: f(RecordTag<GetDiskFreeSpaceOperation>()); return true;
    case OperationType::kCreateDirectory: f(RecordTag<CreateDirectoryOperation>()); return true;
    case OperationType::kSetEndOfFile: f(RecordTag<SetEndOfFileOperation>()); return true;
    case OperationType::kSetAllocationSize: f(RecordTag<SetAllocationSizeOperation>()); return true;
    case OperationType::kGetFileSecurity: f(RecordTag<GetFileSecurityOperation>()); return true;
    case OperationType::kSetFileSecurity: f(RecordTag<SetFileSecurityOperation>()); return true;
    default: return false;
  }
}

#endif  // VCHAN_PLUGINS_FOLDER_CLIENT_RECORD_ARCHIVE_H
