// File calls of the Win32 stand-in, carried out on the folders of the drive
// table (win32_drives.h).
//
// Paths are Win32 paths "X:\dir\name" on a drive of the table. They are
// resolved one component at a time beneath the drive's folder, never
// following a symbolic link, so nothing outside that folder can be reached:
// a link (anywhere in the path, or as the name that is deleted, moved or
// changed) gives ERROR_ACCESS_DENIED. Only the backslash
// separates; "." and ".." components, device and UNC prefixes ("\\?\",
// "\\.\", "\\server"), streams (":"), reserved device names (CON, NUL,
// COM1...), the characters <>"|?*/ and control codes, and names ending in a
// dot or a space give ERROR_INVALID_NAME. A path of MAX_PATH characters or
// more gives ERROR_FILENAME_EXCED_RANGE. Repeated backslashes count as one.
//
// What Linux cannot give, and how the stand-in behaves instead:
// - Names are case-sensitive (Windows compares them without case); only the
//   wildcard match of FindFirstFileW ignores case.
// - The creation time is the file's birth time where the file system records
//   one, else its change time; SetFileTime keeps a creation time that is
//   given in this process's memory only.
// - Attributes other than read-only and directory (hidden, system, archive,
//   ...) and security descriptors live in this process's memory, per file,
//   and are lost when the process ends. Read-only is the owner's write bit
//   and is honoured even for the super-user.
// - Share modes and byte-range locks are emulated among the handles of this
//   process only: another process sees neither.
// - Handles are synchronous; FILE_FLAG_OVERLAPPED, FILE_FLAG_DELETE_ON_CLOSE,
//   FILE_FLAG_NO_BUFFERING and the impersonation bits are ignored. ReadFile
//   and WriteFile accept an OVERLAPPED record only for its offset.
// - Files that are neither regular files nor folders (devices, pipes,
//   sockets) cannot be opened (ERROR_ACCESS_DENIED).
// - A file system mounted on a folder below a drive's folder is entered like
//   any folder: whoever sets up the drive folders decides what is below them.
// - Names that are not UTF-8 on disk have no Windows spelling: FindFirstFileW
//   leaves them out.
#ifndef VCHAN_PLUGINS_WIN32_WIN32_FILES_H
#define VCHAN_PLUGINS_WIN32_WIN32_FILES_H

#include "win32_types.h"

// The offset of a positioned ReadFile or WriteFile on a synchronous handle.
typedef struct _OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

// ---- Handles and errors ---------------------------------------------------
BOOL CloseHandle(HANDLE object);

// ---- Opening --------------------------------------------------------------
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);

// ---- Data -----------------------------------------------------------------
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD numberOfBytesToRead, LPDWORD numberOfBytesRead,
              LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD numberOfBytesToWrite,
               LPDWORD numberOfBytesWritten, LPOVERLAPPED overlapped);
DWORD SetFilePointer(HANDLE file, LONG distanceToMove, PLONG distanceToMoveHigh, DWORD moveMethod);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distanceToMove, PLARGE_INTEGER newFilePointer,
                      DWORD moveMethod);
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);
BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER fileSize);

// ---- Byte-range locks (per handle, as on Windows) -------------------------
BOOL LockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh);
BOOL UnlockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow,
                DWORD lengthHigh);
BOOL LockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD lengthLow, DWORD lengthHigh,
                LPOVERLAPPED overlapped);
BOOL UnlockFileEx(HANDLE file, DWORD reserved, DWORD lengthLow, DWORD lengthHigh,
                  LPOVERLAPPED overlapped);

// ---- Information, attributes and times ------------------------------------
BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);
DWORD GetFileAttributesW(LPCWSTR fileName);
BOOL SetFileAttributesW(LPCWSTR fileName, DWORD fileAttributes);
// A null time, or one of 0 (both halves), leaves that time as it is.
BOOL SetFileTime(HANDLE file, const FILETIME* creationTime, const FILETIME* lastAccessTime,
                 const FILETIME* lastWriteTime);

// ---- Folders and names ----------------------------------------------------
// The last component of the pattern may hold the wildcards * and ?; "*.*"
// matches every name. A folder other than a drive's root lists "." and ".."
// first; the other entries follow in the order the folder gives them (as on
// FAT; only NTFS sorts them). The folder is read as the listing is consumed,
// one entry per FindNextFileW: a listing holds one entry at a time, however
// large the folder.
HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findFileData);
BOOL FindNextFileW(HANDLE findFile, LPWIN32_FIND_DATAW findFileData);
BOOL FindClose(HANDLE findFile);
BOOL DeleteFileW(LPCWSTR fileName);
BOOL RemoveDirectoryW(LPCWSTR pathName);
BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes);
BOOL MoveFileW(LPCWSTR existingFileName, LPCWSTR newFileName);
BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags);

// ---- Volumes --------------------------------------------------------------
BOOL GetDiskFreeSpaceW(LPCWSTR rootPathName, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                       LPDWORD numberOfFreeClusters, LPDWORD totalNumberOfClusters);
BOOL GetDiskFreeSpaceExW(LPCWSTR directoryName, PULARGE_INTEGER freeBytesAvailableToCaller,
                         PULARGE_INTEGER totalNumberOfBytes, PULARGE_INTEGER totalNumberOfFreeBytes);
// The host name, cut to MAX_COMPUTERNAME_LENGTH characters as NetBIOS names are.
BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size);

// ---- Security descriptors of file handles ---------------------------------
// The descriptor is an opaque self-relative record kept per file; its length
// is the one its own header and offsets give. A file whose descriptor was
// never set reports an empty one (20 bytes: no owner, group or lists).
// Descriptors live in this process's memory until their file is deleted or
// replaced, so they are bounded: one may span at most kLargestDescriptor
// bytes (else ERROR_INVALID_SECURITY_DESCR), and all that are kept together
// at most kKeptDescriptorBudget (else ERROR_NOT_ENOUGH_QUOTA).
BOOL GetUserObjectSecurity(HANDLE object, PSECURITY_INFORMATION requested,
                           PSECURITY_DESCRIPTOR descriptor, DWORD length, LPDWORD lengthNeeded);
BOOL SetUserObjectSecurity(HANDLE object, PSECURITY_INFORMATION information,
                           PSECURITY_DESCRIPTOR descriptor);

#define ERROR_INVALID_SECURITY_DESCR 1338
#define ERROR_NOT_ENOUGH_QUOTA 1816

namespace win32_standin {

constexpr size_t kLargestDescriptor = 64 * 1024;
constexpr size_t kKeptDescriptorBudget = 16 * 1024 * 1024;

// The length of the self-relative descriptor at bytes, checked to lie within
// available bytes and to be laid out sanely (revisions, a header that its
// parts do not overlap, lists whose entries fit); 0 when it is not such a
// descriptor.
DWORD SelfRelativeDescriptorLength(const void* bytes, size_t available);

// Bytes of all the descriptors kept now.
size_t KeptDescriptorBytes();

// Number of handles of the file calls open now (for tests that check that
// nothing leaks).
size_t OpenFileHandleCount();

// Number of folder entries FindFirstFileW and FindNextFileW have read from
// disk since the process started (for tests that check that a listing reads
// no further than it is consumed).
size_t FolderEntriesRead();

// Number of files this process keeps state for (handles, locks, kept
// attributes, times or descriptors); a file with none of them is forgotten.
size_t FileStateCount();

}  // namespace win32_standin

#endif  // VCHAN_PLUGINS_WIN32_WIN32_FILES_H
