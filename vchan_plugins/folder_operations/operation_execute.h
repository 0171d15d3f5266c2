// One Execute per operation: the operation carried out with Win32 file calls,
// answered by a new result whose status follows the operation's table.
#ifndef VCHAN_PLUGINS_FOLDER_OPERATIONS_OPERATION_EXECUTE_H
#define VCHAN_PLUGINS_FOLDER_OPERATIONS_OPERATION_EXECUTE_H

#include <memory>

#include "operation_records.h"

class ILogger;

// The largest read, and the largest security descriptor buffer, that one
// operation may ask for. A read above it is refused (-1) rather than
// allocating what the peer names; a larger descriptor buffer is cut to it,
// since no descriptor is larger, and a larger descriptor to set is refused.
constexpr DWORD kLargestRead = 16U * 1024U * 1024U;
// The largest listing reply, as for reads: a folder whose entries would make
// a larger reply is refused with -ERROR_INSUFFICIENT_BUFFER and no entries.
constexpr size_t kLargestListingText = kLargestRead;
constexpr DWORD kLargestDescriptorBuffer = 64U * 1024U;
// The largest name buffers GetVolumeInfo fills.
constexpr DWORD kLargestVolumeNameSize = MAX_PATH + 1;

std::unique_ptr<OperationResult> Execute(const CreateFileOperation& operation, ILogger& logger);
std::unique_ptr<FindFilesOperationResult> Execute(const FindFilesOperation& operation, ILogger& logger);
std::unique_ptr<OperationResult> Execute(const CleanupOperation& operation, ILogger& logger);
std::unique_ptr<OperationResult> Execute(const CloseOperation& operation, ILogger& logger);
std::unique_ptr<ReadFileOperationResult> Execute(const ReadFileOperation& operation, ILogger& logger);
std::unique_ptr<GetFileInfoOperationResult> Execute(const GetFileInfoOperation& operation, ILogger& logger);
std::unique_ptr<GetVolumeInfoOperationResult> Execute(const GetVolumeInfoOperation& operation, ILogger& logger);
std::unique_ptr<WriteFileOperationResult> Execute(const WriteFileOperation& operation, ILogger& logger);
// The same with the data held elsewhere (the record's own buffer is not
// looked at): `length` bytes at `data`.
std::unique_ptr<WriteFileOperationResult> Execute(const WriteFileOperation& operation, const char* data,
                                                  std::size_t length, ILogger& logger);
std::unique_ptr<OperationResult> Execute(const DeleteFileOperation& operation, ILogger& logger);
std::unique_ptr<OperationResult> Execute(const MoveFileOperation& operation, ILogger& logger);
std::unique_ptr<OperationResult> Execute(const LockFileOperation& operation, ILogger& logger);
std::unique_ptr<OperationResult> Execute(const UnlockFileOperation& operation, ILogger& logger);
std::unique_ptr<OperationResult> Execute(const OpenDirectoryOperation& operation, ILogger& logger);
std::unique_ptr<OperationResult> Execute(const DeleteDirectoryOperation& operation, ILogger& logger);
std::unique_ptr<OperationResult> Execute(const SetFileAttributesOperation& operation, ILogger& logger);
std::unique_ptr<OperationResult> Execute(const SetFileTimeOperation& operation, ILogger& logger);
std::unique_ptr<OperationResult> Execute(const FlushFileBuffersOperation& operation, ILogger& logger);
std::unique_ptr<GetDiskFreeSpaceOperationResult> Execute(const GetDiskFreeSpaceOperation& operation, ILogger& logger);
std::unique_ptr<OperationResult> Execute(const CreateDirectoryOperation& operation, ILogger& logger);
std::unique_ptr<OperationResult> Execute(const SetEndOfFileOperation& operation, ILogger& logger);
std::unique_ptr<OperationResult> Execute(const SetAllocationSizeOperation& operation, ILogger& logger);
std::unique_ptr<GetFileSecurityOperationResult> Execute(const GetFileSecurityOperation& operation, ILogger& logger);
std::unique_ptr<OperationResult> Execute(const SetFileSecurityOperation& operation, ILogger& logger);

#endif  // VCHAN_PLUGINS_FOLDER_OPERATIONS_OPERATION_EXECUTE_H
