// Feeds what the receive thread gets from the channel through the whole
// incoming path: datagram archives -> partial-datagram map -> inflation ->
// operation (or result) record, and through the plug-in's own way of reading
// operations as their parts come (writes inflated on the way). The input is one or more datagram archives
// separated by kSeparator. Every failure must be an exception the receive
// thread catches; nothing may crash, hang or allocate beyond the caps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "datagram.h"
#include "datagram_assembly.h"
#include "record_archive.h"
#include "text_archive.h"

namespace {

const std::string kSeparator = "\n#next#\n";

void Check(bool condition) {
  if (!condition) std::abort();
}

void HandleRecord(const Datagram& datagram) {
  const std::int32_t type = static_cast<std::int32_t>(datagram.operationType);
  if (datagram.contentType == ContentType::kFileSystemOperation) {
    auto operation = ReadOperation(type, datagram.data);
    if (!operation) return;
    Check(operation->GetType() == type);
    // What was read writes out and reads back to the same text.
    const std::string text = WriteOperation(*operation);
    Check(WriteOperation(*ReadOperation(type, text)) == text);
  } else {
    auto result = ReadResult(type, datagram.data);
    const std::string text = WriteResult(type, result.get());
    Check(WriteResult(type, ReadResult(type, text).get()) == text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  AssemblyLimits limits;
  limits.maxBytesPerDatagram = 1 << 20;
  limits.maxPartsPerDatagram = 64;
  limits.maxPendingIds = 8;
  limits.maxPendingBytes = 2 << 20;
  limits.maxInflatedBytes = 1 << 20;
  PartialDatagramMap map(limits);
  // The plug-in's own way: writes read (and inflated) as their parts come.
  PartialDatagramMap operations(limits);

  const std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t begin = 0;
  while (begin <= input.size()) {
    std::size_t end = input.find(kSeparator, begin);
    if (end == std::string::npos) end = input.size();
    // One malformed datagram never stops the ones behind it.
    try {
      const Datagram datagram = DeserializeDatagram(input.data() + begin, end - begin);
      Check(DeserializeDatagram(SerializeDatagram(datagram)) == datagram);
      if (datagram.contentType == ContentType::kFileSystemOperation) {
        try {
          if (operations.AddOperationPart(ViewDatagram(datagram))) {
            AssembledOperation operation = operations.TakeAssembledOperation(datagram.id);
            InflateDatagramData(operation, limits.maxInflatedBytes);
            if (operation.write) WriteRecord(operation.write.get());
          }
        } catch (const std::exception&) {
        }
        Check(operations.PendingIds() <= limits.maxPendingIds);
        Check(operations.PendingBytes() <= limits.maxPendingBytes);
        if (map.AddDatagramPart(datagram)) {
          Datagram joined = map.TakeAssembledDatagram(datagram.id);
          InflateDatagramData(joined, limits.maxInflatedBytes);
          HandleRecord(joined);
        }
      } else if (datagram.contentType == ContentType::kOperationReply) {
        HandleRecord(datagram);
      } else if (datagram.contentType == ContentType::kMountDrive ||
                 datagram.contentType == ContentType::kUnmountDrive) {
        ReadNarrowStringArchive(datagram.data);
      }
    } catch (const std::exception&) {
    }
    Check(map.PendingIds() <= limits.maxPendingIds);
    begin = end + kSeparator.size();
  }
  return 0;
}
