// The simulator's trace: one line per call and per callback, flushed at once
// so that a test can read the file while the session runs. It holds nothing
// secret: the session id and the keys sent are written as "<hidden>".
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace kovra_sim {

class Trace {
 public:
  ~Trace();
  // Starts a new file (emptied); an empty path turns the trace off. The file
  // is the user's alone (mode 0600); a symbolic link, or anything but a
  // regular file, is refused (false, and the trace is off).
  bool open(const std::string& path);
  void line(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  std::mutex m_mutex;
  std::FILE* m_file = nullptr;
};

}  // namespace kovra_sim
