// Operations reach the plug-in's DispatchOperation directly, on the calling thread.
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <utility>

#include "dispatch_support.h"
#include "logger.h"
#include "operation_dispatch.h"
#include "operation_handles.h"

namespace files_test {

namespace {

// Keeps every formatted line with the level it was logged at (3 detail, 2 info, 1 error, 0
// critical), so tests can read back what DispatchOperation logged; the mutex lets Add and Lines
// run on different threads.
class RecordingLogger : public ILogger {
 public:
  void LogDetail(const char* format, ...) override {
    va_list args;
    va_start(args, format);
    Add(3, format, args);
    va_end(args);
  }
  void LogInfo(const char* format, ...) override {
    va_list args;
    va_start(args, format);
    Add(2, format, args);
    va_end(args);
  }
  void LogError(const char* format, ...) override {
    va_list args;
    va_start(args, format);
    Add(1, format, args);
    va_end(args);
  }
  void LogCritical(const char* format, ...) override {
    va_list args;
    va_start(args, format);
    Add(0, format, args);
    va_end(args);
  }

  // Returns a copy of the matching texts in the order they were logged, so the caller can keep it
  // after the lock is released.
  std::vector<std::string> Lines(int level) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    std::vector<std::string> texts;
    for (const auto& line : m_lines) {
      if (line.first == level) texts.push_back(line.second);
    }
    return texts;
  }

 private:
  // Formats into a fixed 1024-byte buffer, so vsnprintf cuts longer text to 1023 characters.
  // Formatting happens before the lock is taken, so only the append is serialized.
  void Add(int level, const char* format, va_list args) {
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    std::lock_guard<std::mutex> guard(m_mutex);
    m_lines.emplace_back(level, buffer);
  }

  mutable std::mutex m_mutex;
  std::vector<std::pair<int, std::string>> m_lines;
};

// A function-local static lives for the whole run, so PluginLog sees the lines of every operation
// sent so far; it is built on first use.
RecordingLogger& Logger() {
  static RecordingLogger logger;
  return logger;
}

}  // namespace

std::string SendOperation(std::int32_t operationType, const std::string& data) {
  return DispatchOperation(operationType, data, Logger());
}

std::vector<std::string> PluginLog(int level) { return Logger().Lines(level); }

size_t PluginHandleCount() { return RegisteredHandleCount(); }

}  // namespace files_test
