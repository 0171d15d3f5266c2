// Joining parts by id and inflating compressed data, under caps.
#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "datagram.h"
#include "datagram_assembly.h"

namespace {

using Clock = PartialDatagramMap::Clock;

// Builds one file-system-operation part; compression keeps Datagram's default, so tests that need
// kZlib set it on the result.
Datagram Part(UINT32 id, UINT32 partsRemaining, const std::string& data,
              OperationType type = OperationType::kWriteFile) {
  Datagram d;
  d.contentType = ContentType::kFileSystemOperation;
  d.id = id;
  d.partsRemaining = partsRemaining;
  d.data = data;
  d.operationType = type;
  return d;
}

// A part with partsRemaining 0 and no earlier parts for its id completes at once: AddDatagramPart
// returns true, and taking it leaves no id pending.
TEST(Reassembly, WholeDatagramCompletesAtOnceThroughTheMap) {
  PartialDatagramMap map;
  EXPECT_TRUE(map.AddDatagramPart(Part(9, 0, "all")));
  const Datagram d = map.TakeAssembledDatagram(9);
  EXPECT_EQ(d.data, "all");
  EXPECT_EQ(map.PendingIds(), 0u);
}

// Id 1 sends three parts (2, 1, 0 remaining) and id 2 sends two, interleaved. AddDatagramPart
// returns true only on the part announcing 0. Id 2 keeps kSetFileSecurity from its first part,
// although its last part carries the default kWriteFile. Taking id 2 leaves id 1 pending.
TEST(Reassembly, InterleavedIdsJoinInArrivalOrder) {
  PartialDatagramMap map;
  EXPECT_FALSE(map.AddDatagramPart(Part(1, 2, "a1", OperationType::kWriteFile)));
  EXPECT_FALSE(map.AddDatagramPart(Part(2, 1, "b1", OperationType::kSetFileSecurity)));
  EXPECT_FALSE(map.AddDatagramPart(Part(1, 1, "a2")));
  EXPECT_TRUE(map.AddDatagramPart(Part(2, 0, "b2")));
  const Datagram b = map.TakeAssembledDatagram(2);
  EXPECT_EQ(b.data, "b1b2");
  EXPECT_EQ(b.operationType, OperationType::kSetFileSecurity);
  EXPECT_EQ(map.PendingIds(), 1u);
  EXPECT_TRUE(map.AddDatagramPart(Part(1, 0, "a3")));
  const Datagram a = map.TakeAssembledDatagram(1);
  EXPECT_EQ(a.data, "a1a2a3");
  EXPECT_EQ(a.partsRemaining, 0u);
  EXPECT_EQ(a.id, 1u);
  EXPECT_EQ(map.PendingIds(), 0u);
}

// The counts need not count down (7, then 9, then 0). Only the 0 closes the id, and the joined
// datagram keeps the first part's operation type and compression.
TEST(Reassembly, FirstPartNamesTheJoinedDatagramWhateverTheCounts) {
  PartialDatagramMap map;
  Datagram first = Part(5, 7, "x", OperationType::kReadFile);
  first.compression = Compression::kZlib;
  EXPECT_FALSE(map.AddDatagramPart(first));
  EXPECT_FALSE(map.AddDatagramPart(Part(5, 9, "y", OperationType::kClose)));
  EXPECT_TRUE(map.AddDatagramPart(Part(5, 0, "z", OperationType::kClose)));
  const Datagram d = map.TakeAssembledDatagram(5);
  EXPECT_EQ(d.data, "xyz");
  EXPECT_EQ(d.operationType, OperationType::kReadFile);
  EXPECT_EQ(d.compression, Compression::kZlib);
}

// An id that was never added, or was already taken or dropped, throws WireError rather than
// yielding an empty datagram.
TEST(Reassembly, TakingAnUnknownIdIsAnError) {
  PartialDatagramMap map;
  EXPECT_THROW(map.TakeAssembledDatagram(3), WireError);
}

// The parts are added in order: all but the last must be accepted, and the last must throw.
struct CapRow {
  const char* name;
  std::vector<Datagram> parts;  // the last one breaks a cap
};

class ReassemblyCaps : public ::testing::TestWithParam<CapRow> {};

// The tight figures let each cap in the table be reached with a few short strings.
AssemblyLimits SmallLimits() {
  AssemblyLimits limits;
  limits.maxBytesPerDatagram = 10;
  limits.maxPartsPerDatagram = 3;
  limits.maxPendingIds = 3;
  limits.maxPendingBytes = 16;
  limits.partOverheadBytes = 0;  // the data alone, to keep the figures small
  return limits;
}

// Id 100 waits with 4 bytes before each row runs, so it holds one of the three pending ids and
// part of the 16 pending bytes. The refused id is dropped whole, so taking it throws, while id 100
// still completes as "keep!".
TEST_P(ReassemblyCaps, PartBreakingACapDropsItsIdAndLeavesOthers) {
  PartialDatagramMap map(SmallLimits());
  ASSERT_FALSE(map.AddDatagramPart(Part(100, 1, "keep")));  // another id, untouched
  const std::vector<Datagram>& parts = GetParam().parts;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) ASSERT_FALSE(map.AddDatagramPart(parts[i]));
  EXPECT_THROW(map.AddDatagramPart(parts.back()), WireError);
  // After the refusal, the refused id no longer exists in the map, so taking it throws instead of
  // returning its earlier parts.
  EXPECT_THROW(map.TakeAssembledDatagram(parts.back().id), WireError);
  EXPECT_TRUE(map.AddDatagramPart(Part(100, 0, "!")));
  EXPECT_EQ(map.TakeAssembledDatagram(100).data, "keep!");
}

// These are the figures against SmallLimits. The first row reaches 6+5=11 bytes, past 10. A single
// 11-byte part is refused even when whole. A fourth part passes the cap of 3. Announcing 3 more
// parts means 4 in all, so it is refused at the first part. Ids 100, 1 and 2 fill the 3 pending
// slots, so id 3 is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, ReassemblyCaps,
    ::testing::Values(CapRow{"BytesPerDatagram", {Part(1, 2, "123456"), Part(1, 1, "12345")}},
                      CapRow{"SinglePartBytes", {Part(1, 0, "12345678901")}},
                      CapRow{"PartsPerDatagram", {Part(1, 2, "a"), Part(1, 2, "b"), Part(1, 2, "c"), Part(1, 2, "d")}},
                      CapRow{"DeclaredPartCount", {Part(1, 3, "a")}},
                      CapRow{"PendingIds", {Part(1, 1, "a"), Part(2, 1, "b"), Part(3, 1, "c")}},
                      CapRow{"PendingBytesOfAllIds", {Part(1, 1, "12345"), Part(2, 1, "1234")}}),
    [](const ::testing::TestParamInfo<CapRow>& info) { return std::string(info.param.name); });

// The cap on pending ids stops only ids that would wait. Id 4 announces another part and is
// refused, while id 5 arrives whole and passes. Id 4 was never added, so the count stays at 3.
TEST(Reassembly, SinglePartDatagramsPassWhileThePendingIdsAreFull) {
  PartialDatagramMap map(SmallLimits());
  for (UINT32 id = 1; id <= 3; ++id) ASSERT_FALSE(map.AddDatagramPart(Part(id, 1, "p")));
  EXPECT_THROW(map.AddDatagramPart(Part(4, 1, "waits")), WireError);
  EXPECT_TRUE(map.AddDatagramPart(Part(5, 0, "whole")));
  EXPECT_EQ(map.TakeAssembledDatagram(5).data, "whole");
  EXPECT_EQ(map.PendingIds(), 3u);
}

// Five plus five bytes equals maxBytesPerDatagram, and the caps are inclusive. The completed
// datagram stays charged (10) until it is taken, then the charge falls to 0.
TEST(Reassembly, BytesExactlyAtTheCapAreAccepted) {
  PartialDatagramMap map(SmallLimits());
  EXPECT_FALSE(map.AddDatagramPart(Part(1, 1, "12345")));
  EXPECT_TRUE(map.AddDatagramPart(Part(1, 0, "67890")));
  EXPECT_EQ(map.PendingBytes(), 10u);
  EXPECT_EQ(map.TakeAssembledDatagram(1).data, "1234567890");
  EXPECT_EQ(map.PendingBytes(), 0u);
}

// Ids that are never finished, sent as parts without data: every part costs
// its overhead, so the cap on pending memory still ends them.
TEST(Reassembly, EmptyPartsOfUnfinishedIdsMeetThePendingCap) {
  // Only the pending cap is lowered; partOverheadBytes keeps its default, so each empty part still
  // costs something.
  AssemblyLimits limits;
  limits.maxPendingBytes = 1u << 20;
  PartialDatagramMap map(limits);
  std::size_t refused = 0;
  // One part for each of 64 ids in turn, as many rounds as an id may have.
  for (std::size_t round = 0; round < 65535 && refused == 0; ++round) {
    // Each id announces 65534 more parts, so none ever completes and the charge only grows.
    for (UINT32 id = 1; id <= 64; ++id) {
      try {
        map.AddDatagramPart(Part(id, 65534, ""));
      } catch (const WireError&) {
        ++refused;
      }
      // The charge stays within the cap even on the part that is refused.
      ASSERT_LE(map.PendingBytes(), limits.maxPendingBytes);
    }
  }
  // The outer loop ends after the first round with a refusal, so reaching this line with none
  // means 65535 rounds all passed.
  EXPECT_GT(refused, 0u);
}

// Room reserved for the parts an id announces is charged too, and given up
// when the cap would not allow it: what is charged is what is held.
TEST(Reassembly, RoomForAnnouncedPartsIsCharged) {
  // The cap is 8 MiB. Each id sends 3992 bytes and announces 60000 more parts.
  AssemblyLimits limits;
  limits.maxPendingBytes = 8u << 20;
  PartialDatagramMap map(limits);
  const std::string data(3992, 'x');
  for (UINT32 id = 1; id <= 4; ++id) {
    EXPECT_FALSE(map.AddDatagramPart(Part(id, 60000, data)));
    EXPECT_LE(map.PendingBytes(), limits.maxPendingBytes);
  }
  // The first id took its 4 MiB of room; with the cap near, the others hold
  // what came.
  EXPECT_GE(map.PendingBytes(), 4u << 20);
  // Id 4's second part closes it: 2 × 3992 = 7984 bytes joined, and the buffer's capacity stays
  // within 4 MiB, however many parts were announced.
  EXPECT_TRUE(map.AddDatagramPart(Part(4, 0, data)));
  const Datagram joined = map.TakeAssembledDatagram(4);
  EXPECT_EQ(joined.data.size(), 2 * data.size());
  EXPECT_LE(joined.data.capacity(), 4u << 20);
}

// The time arguments let the test drive the clock instead of waiting.
TEST(Reassembly, IdsWithoutProgressAreDroppedAfterAWhile) {
  AssemblyLimits limits;
  limits.staleAfter = std::chrono::seconds(30);
  PartialDatagramMap map(limits);
  // An arbitrary fixed point one hour past the clock's epoch.
  const Clock::time_point t0 = Clock::time_point() + std::chrono::hours(1);
  EXPECT_FALSE(map.AddDatagramPart(Part(1, 1, "old"), t0));
  EXPECT_FALSE(map.AddDatagramPart(Part(2, 2, "busy"), t0));
  EXPECT_FALSE(map.AddDatagramPart(Part(2, 1, "busy"), t0 + std::chrono::seconds(20)));
  // Id 1 has waited 30 s; id 2 made progress 10 s ago.
  EXPECT_EQ(map.DropStale(t0 + std::chrono::seconds(30)), 1u);
  EXPECT_EQ(map.PendingIds(), 1u);
  // A late last part of id 1 now starts a new datagram of its own.
  EXPECT_TRUE(map.AddDatagramPart(Part(1, 0, "late"), t0 + std::chrono::seconds(31)));
  // The earlier "old" was discarded with the drop, so only "late" comes out.
  EXPECT_EQ(map.TakeAssembledDatagram(1).data, "late");
}

// ---- Inflation -----------------------------------------------------------------

std::string Deflate(const std::string& plain) {
  // compressBound gives room for the worst case; compress2 lowers size to the bytes it wrote, and
  // resize trims to that.
  uLongf size = compressBound(plain.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(plain.data()),
                      plain.size(), Z_BEST_SPEED),
            Z_OK);
  out.resize(size);
  return out;
}

// Byte i is (i*7919)%251; for example, i=1 gives 138. This yields data that is not one repeated
// byte, unlike the Zeros row.
std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7919) % 251);
  return s;
}

struct InflateRow {
  const char* name;
  std::string plain;
};

class InflateTable : public ::testing::TestWithParam<InflateRow> {};

// Inflation replaces the data with the original bytes and resets compression to kNone.
TEST_P(InflateTable, CompressedDataIsInflatedAndMarkedPlain) {
  Datagram d = Part(1, 0, Deflate(GetParam().plain));
  d.compression = Compression::kZlib;
  InflateDatagramData(d);
  EXPECT_EQ(d.data, GetParam().plain);
  EXPECT_EQ(d.compression, Compression::kNone);
}

INSTANTIATE_TEST_SUITE_P(Table, InflateTable,
                         ::testing::Values(InflateRow{"Empty", ""}, InflateRow{"Short", "hello"},
                                           InflateRow{"ManyBuffers", Pattern(100000)},
                                           InflateRow{"Zeros", std::string(1 << 20, '\0')}),
                         [](const ::testing::TestParamInfo<InflateRow>& info) { return std::string(info.param.name); });

// Only kZlib triggers inflation. kNone and the out-of-range values 2 and -1 leave every field as
// it was, compared through Datagram's ==.
TEST(Inflate, OtherCompressionValuesLeaveTheDatagramUnchanged) {
  for (Compression c : {Compression::kNone, static_cast<Compression>(2), static_cast<Compression>(-1)}) {
    Datagram d = Part(1, 0, "\x78\x9c not inflated");
    d.compression = c;
    const Datagram before = d;
    InflateDatagramData(d);
    EXPECT_EQ(d, before);
  }
}

struct CorruptRow {
  const char* name;
  std::string data;
};

class CorruptStreams : public ::testing::TestWithParam<CorruptRow> {};

// Every row is marked kZlib and must throw WireError instead of yielding partial data.
TEST_P(CorruptStreams, AreAnError) {
  Datagram d = Part(1, 0, GetParam().data);
  d.compression = Compression::kZlib;
  EXPECT_THROW(InflateDatagramData(d), WireError);
}

// XOR with 0x55 changes the byte at `at`, whatever it was.
std::string Flipped(std::string s, std::size_t at) {
  s[at] = static_cast<char>(s[at] ^ 0x55);
  return s;
}

// The rows are: empty input; text that is not zlib; the stream without its 2-byte zlib header; the
// first 100 bytes only; the final byte changed, which lies in the stream's trailing checksum; and
// bytes after a complete stream.
INSTANTIATE_TEST_SUITE_P(
    Table, CorruptStreams,
    ::testing::Values(CorruptRow{"Empty", ""}, CorruptRow{"NotZlib", "plain text, not compressed"},
                      CorruptRow{"RawDeflateWithoutHeader", Deflate("hello").substr(2)},
                      CorruptRow{"Truncated", Deflate(Pattern(5000)).substr(0, 100)},
                      CorruptRow{"ChecksumDamaged", Flipped(Deflate("hello world"), Deflate("hello world").size() - 1)},
                      CorruptRow{"BytesAfterTheEnd", Deflate("hello") + "junk"}),
    [](const ::testing::TestParamInfo<CorruptRow>& info) { return std::string(info.param.name); });

// The second argument caps the inflated size. 8 MiB of zeros against a 1 MiB cap throws, and
// compression is still kZlib afterwards.
TEST(Inflate, BombStopsAtTheCap) {
  Datagram d = Part(1, 0, Deflate(std::string(8 << 20, '\0')));  // 8 MiB from a few KiB
  d.compression = Compression::kZlib;
  EXPECT_THROW(InflateDatagramData(d, 1 << 20), WireError);
  EXPECT_EQ(d.compression, Compression::kZlib);  // unchanged on failure
}

// Exactly 10000 inflated bytes against a cap of 10000 passes, so the cap is inclusive.
TEST(Inflate, OutputExactlyAtTheCapIsAccepted) {
  Datagram d = Part(1, 0, Deflate(Pattern(10000)));
  d.compression = Compression::kZlib;
  InflateDatagramData(d, 10000);
  EXPECT_EQ(d.data.size(), 10000u);
}

}  // namespace
