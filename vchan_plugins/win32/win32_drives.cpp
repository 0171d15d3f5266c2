/*
 * Keeps a table of 26 drive letters, each empty or holding a DriveSetup, and answers the Win32
 * drive and volume queries from it. Every access takes the table's one mutex. Readers copy what
 * they need while holding the lock and act on the copy after releasing it, so a hook or a long
 * answer never runs with the mutex held. SetDrive, RemoveDrive and ClearDrives change the table.
 * DriveFolder and BeforeOpen are what the file layer uses to map a letter to its host folder and
 * to run a drive's hook before an open.
 */
#include "win32_drives.h"

#include <array>
#include <mutex>
#include <optional>

namespace {

// Flags reported for every volume: case-sensitive search, case-preserved and
// Unicode names, which is what a Linux folder offers.
constexpr DWORD kVolumeFlags =
    FILE_CASE_SENSITIVE_SEARCH | FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK;
// Reported as the longest name a volume allows; ParsePath in the file layer also refuses
// components over 255 units.
constexpr DWORD kMaximumComponentLength = 255;


struct DriveTable {
  std::mutex mutex;
  std::array<std::optional<win32_standin::DriveSetup>, 26> drives;
};

// A function-local static, so the table is built on first use whatever the order of static
// initialisation.
DriveTable& Table() {
  static DriveTable table;
  return table;
}

// Either case names the same drive: 'c' and 'C' both give 2, and anything outside A-Z or a-z gives
// -1.
int LetterIndex(WCHAR letter) {
  if (letter >= u'A' && letter <= u'Z') return letter - u'A';
  if (letter >= u'a' && letter <= u'z') return letter - u'a';
  return -1;
}

// Index of the drive named by "X:" followed by at least `minBackslashes`
// backslashes and nothing else, or -1.
int RootIndex(LPCWSTR root, int minBackslashes) {
  if (root == nullptr) return -1;
  const int index = LetterIndex(root[0]);
  if (index < 0 || root[1] != u':') return -1;
  int slashes = 0;
  const WCHAR* p = root + 2;
  while (*p == u'\\') {
    ++slashes;
    ++p;
  }
  // Example: "C:" passes with a minimum of 0 but not 1, "C:\\" with two backslashes passes either,
  // and "C:\x" fails because something other than a backslash follows.
  if (*p != 0 || slashes < minBackslashes) return -1;
  return index;
}

// A null buffer means the caller does not want this name and counts as success; otherwise size
// must hold the name plus its 0, so a 4-unit label needs 5.
bool CopyName(const std::u16string& name, LPWSTR buffer, DWORD size) {
  if (buffer == nullptr) return true;
  if (name.size() + 1 > size) return false;
  name.copy(buffer, name.size());
  buffer[name.size()] = 0;
  return true;
}

}  // namespace

DWORD GetLogicalDrives() {
  DriveTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  DWORD mask = 0;
  for (size_t i = 0; i < table.drives.size(); ++i) {
    if (table.drives[i]) mask |= DWORD{1} << i;
  }
  return mask;
}

UINT GetDriveTypeW(LPCWSTR rootPathName) {
  const int index = RootIndex(rootPathName, 0);
  if (index < 0) return DRIVE_NO_ROOT_DIR;
  DriveTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  const auto& drive = table.drives[index];
  return drive ? drive->type : DRIVE_NO_ROOT_DIR;
}

BOOL GetVolumeInformationW(LPCWSTR rootPathName, LPWSTR volumeNameBuffer, DWORD volumeNameSize,
                           LPDWORD volumeSerialNumber, LPDWORD maximumComponentLength,
                           LPDWORD fileSystemFlags, LPWSTR fileSystemNameBuffer,
                           DWORD fileSystemNameSize) {
  // Unlike GetDriveTypeW, at least one backslash must follow the colon, so "C:" alone is refused
  // here.
  const int index = RootIndex(rootPathName, 1);
  if (index < 0) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  win32_standin::DriveSetup drive;
  {
    DriveTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    if (!table.drives[index]) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return FALSE;
    }
    // A whole copy of the entry, so the checks and copies below run without the lock.
    drive = *table.drives[index];
  }
  if (!drive.mediumPresent) {
    SetLastError(ERROR_NOT_READY);
    return FALSE;
  }
  if (!CopyName(drive.label, volumeNameBuffer, volumeNameSize) ||
      !CopyName(drive.fileSystem, fileSystemNameBuffer, fileSystemNameSize)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (volumeSerialNumber) {
    *volumeSerialNumber =
        drive.serialNumber != 0 ? drive.serialNumber : 0x5A0C0000u + static_cast<DWORD>(index);
  }
  if (maximumComponentLength) *maximumComponentLength = kMaximumComponentLength;
  if (fileSystemFlags) *fileSystemFlags = kVolumeFlags;
  return TRUE;
}

namespace win32_standin {

bool SetDrive(char letter, const DriveSetup& setup) {
  // The char goes through unsigned char first so a byte above 0x7F does not turn into a negative
  // WCHAR; the new setup replaces the whole entry.
  const int index = LetterIndex(static_cast<WCHAR>(static_cast<unsigned char>(letter)));
  if (index < 0) return false;
  DriveTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.drives[index] = setup;
  return true;
}

bool RemoveDrive(char letter) {
  const int index = LetterIndex(static_cast<WCHAR>(static_cast<unsigned char>(letter)));
  if (index < 0) return false;
  DriveTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  // Returns whether a drive was there, so removing an empty letter gives false.
  const bool was = table.drives[index].has_value();
  table.drives[index].reset();
  return was;
}

void ClearDrives() {
  DriveTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  for (auto& drive : table.drives) drive.reset();
}

bool DriveFolder(WCHAR letter, std::string* folder) {
  const int index = LetterIndex(letter);
  if (index < 0) return false;
  DriveTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  const auto& drive = table.drives[index];
  // A drive whose medium is absent counts as no drive here, so any open on it fails with
  // ERROR_PATH_NOT_FOUND from OpenDriveRoot.
  if (!drive || !drive->mediumPresent) return false;
  if (folder) *folder = drive->folder;
  return true;
}

void BeforeOpen(WCHAR letter) {
  const int index = LetterIndex(letter);
  if (index < 0) return;
  // The hook is copied out and called after the lock is released, so it may itself call SetDrive
  // or RemoveDrive without deadlocking on the table's mutex.
  std::function<void()> hook;
  {
    DriveTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto& drive = table.drives[index];
    if (drive) hook = drive->beforeOpen;
  }
  if (hook) hook();
}

}  // namespace win32_standin
