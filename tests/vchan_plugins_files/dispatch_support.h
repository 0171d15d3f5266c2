// Sending operation records to DispatchOperation and reading its replies.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "logger.h"
#include "operation_dispatch.h"
#include "record_archive.h"
#include "temp_drives.h"

namespace files_test {

// Keeps every line with its level (3 detail, 2 info, 1 error, 0 critical).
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

  std::vector<std::string> Lines(int level) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    std::vector<std::string> texts;
    for (const auto& line : m_lines) {
      if (line.first == level) texts.push_back(line.second);
    }
    return texts;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_lines.clear();
  }

 private:
  void Add(int level, const char* format, va_list args) {
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    std::lock_guard<std::mutex> guard(m_mutex);
    m_lines.emplace_back(level, buffer);
  }

  mutable std::mutex m_mutex;
  std::vector<std::pair<int, std::string>> m_lines;
};

// An operation below drive D with the given name ("\dir\file").
template <class Operation>
Operation Below(const std::string& name, ULONG64 context = 0) {
  Operation operation;
  operation.driveRoot = u"D:\\";
  operation.fileInfo.Context = context;
  operation.fileName = W(name);
  return operation;
}

// Sends the operation through DispatchOperation; nullptr for a missing record.
template <class Operation>
std::unique_ptr<typename Operation::ResultType> Dispatch(const Operation& operation, ILogger& logger) {
  const auto type = static_cast<std::int32_t>(Operation::kType);
  std::string reply = DispatchOperation(type, WriteOperation(operation), logger);
  std::unique_ptr<OperationResult> result = ReadResult(type, reply);
  return std::unique_ptr<typename Operation::ResultType>(
      static_cast<typename Operation::ResultType*>(result.release()));
}

}  // namespace files_test
