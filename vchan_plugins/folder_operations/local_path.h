// Local paths of the peer's names, confined to the drives the plug-in offers.
#ifndef VCHAN_PLUGINS_FOLDER_OPERATIONS_LOCAL_PATH_H
#define VCHAN_PLUGINS_FOLDER_OPERATIONS_LOCAL_PATH_H

#include <stdexcept>
#include <string>

#include "operation_dispatch.h"
#include "operation_records.h"
#include "win32_types.h"

// A path the plug-in will not build: the operation is answered with the
// negated error as its status.
class PathRefused : public std::runtime_error {
 public:
  PathRefused(DWORD error, const std::string& message)
      : std::runtime_error(message), m_error(error) {}
  DWORD error() const { return m_error; }

 private:
  DWORD m_error;
};

// A local path: MAX_PATH characters, NUL-terminated.
struct LocalPath {
  WCHAR text[MAX_PATH];
  size_t length;
  const WCHAR* c_str() const { return text; }
};

// driveRoot followed directly by name. Throws RemoteFileSystemClientException
// when the result has MAX_PATH characters or more (refused, never cut), and
// PathRefused when driveRoot is not the root of a drive the plug-in offers or
// name could leave it: only "\"-separated names below the root, without "."
// or "..", "/", streams (":"), wildcards, control characters, reserved device
// names or names that end in a dot or a space.
LocalPath BuildLocalPath(const OperationBase& operation, const WideString& name);

// Checks that driveRoot names a drive the plug-in offers ("X:" or "X:\", X a
// logical drive from C to Z); throws PathRefused otherwise.
void CheckDriveRoot(const WideString& driveRoot);

// driveRoot with exactly one backslash at its end ("D:\"), after CheckDriveRoot.
WideString DriveRootWithBackslash(const WideString& driveRoot);

#endif  // VCHAN_PLUGINS_FOLDER_OPERATIONS_LOCAL_PATH_H
