// Carrying out the peer's file-system operations on the local drives.
#ifndef VCHAN_PLUGINS_FOLDER_OPERATIONS_OPERATION_DISPATCH_H
#define VCHAN_PLUGINS_FOLDER_OPERATIONS_OPERATION_DISPATCH_H

#include <cstdint>
#include <stdexcept>
#include <string>

class ILogger;

// Reads the operation record of type 1 to 23 from its archive, carries it out
// and returns the archive of its result, or of a missing record when the
// operation could not be read or ended in an exception; an empty text for any
// other type. Never throws.
std::string DispatchOperation(std::int32_t operationType, const std::string& data, ILogger& logger);

// A failure of the plug-in itself while handling an operation.
class RemoteFileSystemClientException : public std::runtime_error {
 public:
  explicit RemoteFileSystemClientException(const std::string& message)
      : std::runtime_error(message) {}
};

#endif  // VCHAN_PLUGINS_FOLDER_OPERATIONS_OPERATION_DISPATCH_H
