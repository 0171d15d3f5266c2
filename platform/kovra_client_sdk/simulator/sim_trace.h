// The simulator's trace: one line per call and per callback, flushed at once
// so that a test can read the file while the session runs.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace kovra_sim {

class Trace {
 public:
  ~Trace();
  // Starts a new file (emptied); an empty path turns the trace off.
  void open(const std::string& path);
  void line(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  std::mutex m_mutex;
  std::FILE* m_file = nullptr;
};

}  // namespace kovra_sim
