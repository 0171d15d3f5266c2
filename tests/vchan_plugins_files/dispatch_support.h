// Sending operation records to DispatchOperation and reading its replies.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "record_archive.h"
#include "temp_drives.h"

namespace files_test {

// How this test program's operations reach the plug-in: DispatchOperation
// called directly (channel_direct.cpp), or the plug-in library loaded by the
// fake channel host and reached through the test peer (channel_host.cpp).
// The reply text of an operation datagram of that type and data.
std::string SendOperation(std::int32_t operationType, const std::string& data);
// Texts of the lines the plug-in logged at a level (3 detail, 2 info, 1 error), in order.
std::vector<std::string> PluginLog(int level);
// Handles the plug-in holds open.
size_t PluginHandleCount();

// The lines logged at a level since it was made.
class LogWatch {
 public:
  explicit LogWatch(int level) : m_level(level), m_start(PluginLog(level).size()) {}
  std::vector<std::string> Lines() const {
    std::vector<std::string> all = PluginLog(m_level);
    return std::vector<std::string>(all.begin() + static_cast<long>(m_start), all.end());
  }

 private:
  int m_level;
  size_t m_start;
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

// Sends the operation to the plug-in; nullptr for a missing record.
template <class Operation>
std::unique_ptr<typename Operation::ResultType> Dispatch(const Operation& operation) {
  const auto type = static_cast<std::int32_t>(Operation::kType);
  std::string reply = SendOperation(type, WriteOperation(operation));
  std::unique_ptr<OperationResult> result = ReadResult(type, reply);
  return std::unique_ptr<typename Operation::ResultType>(
      static_cast<typename Operation::ResultType*>(result.release()));
}

}  // namespace files_test
