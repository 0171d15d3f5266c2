// Collects the event-log lines written while it lives, for assertions.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "zorv_event.h"

namespace test_support {

class LogCapture {
 public:
  LogCapture();   // installs itself as the log sink
  ~LogCapture();  // removes the sink

  std::vector<zorv_event::Entry> entries() const;
  // True when some line's text contains the needle.
  bool contains(const std::string& needle) const;
  // The texts of the lines with this category and level, in order.
  std::vector<std::string> texts(int category, int level) const;
  void clear();

 private:
  mutable std::mutex m_mutex;
  std::vector<zorv_event::Entry> m_entries;
};

}  // namespace test_support
