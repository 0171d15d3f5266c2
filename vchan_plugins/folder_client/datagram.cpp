/*
 * Writes datagrams as text archives and reads them back, and splits them to fit a largest datagram
 * size. A Datagram owns its data, while a DatagramPart only points into a buffer, so reading goes
 * through a part that DeserializeDatagram then copies. DatagramOverhead measures the header of the
 * widest datagram once. DatagramChunkSize and DatagramParts use that measure to size the parts,
 * and WriteHeader writes a part's header by hand, byte for byte as the archive writer would. The
 * rest are small archive helpers and builders of protocol datagrams.
 */
#include "datagram.h"

#include <charconv>
#include <limits>

#include "text_archive.h"

ARCHIVE_TRACKED_CLASS(Datagram)
ARCHIVE_TRACKED_CLASS(DatagramPart)

// The fields before the data, of a Datagram or a DatagramPart; operationType
// comes before data on the wire.
template <class Archive, class Record>
void HeaderFields(Archive& ar, Record& d) {
  // The field order is the wire order; WriteHeader and SerializedPartLength repeat it by hand and
  // must change with it.
  ar.Field(d.contentType);
  ar.Field(d.compression);
  ar.Field(d.id);
  ar.Field(d.partsRemaining);
  ar.Field(d.operationType);
}

template <class Archive>
void SerializeRecord(Archive& ar, Datagram& d) {
  HeaderFields(ar, d);
  ar.Field(d.data);
}

// The data only pointed at.
template <class Archive>
void SerializeRecord(Archive& ar, DatagramPart& d) {
  HeaderFields(ar, d);
  // A part read this way stays valid only while the bytes given to ReadDatagramPart live.
  ar.BytesView(&d.data, &d.size);
}

bool operator==(const Datagram& a, const Datagram& b) {
  return a.contentType == b.contentType && a.compression == b.compression && a.id == b.id &&
         a.partsRemaining == b.partsRemaining && a.data == b.data && a.operationType == b.operationType;
}

std::string SerializeDatagram(const Datagram& datagram) {
  TextArchiveWriter writer;
  // Written through a pointer, so the archive carries the class id prefix that WriteHeader
  // reproduces.
  writer.Pointer(&datagram);
  return writer.Take();
}

DatagramPart ReadDatagramPart(const char* bytes, std::size_t length) {
  TextArchiveReader reader(bytes, length);
  DatagramPart part;
  if (!reader.Pointer(part)) throw ArchiveException("missing datagram");
  reader.Finish();
  return part;
}

// The part borrows the datagram's buffer: it must not outlive the datagram, nor be used after the
// data changes.
DatagramPart ViewDatagram(const Datagram& datagram) {
  DatagramPart part;
  CopyDatagramHeader(datagram, part);
  part.data = datagram.data.data();
  part.size = datagram.data.size();
  return part;
}

Datagram CopyDatagram(const DatagramPart& part) {
  Datagram datagram;
  CopyDatagramHeader(part, datagram);
  datagram.data.assign(part.data, part.size);
  return datagram;
}

Datagram DeserializeDatagram(const char* bytes, std::size_t length) {
  // The copy is made while the caller's bytes, which the part points into, are still alive.
  return CopyDatagram(ReadDatagramPart(bytes, length));
}

Datagram DeserializeDatagram(const std::string& bytes) { return DeserializeDatagram(bytes.data(), bytes.size()); }

std::size_t DatagramOverhead() {
  // The archive of a datagram written by value with the widest id and part
  // count and no data; a part written through a pointer adds its class id.
  static const std::size_t overhead = [] {
    // The largest possible id and part count give the widest numbers, so the measure holds for any
    // values of these two fields. The lambda runs once, on the first call.
    Datagram widest;
    widest.id = std::numeric_limits<UINT32>::max();
    widest.partsRemaining = std::numeric_limits<UINT32>::max();
    TextArchiveWriter writer;
    writer.Value(widest);
    return writer.Text().size();
  }();
  return overhead;
}

std::size_t DatagramChunkSize(UINT32 maxDatagramSize) {
  // Example with an overhead of 60: a largest size of 1000 reserves 62 and leaves chunks of 938
  // bytes; a largest size of 62 or below throws, so a chunk is always at least one byte.
  const std::size_t reserved = DatagramOverhead() + 2;
  if (maxDatagramSize <= reserved) {
    throw WireError("largest datagram size " + std::to_string(maxDatagramSize) + " leaves no room for data");
  }
  return maxDatagramSize - reserved;
}

namespace {

// 0 and 9 give 1, 10 gives 2, and 4294967295 gives 10.
std::size_t DecimalDigits(std::uint64_t value) {
  std::size_t digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

std::size_t SignedDigits(std::int32_t value) {
  // Widened before negation, so even the most negative int32 negates without overflow; -5 gives 2.
  const std::int64_t wide = value;
  return wide < 0 ? 1 + DecimalDigits(static_cast<std::uint64_t>(-wide)) : DecimalDigits(static_cast<std::uint64_t>(wide));
}

// Length of the archive of a part with these fields, without building it.
std::size_t SerializedPartLength(const Datagram& d, std::size_t dataLength) {
  // Mirrors WriteHeader byte for byte: the archive header, the eight prefix bytes, a space and the
  // digits for each of the six numbers, one trailing space, then the data.
  return kArchiveHeaderLength + 6 /* " 0 1 0" */ + 2 /* "\n0" */ + 1 + SignedDigits(static_cast<std::int32_t>(d.contentType)) +
         1 + SignedDigits(static_cast<std::int32_t>(d.compression)) + 1 + DecimalDigits(d.id) + 1 +
         DecimalDigits(d.partsRemaining) + 1 + SignedDigits(static_cast<std::int32_t>(d.operationType)) + 1 +
         DecimalDigits(dataLength) + 1 + dataLength;
}

}  // namespace

DatagramParts::DatagramParts(const Datagram& fields, std::size_t dataLength, UINT32 maxDatagramSize)
    : m_dataLength(dataLength), m_count(1), m_chunk(DatagramChunkSize(maxDatagramSize)) {
  CopyDatagramHeader(fields, m_fields);
  // A single part keeps the datagram's own part count (see WriteHeader), so its exact length is
  // checked instead of relying on the overhead.
  if (dataLength <= m_chunk) {
    // A datagram that fits one part goes out as it is, part count included.
    if (SerializedPartLength(m_fields, dataLength) > maxDatagramSize) {
      throw WireError("datagram does not fit the largest datagram size");
    }
    // With one part, its chunk is the whole data.
    m_chunk = dataLength;
    return;
  }
  // Rounded-up division: 2000 bytes in chunks of 938 give 1999 / 938 + 1 = 3 parts, of 938, 938
  // and 124 bytes.
  m_count = (dataLength - 1) / m_chunk + 1;
  // The first part announces count - 1 remaining, which must fit a UINT32.
  if (m_count - 1 > std::numeric_limits<UINT32>::max()) throw WireError("datagram has too many parts to number");
  // The overhead's allowance holds unless the numbers grow wider than the
  // template's; the first part has the widest count and a full chunk.
  Datagram first = m_fields;
  first.partsRemaining = static_cast<UINT32>(m_count - 1);
  if (SerializedPartLength(first, m_chunk) > maxDatagramSize) {
    throw WireError("datagram parts would not fit the largest datagram size");
  }
}

std::size_t CountDatagramParts(const Datagram& datagram, UINT32 maxDatagramSize) {
  return DatagramParts(datagram, datagram.data.size(), maxDatagramSize).Count();
}

namespace {

// Writes a space, then the value in decimal; 24 bytes is more than any int64 needs.
char* PutNumber(char* out, std::int64_t value) {
  *out++ = ' ';
  return std::to_chars(out, out + 24, value).ptr;
}

}  // namespace

std::size_t DatagramParts::WriteHeader(std::size_t k, char* out) const {
  // What TextArchiveWriter::Pointer writes for a datagram: class id 0,
  // tracked, version 0, object id 0, then the fields in wire order.
  static constexpr char kPrefix[] = " 0 1 0\n0";
  // With several parts the count falls from the first part: parts 0, 1 and 2 of 3 announce 2, 1
  // and 0.
  const UINT32 remaining = m_count == 1 ? m_fields.partsRemaining : static_cast<UINT32>(m_count - 1 - k);
  char* at = std::copy(kArchiveHeader, kArchiveHeader + kArchiveHeaderLength, out);
  // Drops the string's terminating null.
  at = std::copy(kPrefix, kPrefix + sizeof kPrefix - 1, at);
  at = PutNumber(at, static_cast<std::int32_t>(m_fields.contentType));
  at = PutNumber(at, static_cast<std::int32_t>(m_fields.compression));
  at = PutNumber(at, m_fields.id);
  at = PutNumber(at, remaining);
  at = PutNumber(at, static_cast<std::int32_t>(m_fields.operationType));
  at = PutNumber(at, static_cast<std::int64_t>(DataLength(k)));
  *at++ = ' ';
  // The byte count written, up to and including the space that comes before the data.
  return static_cast<std::size_t>(at - out);
}

std::vector<Datagram> SplitDatagram(const Datagram& datagram, UINT32 maxDatagramSize) {
  const std::size_t parts = CountDatagramParts(datagram, maxDatagramSize);
  // A datagram that fits goes back unchanged, its part count included.
  if (parts == 1) return {datagram};
  const std::size_t chunk = DatagramChunkSize(maxDatagramSize);
  std::vector<Datagram> result;
  result.reserve(parts);
  for (std::size_t k = 1; k <= parts; ++k) {
    Datagram part;
    part.contentType = datagram.contentType;
    part.compression = datagram.compression;
    part.id = datagram.id;
    part.operationType = datagram.operationType;
    part.partsRemaining = static_cast<UINT32>(parts - k);
    // substr stops at the end of the data: with 2000 bytes in chunks of 938, part 3 takes 124
    // bytes from offset 1876.
    part.data = datagram.data.substr((k - 1) * chunk, chunk);
    result.push_back(std::move(part));
  }
  return result;
}

std::string WriteUnsignedArchive(UINT32 value) {
  TextArchiveWriter writer;
  writer.Field(value);
  return writer.Take();
}

UINT32 ReadUnsignedArchive(const std::string& archive) {
  TextArchiveReader reader(archive);
  UINT32 value = 0;
  reader.Field(value);
  reader.Finish();
  return value;
}

std::string WriteNarrowStringArchive(const std::string& text) {
  TextArchiveWriter writer;
  writer.Field(text);
  return writer.Take();
}

std::string ReadNarrowStringArchive(const std::string& archive) {
  TextArchiveReader reader(archive);
  std::string text;
  reader.Field(text);
  reader.Finish();
  return text;
}

Datagram MakeProtocolVersionDatagram() {
  Datagram datagram;
  datagram.contentType = ContentType::kProtocolVersion;
  // The protocol version, 1, is sent as an unsigned archive inside the data.
  datagram.data = WriteUnsignedArchive(1);
  return datagram;
}

Datagram MakeMountDriveDatagram(const WideString& path) {
  Datagram datagram;
  datagram.contentType = ContentType::kMountDrive;
  // The path goes out as UTF-8 in a narrow-string archive; the mount and unmount datagrams differ
  // only in their content type.
  datagram.data = WriteNarrowStringArchive(WideToUtf8(path));
  return datagram;
}

Datagram MakeUnmountDriveDatagram(const WideString& path) {
  Datagram datagram;
  datagram.contentType = ContentType::kUnmountDrive;
  datagram.data = WriteNarrowStringArchive(WideToUtf8(path));
  return datagram;
}

Datagram MakeOperationReplyDatagram(const Datagram& operation, std::string replyText) {
  Datagram reply;
  reply.contentType = ContentType::kOperationReply;
  reply.compression = Compression::kNone;
  // The reply carries the operation's id and operation type and goes out whole and uncompressed.
  reply.id = operation.id;
  reply.partsRemaining = 0;
  reply.data = std::move(replyText);
  reply.operationType = operation.operationType;
  return reply;
}
