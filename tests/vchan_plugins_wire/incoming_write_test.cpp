// Writes read as their parts arrive (PartialDatagramMap::AddOperationPart),
// compressed ones inflated as they arrive: the record comes out as ReadRecord
// reads the joined (and inflated) archive, whatever the datagram size, the
// data's length or where the parts cut the record; a bad length fails with
// ReadRecord's own error, a bad stream with InflateDatagramData's; anything
// else is joined as before.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "datagram.h"
#include "datagram_assembly.h"
#include "record_archive.h"
#include "text_archive.h"

namespace {

WriteFileOperation Write(std::size_t dataLength, const std::u16string& name = u"\\dir\\file.bin") {
  WriteFileOperation write;
  write.driveRoot = u"D:\\";
  write.fileName = name;
  write.fileInfo.Context = 0x1234;
  write.fileInfo.WriteToEndOfFile = 1;
  write.offset = 77;
  write.numberOfBytesToWrite = static_cast<DWORD>(dataLength);
  write.buffer.resize(dataLength);
  for (std::size_t i = 0; i < dataLength; ++i) write.buffer[i] = static_cast<char>(i * 31 + i / 251);
  return write;
}

Datagram OperationDatagram(UINT32 id, std::string data, OperationType type = OperationType::kWriteFile) {
  Datagram datagram;
  datagram.contentType = ContentType::kFileSystemOperation;
  datagram.id = id;
  datagram.operationType = type;
  datagram.data = std::move(data);
  return datagram;
}

std::string Deflate(const std::string& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                      static_cast<uLong>(bytes.size()), 6),
            Z_OK);
  out.resize(size);
  return out;
}

// The operation's datagram as the peer sends it: plain, or zlib-compressed.
Datagram Sent(UINT32 id, const std::string& archive, bool compressed) {
  Datagram datagram = OperationDatagram(id, compressed ? Deflate(archive) : archive);
  if (compressed) datagram.compression = Compression::kZlib;
  return datagram;
}

// Hands the parts over one by one; the operation once the last is in.
AssembledOperation Assemble(PartialDatagramMap& map, const std::vector<Datagram>& parts) {
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) EXPECT_FALSE(map.AddOperationPart(ViewDatagram(parts[i])));
  EXPECT_TRUE(map.AddOperationPart(ViewDatagram(parts.back())));
  return map.TakeAssembledOperation(parts.back().id);
}

// What ReadRecord throws for the archive ("" when it reads).
std::string ReadRecordError(const std::string& archive) {
  try {
    ReadRecord<WriteFileOperation>(archive);
    return "";
  } catch (const ArchiveException& e) {
    return e.what();
  }
}

std::string ReadError(const AssembledOperation& operation) {
  if (!operation.readError) return "";
  try {
    std::rethrow_exception(operation.readError);
  } catch (const ArchiveException& e) {
    return e.what();
  } catch (...) {
    return "not an ArchiveException";
  }
}

struct SizeRow {
  UINT32 datagramSize;
  std::size_t dataLength;  // kChunk: the size's data per part
  std::size_t extra;
};
constexpr std::size_t kChunk = ~std::size_t{0};

class WriteReadOnTheWay : public ::testing::TestWithParam<SizeRow> {};

TEST_P(WriteReadOnTheWay, EqualsTheRecordReadFromTheJoinedArchive) {
  const SizeRow& row = GetParam();
  const std::size_t length = (row.dataLength == kChunk ? DatagramChunkSize(row.datagramSize) : row.dataLength) + row.extra;
  const std::string archive = WriteOperation(Write(length));
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "plain");
    PartialDatagramMap map;
    AssembledOperation operation = Assemble(map, SplitDatagram(Sent(7, archive, compressed), row.datagramSize));
    ASSERT_TRUE(operation.write) << ReadError(operation);
    EXPECT_TRUE(operation.data.empty());
    EXPECT_EQ(operation.id, 7u);
    EXPECT_EQ(operation.operationType, OperationType::kWriteFile);
    EXPECT_EQ(operation.compression, Compression::kNone);
    // Written again, the record read on the way is the archive that came.
    EXPECT_EQ(WriteRecord(operation.write.get()), archive);
    EXPECT_EQ(map.PendingBytes(), 0u);
    EXPECT_EQ(map.PendingIds(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WriteReadOnTheWay,
    ::testing::Values(SizeRow{120, 0, 0}, SizeRow{120, 1, 0}, SizeRow{120, kChunk, 0}, SizeRow{120, kChunk, 1},
                      SizeRow{120, 300000, 0}, SizeRow{3992, 0, 0}, SizeRow{3992, 1, 0}, SizeRow{3992, kChunk, 0},
                      SizeRow{3992, kChunk, 1}, SizeRow{3992, 5u << 20, 3}, SizeRow{65535, 0, 0},
                      SizeRow{65535, 1, 0}, SizeRow{65535, kChunk, 0}, SizeRow{65535, kChunk, 1},
                      SizeRow{65535, 5u << 20, 3}),
    [](const ::testing::TestParamInfo<SizeRow>& info) {
      const SizeRow& row = info.param;
      return "datagram" + std::to_string(row.datagramSize) + "_" +
             (row.dataLength == kChunk ? std::string("chunk") : std::to_string(row.dataLength)) +
             (row.extra ? "_plus" + std::to_string(row.extra) : std::string());
    });

TEST(WriteReadOnTheWayTest, ALongNameSpreadsTheRecordsStartOverSeveralParts) {
  const std::u16string name = u"\\" + std::u16string(9000, u'\u00e9');  // 18 KiB of UTF-8
  const std::string archive = WriteOperation(Write(10000, name));
  const std::vector<Datagram> parts = SplitDatagram(OperationDatagram(3, archive), 3992);
  ASSERT_GT(parts.size(), 5u);
  PartialDatagramMap map;
  AssembledOperation operation = Assemble(map, parts);
  ASSERT_TRUE(operation.write) << ReadError(operation);
  EXPECT_EQ(operation.write->fileName, name);
  EXPECT_EQ(WriteRecord(operation.write.get()), archive);
}

// The archive of a write whose data field declares `declared` bytes, followed
// by `data` (and nothing else).
std::string WithDeclaredLength(std::size_t declared, const std::string& data) {
  std::string archive = WriteOperation(Write(0));
  archive.resize(archive.size() - 2);  // the empty buffer: "0 "
  return archive + std::to_string(declared) + " " + data;
}

struct BadLengthRow {
  const char* name;
  std::string archive;
};

class WriteWithABadLength : public ::testing::TestWithParam<BadLengthRow> {};

TEST_P(WriteWithABadLength, FailsWithReadRecordsErrorAndLeavesTheMapClean) {
  const std::string& archive = GetParam().archive;
  const std::string expected = ReadRecordError(archive);
  ASSERT_FALSE(expected.empty());
  for (bool compressed : {false, true}) {
    for (UINT32 size : {120u, 3992u}) {
      PartialDatagramMap map;
      AssembledOperation operation = Assemble(map, SplitDatagram(Sent(9, archive, compressed), size));
      EXPECT_FALSE(operation.write);
      EXPECT_EQ(ReadError(operation), expected) << "datagram size " << size << (compressed ? ", compressed" : "");
      EXPECT_EQ(map.PendingBytes(), 0u);
      // The map goes on: the next write reads.
      const std::string good = WriteOperation(Write(5000));
      AssembledOperation next = Assemble(map, SplitDatagram(Sent(10, good, compressed), size));
      ASSERT_TRUE(next.write);
      EXPECT_EQ(WriteRecord(next.write.get()), good);
    }
  }
}

const std::string kData(9000, 'd');

INSTANTIATE_TEST_SUITE_P(
    Table, WriteWithABadLength,
    ::testing::Values(BadLengthRow{"DeclaredBeyondTheData", WithDeclaredLength(9001, kData)},
                      BadLengthRow{"DeclaredShortOfTheData", WithDeclaredLength(8999, kData)},
                      BadLengthRow{"BytesAfterTheEnd", WriteOperation(Write(9000)) + "x"},
                      BadLengthRow{"DeclaredInOnePartAlone", WithDeclaredLength(100000, "")}),
    [](const ::testing::TestParamInfo<BadLengthRow>& info) { return std::string(info.param.name); });

TEST(WriteReadOnTheWayTest, InterleavedIdsEachReadTheirOwnRecord) {
  const std::string a = WriteOperation(Write(20000, u"\\a"));
  const std::string b = WriteOperation(Write(30000, u"\\b"));
  const std::vector<Datagram> partsA = SplitDatagram(OperationDatagram(1, a), 3992);
  const std::vector<Datagram> partsB = SplitDatagram(OperationDatagram(2, b), 3992);
  PartialDatagramMap map;
  std::size_t i = 0, j = 0;
  while (i + 1 < partsA.size() || j + 1 < partsB.size()) {
    if (i + 1 < partsA.size()) {
      EXPECT_FALSE(map.AddOperationPart(ViewDatagram(partsA[i++])));
    }
    if (j + 1 < partsB.size()) {
      EXPECT_FALSE(map.AddOperationPart(ViewDatagram(partsB[j++])));
    }
  }
  EXPECT_EQ(map.PendingIds(), 2u);
  EXPECT_TRUE(map.AddOperationPart(ViewDatagram(partsB.back())));
  EXPECT_TRUE(map.AddOperationPart(ViewDatagram(partsA.back())));
  AssembledOperation readA = map.TakeAssembledOperation(1);
  AssembledOperation readB = map.TakeAssembledOperation(2);
  ASSERT_TRUE(readA.write && readB.write);
  EXPECT_EQ(WriteRecord(readA.write.get()), a);
  EXPECT_EQ(WriteRecord(readB.write.get()), b);
}

// Other operations, and data that does not start as a write's record
// (compressed or not), are joined as before, to be read whole.
TEST(WriteReadOnTheWayTest, EverythingElseIsJoined) {
  const std::string archive = WriteOperation(Write(50000));
  const Datagram security = OperationDatagram(2, archive, OperationType::kSetFileSecurity);
  const Datagram garbage = OperationDatagram(3, std::string(20000, 'g'));
  const Datagram compressedGarbage = Sent(4, std::string(400000, 'g'), true);
  for (const Datagram& datagram : {security, garbage, compressedGarbage}) {
    PartialDatagramMap map;
    AssembledOperation operation = Assemble(map, SplitDatagram(datagram, 3992));
    EXPECT_FALSE(operation.Read());
    EXPECT_EQ(operation.data, datagram.data);
    EXPECT_EQ(operation.compression, datagram.compression);
  }
  PartialDatagramMap map;
  AssembledOperation operation = Assemble(map, SplitDatagram(compressedGarbage, 3992));
  InflateDatagramData(operation);
  EXPECT_EQ(operation.data, std::string(400000, 'g'));
}

// A compressed write whose stream goes wrong fails, once its last part is in,
// with the error inflating the joined data gives, and the map is left clean.
struct StreamRow {
  const char* name;
  std::string compressed;
  std::size_t maxInflated;
};

class CompressedWriteWithABadStream : public ::testing::TestWithParam<StreamRow> {};

TEST_P(CompressedWriteWithABadStream, FailsWithInflationsErrorAndLeavesTheMapClean) {
  const StreamRow& row = GetParam();
  Datagram datagram = OperationDatagram(11, row.compressed);
  datagram.compression = Compression::kZlib;
  std::string expected;
  try {
    Datagram joined = datagram;
    InflateDatagramData(joined, row.maxInflated);
  } catch (const WireError& e) {
    expected = e.what();
  }
  ASSERT_FALSE(expected.empty());
  for (UINT32 size : {120u, 3992u}) {
    AssemblyLimits limits;
    limits.maxInflatedBytes = row.maxInflated;
    PartialDatagramMap map(limits);
    const std::vector<Datagram> parts = SplitDatagram(datagram, size);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) EXPECT_FALSE(map.AddOperationPart(ViewDatagram(parts[i])));
    EXPECT_TRUE(map.AddOperationPart(ViewDatagram(parts.back())));
    try {
      map.TakeAssembledOperation(11);
      ADD_FAILURE() << "no error at datagram size " << size;
    } catch (const WireError& e) {
      EXPECT_EQ(std::string(e.what()), expected) << "datagram size " << size;
    }
    EXPECT_EQ(map.PendingIds(), 0u);
    EXPECT_EQ(map.PendingBytes(), 0u);
  }
}

std::string Damaged(std::string bytes, std::size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
  return bytes;
}

const std::string kWrite = WriteOperation(Write(300000));

INSTANTIATE_TEST_SUITE_P(
    Table, CompressedWriteWithABadStream,
    ::testing::Values(StreamRow{"Truncated", Deflate(kWrite).substr(0, Deflate(kWrite).size() / 2), 64u << 20},
                      StreamRow{"BytesAfterTheEnd", Deflate(kWrite) + "junk", 64u << 20},
                      StreamRow{"DamagedAfterTheStart", Damaged(Deflate(kWrite), Deflate(kWrite).size() - 100),
                                64u << 20},
                      StreamRow{"ChecksumDamaged", Damaged(Deflate(kWrite), Deflate(kWrite).size() - 1), 64u << 20},
                      StreamRow{"BeyondTheInflationCap", Deflate(kWrite), 200000}),
    [](const ::testing::TestParamInfo<StreamRow>& info) { return std::string(info.param.name); });

// The buffer is reserved for the data declared, charged as room is, and kept
// within the caps whatever a peer declares.
TEST(WriteReadOnTheWayTest, TheReservedBufferIsChargedAndCapped) {
  const std::string archive = WriteOperation(Write(1u << 20));
  const std::vector<Datagram> parts = SplitDatagram(OperationDatagram(1, archive), 3992);
  {
    PartialDatagramMap map;
    EXPECT_FALSE(map.AddOperationPart(ViewDatagram(parts[0])));
    EXPECT_GE(map.PendingBytes(), 1u << 20);
  }
  {
    AssemblyLimits limits;
    limits.maxPendingBytes = 256u << 10;
    PartialDatagramMap map(limits);
    // Room ahead is given up: what came is charged, and the write fails only
    // when the data really passes the cap.
    EXPECT_FALSE(map.AddOperationPart(ViewDatagram(parts[0])));
    EXPECT_LT(map.PendingBytes(), 8u << 10);
    std::size_t accepted = 1;
    try {
      for (; accepted < parts.size(); ++accepted) map.AddOperationPart(ViewDatagram(parts[accepted]));
    } catch (const WireError&) {
    }
    EXPECT_LT(accepted, parts.size());
    EXPECT_GT(accepted * 3926, 200u << 10);
    EXPECT_EQ(map.PendingIds(), 0u);
    EXPECT_EQ(map.PendingBytes(), 0u);
  }
  {
    // Declared far beyond the cap on one datagram's bytes.
    AssemblyLimits limits;
    limits.maxBytesPerDatagram = 1u << 20;
    PartialDatagramMap map(limits);
    Datagram first = SplitDatagram(OperationDatagram(1, WithDeclaredLength(4000000000u, std::string(8000, 'x'))),
                                   3992)[0];
    first.partsRemaining = 60000;
    EXPECT_FALSE(map.AddOperationPart(ViewDatagram(first)));
    EXPECT_LE(map.PendingBytes(), (1u << 20) + 64);
  }
}

// The last part's data is read where the part stands; reading a part copies
// nothing, and fails as DeserializeDatagram does.
TEST(WriteReadOnTheWayTest, APartIsReadWhereItStands) {
  const std::string bytes = SerializeDatagram(OperationDatagram(4, "payload"));
  const DatagramPart part = ReadDatagramPart(bytes.data(), bytes.size());
  EXPECT_EQ(std::string(part.data, part.size), "payload");
  EXPECT_GE(part.data, bytes.data());
  EXPECT_LT(part.data, bytes.data() + bytes.size());
  EXPECT_EQ(part.id, 4u);
  const std::string cut = bytes.substr(0, bytes.size() - 1);
  EXPECT_THROW(ReadDatagramPart(cut.data(), cut.size()), ArchiveException);
}

}  // namespace
