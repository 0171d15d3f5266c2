// Win32 base types and constants with their Windows widths, for building the
// plug-in on a machine without the Windows headers. Plug-in code is written
// against these names exactly as it would be against the real headers: WCHAR
// is a 16-bit UTF-16 code unit, DWORD and LONG are 32 bits, handles are
// pointer-sized but hold 32-bit values (they travel in 32 bits on the wire).
//
// Only what the plug-in uses is here; each area of the stand-in declares its
// calls in its own header (win32_files.h, win32_drives.h, win32_window.h).
#ifndef VCHAN_PLUGINS_WIN32_WIN32_TYPES_H
#define VCHAN_PLUGINS_WIN32_WIN32_TYPES_H

#include <cstddef>
#include <cstdint>

// ---- Calling conventions and annotations (no meaning off Windows) --------
#ifndef WINAPI
#define WINAPI
#endif
#ifndef CALLBACK
#define CALLBACK
#endif
#ifndef APIENTRY
#define APIENTRY
#endif

// ---- Integer types ------------------------------------------------------
typedef std::uint8_t BYTE;
// Fixed-width typedefs keep the Windows sizes on any host: BYTE, WORD and DWORD are 8, 16 and 32
// unsigned bits.
typedef std::uint8_t UCHAR;
typedef std::uint8_t BOOLEAN;
typedef char CHAR;
typedef std::int16_t SHORT;
typedef std::uint16_t USHORT;
typedef std::uint16_t WORD;
// BOOL and INT are 32-bit ints, so any non-zero BOOL counts as true, not only TRUE.
typedef std::int32_t INT;
typedef std::uint32_t UINT;
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
// DWORD and LONG stay 32 bits even where long is 64 bits, which is why they map to the int32 types
// and not to long.
typedef std::uint32_t DWORD;
typedef std::int32_t BOOL;
typedef std::int32_t INT32;
typedef std::uint32_t UINT32;
typedef std::int64_t INT64;
typedef std::uint64_t UINT64;
typedef std::int64_t LONG64;
typedef std::uint64_t ULONG64;
typedef std::int64_t LONGLONG;
typedef std::uint64_t ULONGLONG;
typedef std::uint64_t DWORD64;
// The _PTR types follow the pointer width, so a pointer or handle survives a round trip through
// them.
typedef std::intptr_t INT_PTR;
typedef std::uintptr_t UINT_PTR;
typedef std::intptr_t LONG_PTR;
typedef std::uintptr_t ULONG_PTR;
typedef std::uintptr_t DWORD_PTR;
typedef std::size_t SIZE_T;

// Pointer aliases only give plug-in code the Windows spellings.
typedef BYTE* PBYTE;
typedef BYTE* LPBYTE;
typedef DWORD* PDWORD;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef BOOL* LPBOOL;
typedef ULONG* PULONG;
typedef ULONG64* PULONG64;
typedef LONGLONG* PLONGLONG;
typedef ULONGLONG* PULONGLONG;

// ---- Characters and strings ---------------------------------------------
// A wide character is one UTF-16 code unit, as on Windows.
typedef char16_t WCHAR;
// Wide strings are runs of char16_t ending in a 0 unit; a code point above U+FFFF takes two units.
typedef WCHAR* PWSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* PCWSTR;
typedef const WCHAR* LPCWSTR;
typedef CHAR* PSTR;
typedef CHAR* LPSTR;
typedef const CHAR* PCSTR;
typedef const CHAR* LPCSTR;

// Wide literals: TEXT("x") is a WCHAR string here, as in a Unicode build.
#ifndef TEXT
#define WIN32_STANDIN_WIDEN_(quote) u##quote
// Pastes u onto the literal, so TEXT("a:") becomes u"a:", which converts to LPCWSTR; the argument
// must be a string literal, not a variable.
#define TEXT(quote) WIN32_STANDIN_WIDEN_(quote)
#endif

// ---- Pointers and handles -----------------------------------------------
typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;

typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef HANDLE* LPHANDLE;
// Each handle kind points to its own incomplete struct, so an HWND cannot be passed where an
// HINSTANCE is expected, and none can be dereferenced.
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
struct HWND__;
typedef HWND__* HWND;
struct HMENU__;
typedef HMENU__* HMENU;

// All bits set: -1 widened to LONG_PTR and then reinterpreted, which differs from a null handle;
// CreateFileW and FindFirstFileW return it on failure.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))

// ---- Window messages (the basic types only) ----------------------------
typedef UINT_PTR WPARAM;
// LPARAM and LRESULT are signed and pointer-wide, so a message can carry a pointer or a negative
// result.
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
// A 16-bit class atom.
typedef WORD ATOM;

// ---- Truth values and limits --------------------------------------------
#ifndef FALSE
#define FALSE 0
#endif
#ifndef TRUE
#define TRUE 1
#endif
// Length limit in WCHARs including the final 0; the file layer refuses a path of 260 units or more
// rather than cutting it.
#define MAX_PATH 260

// ---- Records ------------------------------------------------------------
// 64-bit signed integer, also reachable as two 32-bit halves.
typedef union _LARGE_INTEGER {
  // The low half comes first, so on a little-endian machine writing QuadPart and reading the
  // halves splits it into its low and high 32 bits.
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

// The unsigned twin of LARGE_INTEGER; the disk-space calls fill its QuadPart.
typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

// Time in 100-nanosecond intervals since 1601-01-01 UTC, in two halves.
typedef struct _FILETIME {
  // The 64-bit value is (dwHighDateTime << 32) | dwLowDateTime.
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

// Size and file index each come as two 32-bit halves, high then low.
typedef struct _BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION, *PBY_HANDLE_FILE_INFORMATION, *LPBY_HANDLE_FILE_INFORMATION;

// cFileName holds at most MAX_PATH - 1 units plus its 0; FillFindData refuses longer names.
typedef struct _WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *PWIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// A security descriptor is an opaque run of bytes to the plug-in.
typedef PVOID PSECURITY_DESCRIPTOR;
// A bit set choosing which parts of a descriptor a call reads or writes, from the four bits below.
typedef DWORD SECURITY_INFORMATION;
typedef DWORD* PSECURITY_INFORMATION;

#define OWNER_SECURITY_INFORMATION 0x00000001U
#define GROUP_SECURITY_INFORMATION 0x00000002U
#define DACL_SECURITY_INFORMATION 0x00000004U
#define SACL_SECURITY_INFORMATION 0x00000008U

// ---- Error codes (GetLastError); plain int so a negated code stays 32-bit -
#define ERROR_SUCCESS 0
// The same value as ERROR_SUCCESS under its other Windows name.
#define NO_ERROR 0
#define ERROR_INVALID_FUNCTION 1
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_ACCESS 12
#define ERROR_INVALID_DATA 13
#define ERROR_OUTOFMEMORY 14
#define ERROR_INVALID_DRIVE 15
#define ERROR_CURRENT_DIRECTORY 16
#define ERROR_NOT_SAME_DEVICE 17
#define ERROR_NO_MORE_FILES 18
#define ERROR_WRITE_PROTECT 19
#define ERROR_NOT_READY 21
#define ERROR_SEEK 25
#define ERROR_WRITE_FAULT 29
#define ERROR_READ_FAULT 30
#define ERROR_GEN_FAILURE 31
#define ERROR_SHARING_VIOLATION 32
#define ERROR_LOCK_VIOLATION 33
#define ERROR_HANDLE_EOF 38
#define ERROR_HANDLE_DISK_FULL 39
#define ERROR_NOT_SUPPORTED 50
#define ERROR_FILE_EXISTS 80
#define ERROR_CANNOT_MAKE 82
#define ERROR_INVALID_PARAMETER 87
#define ERROR_BROKEN_PIPE 109
#define ERROR_OPEN_FAILED 110
#define ERROR_BUFFER_OVERFLOW 111
#define ERROR_DISK_FULL 112
#define ERROR_CALL_NOT_IMPLEMENTED 120
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_INVALID_NAME 123
#define ERROR_NEGATIVE_SEEK 131
#define ERROR_DIR_NOT_EMPTY 145
#define ERROR_NOT_LOCKED 158
#define ERROR_BAD_PATHNAME 161
#define ERROR_BUSY 170
#define ERROR_ALREADY_EXISTS 183
#define ERROR_FILENAME_EXCED_RANGE 206
#define ERROR_DIRECTORY 267
#define ERROR_NOT_FOUND 1168
#define ERROR_CANT_ACCESS_FILE 1920
#define ERROR_CANT_RESOLVE_FILENAME 1921
// RegisterClassExW reports this for a class name already registered.
#define ERROR_CLASS_ALREADY_EXISTS 1410
// GetMessageW sets this and returns -1 when its filter names a window that does not exist.
#define ERROR_INVALID_WINDOW_HANDLE 1400

// ---- Access rights ------------------------------------------------------
#define DELETE 0x00010000U
// The standard rights take bits 16 to 20 of an access mask.
#define READ_CONTROL 0x00020000U
#define WRITE_DAC 0x00040000U
#define WRITE_OWNER 0x00080000U
#define SYNCHRONIZE 0x00100000U
// DELETE, READ_CONTROL, WRITE_DAC and WRITE_OWNER together: 0x10000 | 0x20000 | 0x40000 | 0x80000
// = 0xF0000.
#define STANDARD_RIGHTS_REQUIRED 0x000F0000U
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#define STANDARD_RIGHTS_EXECUTE READ_CONTROL
// STANDARD_RIGHTS_REQUIRED plus SYNCHRONIZE: 0xF0000 | 0x100000 = 0x1F0000.
#define STANDARD_RIGHTS_ALL 0x001F0000U
#define ACCESS_SYSTEM_SECURITY 0x01000000U
#define MAXIMUM_ALLOWED 0x02000000U
// The generic rights take the top four bits; the file layer treats GENERIC_ALL as asking for read,
// write and delete at once.
#define GENERIC_ALL 0x10000000U
#define GENERIC_EXECUTE 0x20000000U
#define GENERIC_WRITE 0x40000000U
#define GENERIC_READ 0x80000000U

// Specific file rights; pairs with the same value are one bit named once for files and once for
// folders.
#define FILE_READ_DATA 0x0001U
#define FILE_LIST_DIRECTORY 0x0001U
#define FILE_WRITE_DATA 0x0002U
#define FILE_ADD_FILE 0x0002U
#define FILE_APPEND_DATA 0x0004U
#define FILE_ADD_SUBDIRECTORY 0x0004U
#define FILE_READ_EA 0x0008U
#define FILE_WRITE_EA 0x0010U
#define FILE_EXECUTE 0x0020U
#define FILE_TRAVERSE 0x0020U
#define FILE_DELETE_CHILD 0x0040U
#define FILE_READ_ATTRIBUTES 0x0080U
#define FILE_WRITE_ATTRIBUTES 0x0100U
// 0xF0000 | 0x100000 | 0x1FF = 0x1F01FF: every standard right and all nine specific bits.
#define FILE_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x1FFU)
// 0x20000 | 0x1 | 0x80 | 0x8 | 0x100000 = 0x120089.
#define FILE_GENERIC_READ \
  (STANDARD_RIGHTS_READ | FILE_READ_DATA | FILE_READ_ATTRIBUTES | FILE_READ_EA | SYNCHRONIZE)
// 0x20000 | 0x2 | 0x100 | 0x10 | 0x4 | 0x100000 = 0x120116.
#define FILE_GENERIC_WRITE                                                                    \
  (STANDARD_RIGHTS_WRITE | FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA |           \
   FILE_APPEND_DATA | SYNCHRONIZE)
// 0x20000 | 0x80 | 0x20 | 0x100000 = 0x1200A0.
#define FILE_GENERIC_EXECUTE \
  (STANDARD_RIGHTS_EXECUTE | FILE_READ_ATTRIBUTES | FILE_EXECUTE | SYNCHRONIZE)

// ---- Sharing, creation dispositions, flags and attributes ---------------
#define FILE_SHARE_READ 0x00000001U
// Share bits say what other opens may do while a handle stays open; CreateFileW keeps only these
// three bits of its share argument.
#define FILE_SHARE_WRITE 0x00000002U
#define FILE_SHARE_DELETE 0x00000004U

// Dispositions run from 1 to 5; CreateFileW refuses any value outside that range with
// ERROR_INVALID_PARAMETER.
#define CREATE_NEW 1U
#define CREATE_ALWAYS 2U
#define OPEN_EXISTING 3U
#define OPEN_ALWAYS 4U
#define TRUNCATE_EXISTING 5U

// Flags take the high bits of the flags-and-attributes argument and attributes the low ones, so
// both fit in one DWORD.
#define FILE_FLAG_WRITE_THROUGH 0x80000000U
#define FILE_FLAG_OVERLAPPED 0x40000000U
#define FILE_FLAG_NO_BUFFERING 0x20000000U
#define FILE_FLAG_RANDOM_ACCESS 0x10000000U
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000U
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000U
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000U
#define FILE_FLAG_POSIX_SEMANTICS 0x01000000U
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000U
#define FILE_FLAG_OPEN_NO_RECALL 0x00100000U

#define FILE_ATTRIBUTE_READONLY 0x00000001U
#define FILE_ATTRIBUTE_HIDDEN 0x00000002U
#define FILE_ATTRIBUTE_SYSTEM 0x00000004U
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010U
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020U
#define FILE_ATTRIBUTE_DEVICE 0x00000040U
// Reported only when no other attribute applies.
#define FILE_ATTRIBUTE_NORMAL 0x00000080U
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100U
#define FILE_ATTRIBUTE_SPARSE_FILE 0x00000200U
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400U
#define FILE_ATTRIBUTE_COMPRESSED 0x00000800U
#define FILE_ATTRIBUTE_OFFLINE 0x00001000U
#define FILE_ATTRIBUTE_NOT_CONTENT_INDEXED 0x00002000U
#define FILE_ATTRIBUTE_ENCRYPTED 0x00004000U
// All ones; GetFileAttributesW returns it on failure.
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFU

// ---- File positions, moves and locks ------------------------------------
#define FILE_BEGIN 0U
#define FILE_CURRENT 1U
#define FILE_END 2U
// All ones is also a valid low half of a position, so a caller tells failure apart by the last
// error.
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFU
#define INVALID_FILE_SIZE 0xFFFFFFFFU

// MoveFileExW acts only on MOVEFILE_REPLACE_EXISTING; the other two bits change nothing there.
#define MOVEFILE_REPLACE_EXISTING 0x00000001U
#define MOVEFILE_COPY_ALLOWED 0x00000002U
#define MOVEFILE_WRITE_THROUGH 0x00000008U

// For LockFileEx: without FAIL_IMMEDIATELY the call waits for a conflicting lock to go, and
// without EXCLUSIVE_LOCK the lock is shared.
#define LOCKFILE_FAIL_IMMEDIATELY 0x00000001U
#define LOCKFILE_EXCLUSIVE_LOCK 0x00000002U

// ---- Volumes and drives -------------------------------------------------
#define FILE_CASE_SENSITIVE_SEARCH 0x00000001U
// GetVolumeInformationW reports the first three of these flags for every volume.
#define FILE_CASE_PRESERVED_NAMES 0x00000002U
#define FILE_UNICODE_ON_DISK 0x00000004U
#define FILE_PERSISTENT_ACLS 0x00000008U
#define FILE_SUPPORTS_SPARSE_FILES 0x00000040U
#define FILE_READ_ONLY_VOLUME 0x00080000U

// GetDriveTypeW returns DRIVE_NO_ROOT_DIR for a malformed root or a letter with no drive.
#define DRIVE_UNKNOWN 0U
#define DRIVE_NO_ROOT_DIR 1U
#define DRIVE_REMOVABLE 2U
#define DRIVE_FIXED 3U
#define DRIVE_REMOTE 4U
#define DRIVE_CDROM 5U
#define DRIVE_RAMDISK 6U

// GetComputerNameW cuts the host name to this many units before its 0.
#define MAX_COMPUTERNAME_LENGTH 15

// ---- Device change notifications ---------------------------------------
#define WM_DEVICECHANGE 0x0219U
// Event values carried in WPARAM of WM_DEVICECHANGE; DBT_DEVTYP_VOLUME marks the record as a
// DEV_BROADCAST_VOLUME.
#define DBT_DEVICEARRIVAL 0x8000U
#define DBT_DEVICEREMOVECOMPLETE 0x8004U
#define DBT_DEVTYP_VOLUME 0x00000002U

#endif  // VCHAN_PLUGINS_WIN32_WIN32_TYPES_H
