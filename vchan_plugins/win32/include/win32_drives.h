// Logical drives of the Win32 stand-in.
//
// A drive is a folder of this machine entered in the stand-in's drive table
// under a letter, with a drive type and whether its medium is present (an
// empty CD-ROM drive is listed but not ready). Tests and tools fill the
// table; the plug-in only sees the Win32 calls below.
#pragma once

#include <functional>
#include <string>

#include "win32_errors.h"
#include "win32_types.h"

// Bit i set for each drive letter 'A' + i in the table.
DWORD GetLogicalDrives();

// Type of the drive named by "X:\" or "X:"; DRIVE_NO_ROOT_DIR for a letter
// that is not in the table or a text that names no drive root.
UINT GetDriveTypeW(LPCWSTR rootPathName);

// Volume of the drive named by "X:\" (a trailing backslash is required).
// Every out argument may be null. Fails with ERROR_NOT_READY when the
// drive's medium is absent, ERROR_PATH_NOT_FOUND for an unknown letter,
// ERROR_INVALID_NAME for a text that is not a drive root and
// ERROR_INSUFFICIENT_BUFFER when a name does not fit with its terminator.
BOOL GetVolumeInformationW(LPCWSTR rootPathName, LPWSTR volumeNameBuffer, DWORD volumeNameSize,
                           LPDWORD volumeSerialNumber, LPDWORD maximumComponentLength,
                           LPDWORD fileSystemFlags, LPWSTR fileSystemNameBuffer,
                           DWORD fileSystemNameSize);

namespace win32_standin {

struct DriveSetup {
  std::string folder;             // the local folder behind the drive's root
  UINT type = DRIVE_FIXED;        // as GetDriveTypeW reports it
  bool mediumPresent = true;      // false: listed, but not ready
  std::u16string label;           // volume label
  DWORD serialNumber = 0;         // 0: made up from the letter
  std::u16string fileSystem = u"NTFS";
  // Runs in CreateFileW before a file of this drive is opened, on the
  // opening thread: lets a test make an open take as long as one on a
  // network share gone quiet.
  std::function<void()> beforeOpen;
};

// Enters or replaces the drive of a letter 'A'..'Z' (either case); other
// letters are refused (false).
bool SetDrive(char letter, const DriveSetup& setup);
// Takes a drive out of the table; false when it was not there.
bool RemoveDrive(char letter);
void ClearDrives();

// The folder behind a drive letter whose medium is present.
bool DriveFolder(WCHAR letter, std::string* folder);

// Runs the drive's beforeOpen, if it has one (outside the table's lock).
void BeforeOpen(WCHAR letter);

}  // namespace win32_standin
