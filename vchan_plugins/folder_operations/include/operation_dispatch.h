// Carrying out the peer's file-system operations on the local drives.
#ifndef VCHAN_PLUGINS_FOLDER_OPERATIONS_OPERATION_DISPATCH_H
#define VCHAN_PLUGINS_FOLDER_OPERATIONS_OPERATION_DISPATCH_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

class ILogger;
class ReadReply;
struct AssembledOperation;

// Reads the operation record of type 1 to 23 from its archive, carries it out
// and returns the archive of its result, or of a missing record when the
// operation could not be read or ended in an exception; an empty text for any
// other type. Never throws.
std::string DispatchOperation(std::int32_t operationType, const std::string& data, ILogger& logger);

// A read operation (type 5) carried out as far as its first slice of data
// (up to `firstSlice` bytes): a reply with data comes back, to be written as
// the rest is read (in slices of `slice` bytes; firstSlice when 0); any other reply (refused, failed, no data, a record that
// could not be read) is null, with DispatchOperation's text in `replyText`.
// Never throws.
std::unique_ptr<ReadReply> DispatchReadOperation(const std::string& data, std::size_t firstSlice, ILogger& logger,
                                                 std::string& replyText, std::size_t slice = 0);
// The same for an operation as the receive side hands it on: its record read
// from its data, or read already as its parts came (the same reply and log
// lines either way). A write's buffer is given back once it is written, so
// the next write may fill it while this reply goes out. Never throws.
std::string DispatchOperation(AssembledOperation& operation, ILogger& logger);

// A failure of the plug-in itself while handling an operation.
class RemoteFileSystemClientException : public std::runtime_error {
 public:
  explicit RemoteFileSystemClientException(const std::string& message)
      : std::runtime_error(message) {}
};

#endif  // VCHAN_PLUGINS_FOLDER_OPERATIONS_OPERATION_DISPATCH_H
