// Archives from the remote host are not trusted: anything but the exact form
// is refused with an exception, never read past, padded or allocated blindly.
#include <gtest/gtest.h>

#include <string>

#include <utf8.h>

#include "archive_header.h"
#include "datagram.h"
#include "record_archive.h"
#include "text_archive.h"
#include "wide_text.h"

namespace {

// Class id 0, tracking 1 and version 0; a newline and object id 0; then contentType 3, compression
// 0, id 7, partsRemaining 0, operationType 5, and data of length 3.
const std::string kGoodDatagram = kTextArchiveHead + " 0 1 0\n0 3 0 7 0 5 3 abc";

TEST(HostileDatagram, TheGoodOneReads) {
  const Datagram d = DeserializeDatagram(kGoodDatagram);
  EXPECT_EQ(d.contentType, ContentType::kFileSystemOperation);
  EXPECT_EQ(d.id, 7u);
  EXPECT_EQ(d.operationType, OperationType::kReadFile);
  EXPECT_EQ(d.data, "abc");
}

struct HostileRow {
  const char* name;
  std::string bytes;
};

class HostileDatagram : public ::testing::TestWithParam<HostileRow> {};

TEST_P(HostileDatagram, IsRefused) {
  EXPECT_THROW(DeserializeDatagram(GetParam().bytes), ArchiveException);
}

// Each row changes one thing in kGoodDatagram. The reader needs library version 9, no bytes after
// the data (not even the newline the library adds), lengths that fit the input, values in range
// for each field, plain decimal with single spaces, the newline before object id 0, class id 0,
// version 0, and a tracking flag of 0 or 1.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileDatagram,
    ::testing::Values(
        HostileRow{"Empty", ""},
        HostileRow{"HeaderOnly", kTextArchiveHead},
        HostileRow{"NewerLibraryVersion", "22 serialization::archive 18 0 1 0\n0 3 0 7 0 5 3 abc"},
        HostileRow{"OtherSignature", "22 serialization::archivX 9 0 1 0\n0 3 0 7 0 5 3 abc"},
        HostileRow{"TrailingNewline", kGoodDatagram + "\n"},
        HostileRow{"TrailingToken", kGoodDatagram + " 1"},
        HostileRow{"StringLongerThanInput", kTextArchiveHead + " 0 1 0\n0 3 0 7 0 5 4 abc"},
        HostileRow{"StringLengthHuge", kTextArchiveHead + " 0 1 0\n0 3 0 7 0 5 18446744073709551615 abc"},
        HostileRow{"StringLengthOverflows", kTextArchiveHead + " 0 1 0\n0 3 0 7 0 5 99999999999999999999999 abc"},
        HostileRow{"StringWithoutSeparator", kTextArchiveHead + " 0 1 0\n0 3 0 7 0 5 3"},
        HostileRow{"IdAbove32Bits", kTextArchiveHead + " 0 1 0\n0 3 0 4294967296 0 5 3 abc"},
        HostileRow{"NegativeId", kTextArchiveHead + " 0 1 0\n0 3 0 -7 0 5 3 abc"},
        HostileRow{"ContentTypeBelow32Bits", kTextArchiveHead + " 0 1 0\n0 -2147483649 0 7 0 5 3 abc"},
        HostileRow{"LeadingZero", kTextArchiveHead + " 0 1 0\n0 3 0 07 0 5 3 abc"},
        HostileRow{"MinusZero", kTextArchiveHead + " 0 1 0\n0 3 -0 7 0 5 3 abc"},
        HostileRow{"PlusSign", kTextArchiveHead + " 0 1 0\n0 +3 0 7 0 5 3 abc"},
        HostileRow{"TwoSpaces", kTextArchiveHead + " 0 1 0\n0 3  0 7 0 5 3 abc"},
        HostileRow{"TabSeparator", kTextArchiveHead + " 0 1 0\n0 3\t0 7 0 5 3 abc"},
        HostileRow{"ObjectIdAfterSpace", kTextArchiveHead + " 0 1 0 0 3 0 7 0 5 3 abc"},
        HostileRow{"ObjectIdOutOfSequence", kTextArchiveHead + " 0 1 0\n1 3 0 7 0 5 3 abc"},
        HostileRow{"ClassIdOne", kTextArchiveHead + " 1 1 0\n0 3 0 7 0 5 3 abc"},
        HostileRow{"MissingDatagram", kTextArchiveHead + " -1"},
        HostileRow{"ClassVersionOne", kTextArchiveHead + " 0 1 1\n0 3 0 7 0 5 3 abc"},
        HostileRow{"TrackingFlagTwo", kTextArchiveHead + " 0 2 0\n0 3 0 7 0 5 3 abc"},
        HostileRow{"LetterInNumber", kTextArchiveHead + " 0 1 0\n0 3 0 7x 0 5 3 abc"},
        HostileRow{"Truncated", kTextArchiveHead + " 0 1 0\n0 3 0 7"}),
    [](const ::testing::TestParamInfo<HostileRow>& info) { return std::string(info.param.name); });

// With tracking 0, the fields follow the version directly, with no newline and no object id.
TEST(HostileDatagram, UntrackedDatagramIsReadWithoutObjectId) {
  // The reader takes the tracking flag from the archive.
  const Datagram d = DeserializeDatagram(kTextArchiveHead + " 0 0 0 3 0 7 0 5 3 abc");
  EXPECT_EQ(d.data, "abc");
}

struct HostileRecordRow {
  const char* name;
  int operationType;
  std::string bytes;
};

class HostileRecord : public ::testing::TestWithParam<HostileRecordRow> {};

TEST_P(HostileRecord, IsRefused) {
  EXPECT_THROW(ReadOperation(GetParam().operationType, GetParam().bytes), ArchiveException);
}

// A pointer, then a base part with object id 1, the 2-byte drive root, the untracked file info's
// tracking and version, the context, the process id and six flags. Each row appends the fields
// that follow the base.
const std::string kOp = kTextArchiveHead + " 0 1 0\n0 1 0\n1 2 C: 0 0 0 0 0 0 0 0 0 0";

// A flag slot takes 8 bits, so 256 is refused. A base object id of 0 repeats the pointer's.
// 2147483648 is one past the signed 32-bit maximum. A nested time with version 1 is refused as
// ClassVersionOne is for the datagram.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileRecord,
    ::testing::Values(
        HostileRecordRow{"FlagAbove8Bits", 2, kTextArchiveHead + " 0 1 0\n0 1 0\n1 2 C: 0 0 0 0 256 0 0 0 0 0 2 \\a"},
        HostileRecordRow{"BaseObjectIdReused", 2, kTextArchiveHead + " 0 1 0\n0 1 0\n0 2 C: 0 0 0 0 0 0 0 0 0 0 2 \\a"},
        HostileRecordRow{"NameLongerThanInput", 2, kOp + " 200 \\a"},
        HostileRecordRow{"OffsetAbove32Bits", 5, kOp + " 2 \\a 10 2147483648"},
        HostileRecordRow{"BufferLongerThanInput", 8, kOp + " 2 \\a 5 0 5 abc"},
        HostileRecordRow{"MissingField", 5, kOp + " 2 \\a 10"},
        HostileRecordRow{"ExtraField", 9, kOp + " 2 \\a 1"},
        HostileRecordRow{"DescriptorLongerThanInput", 23, kOp + " 2 \\a 4 100 100 x"},
        HostileRecordRow{"TimeVersionOne", 16, kOp + " 2 \\a 0 1 1 2 3 4 5 6"}),
    [](const ::testing::TestParamInfo<HostileRecordRow>& info) { return std::string(info.param.name); });

// Here the error comes from the text conversion as utf8::invalid_utf8, not as ArchiveException.
TEST(HostileRecord, NameThatIsNotUtf8RaisesInvalidUtf8) {
  try {
    ReadOperation(9, kOp + " 2 \\\xff");
    FAIL() << "no exception";
  } catch (const utf8::invalid_utf8& e) {
    EXPECT_STREQ(e.what(), "Invalid UTF-8");
  }
}

struct HostileResultRow {
  const char* name;
  int operationType;
  std::string bytes;
};

class HostileResult : public ::testing::TestWithParam<HostileResultRow> {};

TEST_P(HostileResult, IsRefused) {
  EXPECT_THROW(ReadResult(GetParam().operationType, GetParam().bytes), ArchiveException);
}

// The result's pointer preamble, its base part with object id 1, a status of 0, and the untracked
// file info.
const std::string kResult = kTextArchiveHead + " 0 1 0\n0 1 0\n1 0 0 0 0 0 0 0 0 0 0 0";

// A name array must count exactly 260, so 259 is refused. 65536 does not fit a 16-bit code. The
// read data declares 10 bytes where 3 follow.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileResult,
    ::testing::Values(
        // A count of entries far beyond what the bytes can hold ends at the
        // bytes present instead of allocating for the count.
        HostileResultRow{"FindCountBeyondInput", 2, kResult + " 0 0 4000000000 0 0 0 16"},
        HostileResultRow{"FindItemVersionOne", 2, kResult + " 0 0 0 1"},
        HostileResultRow{"NameArrayShort", 2, kResult + " 0 0 1 0 0 0 16 0 0 0 0 0 0 0 0 0 0 0 0 259"},
        HostileResultRow{"CharacterAbove16Bits", 2, kResult + " 0 0 1 0 0 0 16 0 0 0 0 0 0 0 0 0 0 0 0 260 65536"},
        HostileResultRow{"ReadDataLongerThanInput", 5, kResult + " 10 10 abc"}),
    [](const ::testing::TestParamInfo<HostileResultRow>& info) { return std::string(info.param.name); });

// ---- UTF-16 <-> UTF-8 -------------------------------------------------------

struct TextRow {
  const char* name;
  WideString wide;
  std::string utf8;
};

class WideTextConversion : public ::testing::TestWithParam<TextRow> {};

// Each row must convert both ways, so the conversions are exact inverses on valid text.
TEST_P(WideTextConversion, BothWays) {
  EXPECT_EQ(WideToUtf8(GetParam().wide), GetParam().utf8);
  EXPECT_EQ(Utf8ToWide(GetParam().utf8), GetParam().wide);
}

// A character outside 16 bits takes a surrogate pair in UTF-16 and 4 bytes in UTF-8. A zero inside
// the text is kept, since lengths come from the strings.
INSTANTIATE_TEST_SUITE_P(
    Table, WideTextConversion,
    ::testing::Values(TextRow{"Empty", u"", ""}, TextRow{"Ascii", u"C:\\dir\\a b.txt", "C:\\dir\\a b.txt"},
                      TextRow{"Latin", u"Gr\u00f6\u00dfe", "Gr\xc3\xb6\xc3\x9f" "e"},
                      TextRow{"Cjk", u"\u6587\u4ef6", "\xe6\x96\x87\xe4\xbb\xb6"},
                      TextRow{"SurrogatePair", u"\U0001F600", "\xf0\x9f\x98\x80"},
                      TextRow{"EmbeddedZero", WideString(u"a\0b", 3), std::string("a\0b", 3)}),
    [](const ::testing::TestParamInfo<TextRow>& info) { return std::string(info.param.name); });

struct BadUtf8Row {
  const char* name;
  std::string bytes;
};

class BadUtf8 : public ::testing::TestWithParam<BadUtf8Row> {};

TEST_P(BadUtf8, RaisesInvalidUtf8) {
  try {
    Utf8ToWide(GetParam().bytes);
    FAIL() << "no exception";
  } catch (const utf8::invalid_utf8& e) {
    EXPECT_STREQ(e.what(), "Invalid UTF-8");
  }
}

// The rows are: a continuation byte with no lead; a 3-byte sequence cut after 2; a surrogate
// encoded directly in UTF-8; and a 2-byte encoding of an ASCII character.
INSTANTIATE_TEST_SUITE_P(Table, BadUtf8,
                         ::testing::Values(BadUtf8Row{"StrayContinuation", "a\x80"},
                                           BadUtf8Row{"TruncatedSequence", "a\xe6\x96"},
                                           BadUtf8Row{"EncodedSurrogate", "\xed\xa0\x80"},
                                           BadUtf8Row{"Overlong", "\xc0\xaf"}),
                         [](const ::testing::TestParamInfo<BadUtf8Row>& info) { return std::string(info.param.name); });

// The three inputs are a high surrogate at the end, a low surrogate with no high one before it,
// and a high surrogate followed by a plain letter. ADD_FAILURE lets the loop go on, where FAIL
// would leave the test at the first input.
TEST(WideText, LoneSurrogateRaisesInvalidUtf16) {
  for (const WideString& bad : {WideString(1, u'\xd800'), WideString(u"a") + WideString(1, u'\xdc00'),
                                WideString(1, u'\xd800') + u"a"}) {
    try {
      WideToUtf8(bad);
      ADD_FAILURE() << "no exception";
    } catch (const utf8::invalid_utf16& e) {
      EXPECT_STREQ(e.what(), "Invalid UTF-16");
    }
  }
}

}  // namespace
