// Splitting to the host's largest datagram size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datagram.h"
#include "datagram_assembly.h"

namespace {

// Of the default 3992 bytes, 3992 − 3926 = 66 go to each part's archive around the data for
// Reply's values.
constexpr std::size_t kChunk = 3926;  // at the default size 3992

Datagram Reply(std::size_t dataLength) {
  Datagram d;
  d.contentType = ContentType::kOperationReply;
  // The widest id and type take the most digits, so every split in this file is measured with the
  // largest header Reply can produce.
  d.id = 4294967295u;  // the widest id and type
  d.operationType = OperationType::kSetFileSecurity;
  d.data.resize(dataLength);
  // A repeating a to z pattern, so data taken from a wrong offset would change the joined bytes.
  for (std::size_t i = 0; i < dataLength; ++i) d.data[i] = static_cast<char>('a' + i % 26);
  return d;
}

struct SplitRow {
  const char* name;
  std::size_t dataLength;
  std::vector<std::size_t> partLengths;
};

class SplitTable : public ::testing::TestWithParam<SplitRow> {};

TEST_P(SplitTable, PartsFitAndJoinBack) {
  const SplitRow& row = GetParam();
  const Datagram whole = Reply(row.dataLength);
  const std::vector<Datagram> parts = SplitDatagram(whole, kDefaultMaxDatagramSize);

  ASSERT_EQ(parts.size(), row.partLengths.size());
  for (std::size_t k = 0; k < parts.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(parts[k].data.size(), row.partLengths[k]);
    // partsRemaining counts down, reaching 0 on the last part.
    EXPECT_EQ(parts[k].partsRemaining, parts.size() - 1 - k);
    EXPECT_EQ(parts[k].contentType, whole.contentType);
    EXPECT_EQ(parts[k].id, whole.id);
    EXPECT_EQ(parts[k].operationType, whole.operationType);
    EXPECT_LE(SerializeDatagram(parts[k]).size(), kDefaultMaxDatagramSize);
    // The send thread splits again: a part passes unchanged.
    EXPECT_EQ(SplitDatagram(parts[k], kDefaultMaxDatagramSize), std::vector<Datagram>{parts[k]});
  }
  EXPECT_EQ(JoinDatagramParts(parts), whole);
}

// The send thread writes parts straight into one buffer: the bytes must be
// exactly those of the split parts' archives.
std::vector<std::string> WrittenParts(const Datagram& whole, UINT32 size) {
  std::vector<std::string> written;
  std::string buffer;
  // The buffer is reused for every part, and returning true keeps the writer going.
  WriteDatagramParts(whole, size, buffer, [&](const std::string& bytes) {
    written.push_back(bytes);
    return true;
  });
  return written;
}

std::vector<std::string> SerializedSplit(const Datagram& whole, UINT32 size) {
  std::vector<std::string> serialized;
  for (const Datagram& part : SplitDatagram(whole, size)) serialized.push_back(SerializeDatagram(part));
  return serialized;
}

TEST_P(SplitTable, PartsWrittenInPlaceAreTheSplitPartsByteForByte) {
  const Datagram whole = Reply(GetParam().dataLength);
  // 67 is the smallest size shown below to leave room for Reply's data, and 65535 gives few large
  // parts.
  for (UINT32 size : {67u, kDefaultMaxDatagramSize, 65535u}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(WrittenParts(whole, size), SerializedSplit(whole, size));
    EXPECT_EQ(CountDatagramParts(whole, size), SplitDatagram(whole, size).size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitTable,
    ::testing::Values(SplitRow{"Empty", 0, {0}}, SplitRow{"OneByte", 1, {1}}, SplitRow{"Chunk", kChunk, {kChunk}},
                      SplitRow{"ChunkPlusOne", kChunk + 1, {kChunk, 1}},
                      SplitRow{"TwoChunksPlusOne", 2 * kChunk + 1, {kChunk, kChunk, 1}}),
    [](const ::testing::TestParamInfo<SplitRow>& info) { return std::string(info.param.name); });

TEST(Split, WholeDatagramComesBackUnchangedWhateverItsPartCount) {
  Datagram d = Reply(10);
  // The 10 bytes fit one part; the test checks that partsRemaining 3 is kept, not reset to 0.
  d.partsRemaining = 3;
  EXPECT_EQ(SplitDatagram(d, kDefaultMaxDatagramSize), std::vector<Datagram>{d});
  EXPECT_EQ(WrittenParts(d, kDefaultMaxDatagramSize), std::vector<std::string>{SerializeDatagram(d)});
}

TEST(Split, WritingPartsStopsWhenTheSenderDoes) {
  std::string buffer;
  int sent = 0;
  WriteDatagramParts(Reply(3 * kChunk), kDefaultMaxDatagramSize, buffer, [&](const std::string&) {
    // true after the first part, false after the second, so the third of the three parts is never
    // written.
    return ++sent < 2;
  });
  EXPECT_EQ(sent, 2);
}

TEST(Split, LargePayloadPartsAllFit) {
  const Datagram whole = Reply(1 << 20);
  const std::vector<Datagram> parts = SplitDatagram(whole, kDefaultMaxDatagramSize);
  // Rounds up: (1048576 − 1) / 3926 + 1 = 267 + 1 = 268 parts.
  EXPECT_EQ(parts.size(), (whole.data.size() - 1) / kChunk + 1);
  for (const Datagram& part : parts) ASSERT_LE(SerializeDatagram(part).size(), kDefaultMaxDatagramSize);
}

struct SizeRow {
  const char* name;
  UINT32 size;
  bool refused;
};

class SplitSizes : public ::testing::TestWithParam<SizeRow> {};

TEST_P(SplitSizes, SizeWithoutRoomForDataIsRefused) {
  const SizeRow& row = GetParam();
  if (row.refused) {
    EXPECT_THROW(SplitDatagram(Reply(5), row.size), WireError);
    EXPECT_THROW(DatagramChunkSize(row.size), WireError);
  } else {
    // At a size that is accepted, even empty data gives one part.
    const std::vector<Datagram> parts = SplitDatagram(Reply(0), row.size);
    EXPECT_EQ(parts.size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SplitSizes,
                         ::testing::Values(SizeRow{"Zero", 0, true}, SizeRow{"Overhead", 64, true},
                                           SizeRow{"OverheadPlusTwo", 66, true},
                                           SizeRow{"Default", kDefaultMaxDatagramSize, false}),
                         [](const ::testing::TestParamInfo<SizeRow>& info) { return std::string(info.param.name); });

TEST(Split, PartsThatWouldNotFitAreRefusedNotSentOverSize) {
  // Numbers wider than the overhead allows for leave no room at a small size.
  Datagram wide = Reply(3);
  // The 32-bit minimum needs eleven characters per field, more than the overhead allows for, so at
  // 67 no data byte fits.
  wide.contentType = static_cast<ContentType>(-2147483647 - 1);
  wide.compression = static_cast<Compression>(-2147483647 - 1);
  wide.operationType = static_cast<OperationType>(-2147483647 - 1);
  EXPECT_THROW(SplitDatagram(wide, 67), WireError);
  EXPECT_THROW(WrittenParts(wide, 67), WireError);
  // Even one byte is refused: the split throws rather than produce a part larger than the size.
  wide.data.resize(1);
  EXPECT_THROW(SplitDatagram(wide, 67), WireError);
  EXPECT_THROW(WrittenParts(wide, 67), WireError);
  // The ordinary reply fits at the smallest size that leaves room for a byte.
  for (const Datagram& part : SplitDatagram(Reply(3), 67)) EXPECT_LE(SerializeDatagram(part).size(), 67u);
}

}  // namespace
