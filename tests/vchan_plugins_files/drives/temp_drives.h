// Temporary folders entered in the stand-in's drive table as drives, beside a
// folder outside every drive that hostile requests must never reach.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "win32_types.h"

namespace files_test {

class TempDrives {
 public:
  TempDrives();  // drives D and E, and the outside folder
  ~TempDrives();
  TempDrives(const TempDrives&) = delete;
  TempDrives& operator=(const TempDrives&) = delete;

  const std::string& base() const { return m_base; }
  std::string folder(char letter) const;  // the folder behind a drive
  std::string outside() const { return m_base + "/outside"; }

 private:
  std::string m_base;
};

// The next open on a drive hangs (as on a network share gone quiet) until
// Release(), or until this is gone, which also takes the hook away again.
class HangingOpen {
 public:
  HangingOpen(char letter, const std::string& folder);
  ~HangingOpen();
  HangingOpen(const HangingOpen&) = delete;
  HangingOpen& operator=(const HangingOpen&) = delete;

  // Whether an open is hanging now, waited for up to 20 seconds.
  bool WaitUntilHanging();
  void Release();

 private:
  struct Gate;
  char m_letter;
  std::string m_folder;
  std::shared_ptr<Gate> m_gate;
};

// Files for the tests, by local path.
void WriteLocalFile(const std::string& path, const std::string& content);
std::string ReadLocalFile(const std::string& path);
bool LocalExists(const std::string& path);
// A listing of every path below a folder with its contents, to show that
// nothing in it changed.
std::string Snapshot(const std::string& folder);

std::u16string W(const std::string& ascii);

// A listing's names with "." and ".." where they stand (first) and the others
// sorted: a listing gives them in the folder's own order.
std::vector<std::string> DotsThenSorted(std::vector<std::string> names);

}  // namespace files_test
