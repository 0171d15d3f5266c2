/*
 * Turns a peer's drive root and name into a NUL-terminated local path, refusing roots that are not
 * offered drives and names that could leave their drive or reach a stream, wildcard or device.
 * BuildLocalPath checks the joined length, then the root, then each name component. Refusals are
 * PathRefused carrying a Win32 error, except an over-long path, which throws
 * RemoteFileSystemClientException instead.
 */
#include "local_path.h"

#include <algorithm>

#include "win32_drives.h"
#include "wide_text.h"

namespace {

// If the conversion throws, a fixed text is used instead, so the refusal being built is never
// replaced by a conversion error.
std::string ForMessage(const WideString& text) {
  try {
    return WideToUtf8(text);
  } catch (const std::exception&) {
    return "(a name that is not UTF-16)";
  }
}

bool IsReservedDeviceName(const WideString& component) {
  // Windows takes the part before the first dot, without trailing spaces, as
  // the device: "nul.txt" is NUL.
  WideString base = component.substr(0, component.find(u'.'));
  while (!base.empty() && base.back() == u' ') {
    base.pop_back();
  }
  std::string upper;
  for (WCHAR c : base) {
    // Any other non-ASCII character means no device. A superscript 1, 2 or 3 in fourth place
    // counts as the digit 1, which is enough to match COM or LPT below: "lpt³.log" gives "LPT1".
    if (c > 0x7F) {
      if ((c == 0xB9 || c == 0xB2 || c == 0xB3) && upper.size() == 3) {
        upper.push_back('1');  // superscript digits make devices too
        continue;
      }
      return false;
    }
    upper.push_back(static_cast<char>(c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c));
  }
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CONIN$" ||
      upper == "CONOUT$") {
    return true;
  }
  // COM0 to COM9 and LPT0 to LPT9 only; "COM10" has five characters and is a plain name.
  return upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
         upper[3] >= '0' && upper[3] <= '9';
}

// The names below the root: "\" separated, each a plain name.
bool NameStaysInside(const WideString& name) {
  if (name.empty()) {
    return true;
  }
  if (name[0] != u'\\') {
    return false;  // "D:" + "x" would be relative to the drive's current folder
  }
  size_t start = 1;
  // The bound is <= so that the component after the last separator is checked too: "\a\b" yields
  // "a" then "b", and a trailing "\" yields an empty component that is skipped.
  while (start <= name.size()) {
    size_t end = name.find(u'\\', start);
    if (end == WideString::npos) {
      end = name.size();
    }
    WideString component = name.substr(start, end - start);
    start = end + 1;
    if (component.empty()) {
      continue;  // doubled separators (a root of "D:\" and a name of "\x") name nothing new
    }
    if (component == u"." || component == u".." || component.back() == u'.' ||
        component.back() == u' ' || component.size() > 255) {
      return false;
    }
    for (WCHAR c : component) {
      if (c < 0x20 || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' ||
          c == u'<' || c == u'>' || c == u'|') {
        return false;
      }
    }
    if (IsReservedDeviceName(component)) {
      return false;
    }
  }
  return true;
}

}  // namespace

void CheckDriveRoot(const WideString& driveRoot) {
  bool shaped = (driveRoot.size() == 2 || (driveRoot.size() == 3 && driveRoot[2] == u'\\')) &&
                driveRoot[1] == u':';
  WCHAR letter = shaped ? driveRoot[0] : 0;
  if (letter >= u'a' && letter <= u'z') {
    letter = static_cast<WCHAR>(letter - u'a' + u'A');
  }
  // Drives A and B are never offered.
  if (!shaped || letter < u'C' || letter > u'Z' ||
      !(GetLogicalDrives() & (1U << (letter - u'A')))) {
    throw PathRefused(ERROR_ACCESS_DENIED,
                      "The root is not a drive offered to the peer: " + ForMessage(driveRoot));
  }
}

WideString DriveRootWithBackslash(const WideString& driveRoot) {
  WideString root = driveRoot;
  while (!root.empty() && root.back() == u'\\') {
    root.pop_back();
  }
  return root + u"\\";
}

LocalPath BuildLocalPath(const OperationBase& operation, const WideString& name) {
  WideString joined = operation.driveRoot + name;
  // Checked before the root and name, so an over-long path is a plug-in failure rather than a
  // refused path. At most MAX_PATH - 1 characters leaves room for the NUL.
  if (joined.size() >= MAX_PATH) {
    throw RemoteFileSystemClientException(
        "Could not create file path for operation, as the result is longer than MAX_PATH: " +
        ForMessage(joined));
  }
  CheckDriveRoot(operation.driveRoot);
  if (!NameStaysInside(name)) {
    throw PathRefused(ERROR_INVALID_NAME, "The name could leave its drive: " + ForMessage(joined));
  }
  LocalPath path;
  // Zero-filled first so the copy ends in a NUL: 259 characters fill text[0..258], and text[259]
  // stays 0.
  std::fill(std::begin(path.text), std::end(path.text), 0);
  std::copy(joined.begin(), joined.end(), path.text);
  path.length = joined.size();
  return path;
}
