// A temporary folder that another account may enter: a test's own home is
// the superuser's alone, so what a run as another account must reach is made
// below this one instead (below TMPDIR, or /tmp). It goes, with everything
// below it, when the object does.
#pragma once

#include <string>

namespace test_support {

class OpenFolder {
 public:
  OpenFolder();  // mode 0755, the superuser's
  ~OpenFolder();
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  // Empty where it could not be made (`error` says why).
  const std::string& path() const { return m_path; }
  const std::string& error() const { return m_error; }

 private:
  std::string m_path, m_error;
};

}  // namespace test_support
