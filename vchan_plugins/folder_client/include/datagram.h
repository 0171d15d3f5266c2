// The unit carried on channel "zorv_rfs": a Datagram, written as a text
// archive; splitting to the host's largest datagram size.
#ifndef VCHAN_PLUGINS_FOLDER_CLIENT_DATAGRAM_H
#define VCHAN_PLUGINS_FOLDER_CLIENT_DATAGRAM_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "wide_text.h"
#include "win32_types.h"

// Kind of a datagram. Held as signed 32-bit: any value may arrive.
enum class ContentType : std::int32_t {
  kNone = 0,
  kProtocolVersion = 1,     // plug-in to peer: archive of the unsigned number 1
  kProtocolVersionAck = 2,  // peer to plug-in: data not read
  kFileSystemOperation = 3, // peer to plug-in: operation record, maybe compressed, maybe in parts
  kOperationReply = 4,      // plug-in to peer: result record, missing record, or empty
  kMountDrive = 5,          // plug-in to peer: archive of the path in UTF-8
  kUnmountDrive = 6,        // plug-in to peer: archive of the path in UTF-8
};

enum class Compression : std::int32_t {
  kNone = 0,
  kZlib = 1,  // RFC 1950 stream; every other value means no compression
};

// Operation type numbers 1 to 23; 0 in datagrams that carry no operation.
enum class OperationType : std::int32_t {
  kNone = 0,
  kCreateFile = 1,
  kFindFiles = 2,
  kCleanup = 3,
  kClose = 4,
  kReadFile = 5,
  kGetFileInfo = 6,
  kGetVolumeInfo = 7,
  kWriteFile = 8,
  kDeleteFile = 9,
  kMoveFile = 10,
  kLockFile = 11,
  kUnlockFile = 12,
  kOpenDirectory = 13,
  kDeleteDirectory = 14,
  kSetFileAttributes = 15,
  kSetFileTime = 16,
  kFlushFileBuffers = 17,
  kGetDiskFreeSpace = 18,
  kCreateDirectory = 19,
  kSetEndOfFile = 20,
  kSetAllocationSize = 21,
  kGetFileSecurity = 22,
  kSetFileSecurity = 23,
};
constexpr std::int32_t kFirstOperationType = 1;
constexpr std::int32_t kLastOperationType = 23;

struct Datagram {
  ContentType contentType = ContentType::kNone;
  Compression compression = Compression::kNone;
  UINT32 id = 0;              // chosen by the peer; replies carry it; 0 when the plug-in starts
  UINT32 partsRemaining = 0;  // parts that follow this one
  std::string data;           // payload: a text archive of its own, or empty
  OperationType operationType = OperationType::kNone;
};

bool operator==(const Datagram& a, const Datagram& b);
inline bool operator!=(const Datagram& a, const Datagram& b) { return !(a == b); }

// The host's largest datagram size when it gives none.
constexpr UINT32 kDefaultMaxDatagramSize = 3992;

// Raised for input that breaks the wire's rules or the plug-in's limits.
class WireError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Datagram <-> its archive. DeserializeDatagram throws ArchiveException
// (text_archive.h) for anything but an exact datagram archive.
std::string SerializeDatagram(const Datagram& datagram);
Datagram DeserializeDatagram(const std::string& bytes);
Datagram DeserializeDatagram(const char* bytes, std::size_t length);

// A datagram read where it stands: the header fields, and its data left in
// the bytes it was read from (valid as long as they are).
struct DatagramPart {
  ContentType contentType = ContentType::kNone;
  Compression compression = Compression::kNone;
  UINT32 id = 0;
  UINT32 partsRemaining = 0;
  OperationType operationType = OperationType::kNone;
  const char* data = nullptr;
  std::size_t size = 0;
};

// Copies the header fields, everything but the data, between any two of
// Datagram and DatagramPart.
template <class To, class From>
void CopyDatagramHeader(const From& from, To& to) {
  to.contentType = from.contentType;
  to.compression = from.compression;
  to.id = from.id;
  to.partsRemaining = from.partsRemaining;
  to.operationType = from.operationType;
}

// The same checks and errors as DeserializeDatagram, without copying the data.
DatagramPart ReadDatagramPart(const char* bytes, std::size_t length);
// A view of a datagram held elsewhere, and the datagram a view shows.
DatagramPart ViewDatagram(const Datagram& datagram);
Datagram CopyDatagram(const DatagramPart& part);

// The fixed part of a datagram archive in characters (64).
std::size_t DatagramOverhead();

// Largest data per part at the given datagram size (3926 at 3992). Throws
// WireError when the size leaves no room for data.
std::size_t DatagramChunkSize(UINT32 maxDatagramSize);

// Cuts a datagram whose data does not fit one part into parts that each fit
// maxDatagramSize; one that fits comes back unchanged. Throws WireError when
// the size leaves no room for data or the data is too large to number.
std::vector<Datagram> SplitDatagram(const Datagram& datagram, UINT32 maxDatagramSize);

// How a datagram with the header fields of `fields` and `dataLength` bytes of
// data is cut into parts: the same parts as SplitDatagram, without the data
// at hand, so that a part can be written wherever its bytes come from. Every
// check SplitDatagram makes is made on construction (WireError).
class DatagramParts {
 public:
  DatagramParts(const Datagram& fields, std::size_t dataLength, UINT32 maxDatagramSize);

  std::size_t Count() const { return m_count; }
  // Where part k's data starts in the whole datagram's data, and its length.
  std::size_t DataBegin(std::size_t k) const { return k * m_chunk; }
  std::size_t DataLength(std::size_t k) const { return std::min(m_chunk, m_dataLength - DataBegin(k)); }
  // Writes part k's archive up to its data (which follows at once) into
  // `out`, and returns its length; header and data fit the largest size.
  std::size_t WriteHeader(std::size_t k, char* out) const;
  // Writes part k whole into `out` and returns its length: the header, then
  // the part's slice of a datagram whose data is `head` followed by bytes
  // that `source(offset, dest, length)` writes at `dest` (offsets counted
  // from the end of `head`), so that each byte is copied once, straight
  // into the part.
  template <class Source>
  std::size_t WritePart(std::size_t k, char* out, const std::string& head, Source&& source) const;

 private:
  Datagram m_fields;  // data left empty
  std::size_t m_dataLength;
  std::size_t m_count;
  std::size_t m_chunk;
};

// The parts of a whole datagram, byte for byte as SplitDatagram and
// SerializeDatagram make them, each written into `buffer` (reused from part
// to part and from call to call, so a long datagram costs no allocation per
// part) and handed to `send` before the next is written; the data is copied
// once, straight from the whole datagram. Stops early when `send` returns
// false.
template <class Send>
void WriteDatagramParts(const Datagram& datagram, UINT32 maxDatagramSize, std::string& buffer, Send&& send);

// How many parts WriteDatagramParts makes, after its checks (which throw
// WireError as SplitDatagram's do).
std::size_t CountDatagramParts(const Datagram& datagram, UINT32 maxDatagramSize);

// Payload archives of the datagrams the plug-in starts.
std::string WriteUnsignedArchive(UINT32 value);          // "22 serialization::archive 9 1"
UINT32 ReadUnsignedArchive(const std::string& archive);  // throws ArchiveException
std::string WriteNarrowStringArchive(const std::string& text);
std::string ReadNarrowStringArchive(const std::string& archive);  // throws ArchiveException

// The datagrams the plug-in starts, all other fields 0.
Datagram MakeProtocolVersionDatagram();
Datagram MakeMountDriveDatagram(const WideString& path);    // throws utf8::invalid_utf16
Datagram MakeUnmountDriveDatagram(const WideString& path);  // throws utf8::invalid_utf16
// The reply to an operation: its id and type, the reply text as data.
Datagram MakeOperationReplyDatagram(const Datagram& operation, std::string replyText);

template <class Source>
std::size_t DatagramParts::WritePart(std::size_t k, char* out, const std::string& head, Source&& source) const {
  char* at = out + WriteHeader(k, out);
  const std::size_t begin = DataBegin(k);
  const std::size_t length = DataLength(k);
  std::size_t filled = 0;
  if (begin < head.size()) {
    filled = std::min(length, head.size() - begin);
    std::copy(head.data() + begin, head.data() + begin + filled, at);
  }
  if (filled < length) source(begin + filled - head.size(), at + filled, length - filled);
  return static_cast<std::size_t>(at + length - out);
}

template <class Send>
void WriteDatagramParts(const Datagram& datagram, UINT32 maxDatagramSize, std::string& buffer, Send&& send) {
  const DatagramParts parts(datagram, datagram.data.size(), maxDatagramSize);
  for (std::size_t k = 0; k < parts.Count(); ++k) {
    // The header is written in place, then the data appended after it.
    buffer.resize(maxDatagramSize);
    buffer.resize(parts.WriteHeader(k, &buffer[0]));
    buffer.append(datagram.data, parts.DataBegin(k), parts.DataLength(k));
    if (!send(static_cast<const std::string&>(buffer))) return;
  }
}

#endif  // VCHAN_PLUGINS_FOLDER_CLIENT_DATAGRAM_H
