// Every operation and result record: its fields in their wire order, and a
// round trip that keeps every field (a field lost on reading would come back
// as its default and change the text written again).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive_header.h"
#include "datagram.h"
#include "record_archive.h"
#include "text_archive.h"

namespace {


// Each base field gets its own nonzero value, so the expected prefix shows where each one lands
// and a field dropped on reading would come back as zero and change the rewritten text.
void FillBase(OperationBase& op) {
  op.driveRoot = TEXT("C:");
  // As unsigned text this is 2^64 − 2147483643 = 18446744071562067973, the number kOperationPrefix
  // expects after the two zeros.
  op.fileInfo.Context = 0xFFFFFFFF80000005u;  // a handle widened with its sign
  op.fileInfo.ProcessId = 77;
  op.fileInfo.IsDirectory = 1;
  op.fileInfo.DeleteOnClose = 2;
  op.fileInfo.PagingIo = 3;
  op.fileInfo.SynchronousIo = 4;
  op.fileInfo.Nocache = 5;
  op.fileInfo.WriteToEndOfFile = 255;
}
// Pointer and base class information, then the base's fields.
const std::string kOperationPrefix = kTextArchiveHead + " 0 1 0\n0 1 0\n1 2 C: 0 0 18446744071562067973 77 1 2 3 4 5 255";

// Rows hold a factory rather than an object because ::testing::Values copies each OperationRow,
// and a unique_ptr member could not be copied; each call builds a fresh, fully filled operation.
template <class T>
std::function<std::unique_ptr<OperationBase>()> Make(std::function<void(T&)> fill) {
  // fill is captured by value because the returned factory outlives this call.
  return [fill] {
    auto op = std::make_unique<T>();
    // The base is filled first, so a row's fill could override it; none of the rows here touch
    // base fields.
    FillBase(*op);
    fill(*op);
    return std::unique_ptr<OperationBase>(std::move(op));
  };
}

// The expected texts list the low half before the high half, so Time(4294967295u, 6) appears as
// "4294967295 6".
FILETIME Time(DWORD low, DWORD high) {
  FILETIME t;
  t.dwLowDateTime = low;
  t.dwHighDateTime = high;
  return t;
}

// fieldsAfterBase is appended to kOperationPrefix to give the whole archive, and type is both
// checked against GetType and passed to ReadOperation to choose the class.
struct OperationRow {
  const char* name;
  int type;
  std::function<std::unique_ptr<OperationBase>()> make;
  std::string fieldsAfterBase;
};

class OperationRecords : public ::testing::TestWithParam<OperationRow> {};

TEST_P(OperationRecords, WritesFieldsInWireOrderAndReadsThemBack) {
  const OperationRow& row = GetParam();
  const std::unique_ptr<OperationBase> op = row.make();
  // Guards the table itself: a row that pairs a class with the wrong number fails here before any
  // text is compared.
  ASSERT_EQ(op->GetType(), row.type);

  const std::string text = WriteOperation(*op);
  EXPECT_EQ(text, kOperationPrefix + row.fieldsAfterBase);

  // The reader gets the type number from outside the text, so it is ReadOperation that chooses
  // which class to build.
  const std::unique_ptr<OperationBase> back = ReadOperation(row.type, text);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetType(), row.type);
  // The reader leaves DokanContext at zero and DokanOptions null; the test requires that they come
  // back so.
  EXPECT_EQ(back->fileInfo.DokanContext, 0u);
  EXPECT_EQ(back->fileInfo.DokanOptions, nullptr);
  // Comparing rewritten text instead of individual fields covers every field of every class with
  // one check.
  EXPECT_EQ(WriteOperation(*back), text);
}

// The length is given explicitly because the literal holds a zero byte, where the char*
// constructor would stop, leaving one character.
const std::string kBytes("x \n\0y", 5);  // spaces, newlines and zero bytes survive

INSTANTIATE_TEST_SUITE_P(
    AllTypes, OperationRecords,
    ::testing::Values(
        OperationRow{"CreateFile", 1, Make<CreateFileOperation>([](CreateFileOperation& o) {
                       // GENERIC_READ | GENERIC_WRITE is 0x80000000 | 0x40000000 = 3221225472;
                       // CREATE_ALWAYS is 2 and FILE_FLAG_BACKUP_SEMANTICS is 0x02000000 =
                       // 33554432.
                       o.desiredAccess = GENERIC_READ | GENERIC_WRITE;
                       o.shareMode = 7;
                       o.creationDisposition = CREATE_ALWAYS;
                       o.flagsAndAttributes = FILE_FLAG_BACKUP_SEMANTICS;
                       // Strings are written as a length and then the raw characters: "\dir\f.txt"
                       // has 10 characters, giving " 10 \dir\f.txt".
                       o.fileName = TEXT("\\dir\\f.txt");
                     }),
                     " 3221225472 7 2 33554432 10 \\dir\\f.txt"},
        OperationRow{"FindFiles", 2, Make<FindFilesOperation>([](FindFilesOperation& o) { o.fileName = TEXT("\\d"); }),
                     " 2 \\d"},
        OperationRow{"Cleanup", 3, Make<CleanupOperation>([](CleanupOperation& o) { o.fileName = TEXT("\\c"); }),
                     " 2 \\c"},
        OperationRow{"Close", 4, Make<CloseOperation>([](CloseOperation& o) { o.fileName = TEXT("\\c"); }), " 2 \\c"},
        OperationRow{"ReadFile", 5, Make<ReadFileOperation>([](ReadFileOperation& o) {
                       o.fileName = TEXT("\\r");
                       o.bufferLength = 4096;
                       // Written as −2147483647 − 1 because 2147483648 does not fit an int; the
                       // expected text shows the signed 32-bit minimum kept as is.
                       o.offset = -2147483647 - 1;
                     }),
                     " 2 \\r 4096 -2147483648"},
        OperationRow{"GetFileInfo", 6,
                     Make<GetFileInfoOperation>([](GetFileInfoOperation& o) { o.fileName = TEXT("\\i"); }), " 2 \\i"},
        OperationRow{"GetVolumeInfo", 7, Make<GetVolumeInfoOperation>([](GetVolumeInfoOperation& o) {
                       // This class has no fileName, so its two sizes follow the base fields
                       // directly.
                       o.volumeNameSize = 261;
                       o.fileSystemNameSize = 33;
                     }),
                     " 261 33"},
        OperationRow{"WriteFile", 8, Make<WriteFileOperation>([](WriteFileOperation& o) {
                       o.fileName = TEXT("\\w");
                       o.numberOfBytesToWrite = 5;
                       o.offset = 2147483647;
                       // numberOfBytesToWrite and the buffer's own length both appear as 5; the
                       // five bytes follow a single space with nothing after them.
                       o.buffer = kBytes;
                     }),
                     " 2 \\w 5 2147483647 5 " + kBytes},
        OperationRow{"DeleteFile", 9, Make<DeleteFileOperation>([](DeleteFileOperation& o) { o.fileName = TEXT("\\x"); }),
                     " 2 \\x"},
        OperationRow{"MoveFile", 10, Make<MoveFileOperation>([](MoveFileOperation& o) {
                       o.fileName = TEXT("\\a");
                       // The wide é is written as its two UTF-8 bytes C3 A9, so the length 4
                       // counts bytes: backslash, b and two more.
                       o.newFileName = TEXT("\\b\u00e9");
                       // A negative value comes back as −3, showing that this field is written
                       // signed.
                       o.replaceIfExisting = -3;
                     }),
                     " 2 \\a 4 \\b\xc3\xa9 -3"},
        OperationRow{"LockFile", 11, Make<LockFileOperation>([](LockFileOperation& o) {
                       o.fileName = TEXT("\\l");
                       o.byteOffset = 5;
                       // The 64-bit minimum, built the same way as the 32-bit one above.
                       o.length = -9223372036854775807LL - 1;
                     }),
                     " 2 \\l 5 -9223372036854775808"},
        OperationRow{"UnlockFile", 12, Make<UnlockFileOperation>([](UnlockFileOperation& o) {
                       o.fileName = TEXT("\\l");
                       o.byteOffset = 9223372036854775807LL;
                       o.length = 10;
                     }),
                     " 2 \\l 9223372036854775807 10"},
        OperationRow{"OpenDirectory", 13,
                     Make<OpenDirectoryOperation>([](OpenDirectoryOperation& o) { o.fileName = TEXT("\\o"); }), " 2 \\o"},
        OperationRow{"DeleteDirectory", 14,
                     Make<DeleteDirectoryOperation>([](DeleteDirectoryOperation& o) { o.fileName = TEXT("\\o"); }),
                     " 2 \\o"},
        OperationRow{"SetFileAttributes", 15, Make<SetFileAttributesOperation>([](SetFileAttributesOperation& o) {
                       o.fileName = TEXT("\\s");
                       // FILE_ATTRIBUTE_HIDDEN (2) | FILE_ATTRIBUTE_READONLY (1) = 3.
                       o.fileAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;
                     }),
                     " 2 \\s 3"},
        OperationRow{"SetFileTime", 16, Make<SetFileTimeOperation>([](SetFileTimeOperation& o) {
                       o.fileName = TEXT("\\t");
                       // Two zeros come before the first FILETIME only; the later two are written
                       // without them.
                       o.creationTime = Time(1, 2);
                       o.lastAccessTime = Time(3, 4);
                       o.lastWriteTime = Time(4294967295u, 6);
                     }),
                     " 2 \\t 0 0 1 2 3 4 4294967295 6"},
        OperationRow{"FlushFileBuffers", 17,
                     Make<FlushFileBuffersOperation>([](FlushFileBuffersOperation& o) { o.fileName = TEXT("\\f"); }),
                     " 2 \\f"},
        OperationRow{"GetDiskFreeSpace", 18, Make<GetDiskFreeSpaceOperation>([](GetDiskFreeSpaceOperation&) {}), ""},
        OperationRow{"CreateDirectory", 19,
                     Make<CreateDirectoryOperation>([](CreateDirectoryOperation& o) { o.fileName = TEXT("\\n"); }),
                     " 2 \\n"},
        OperationRow{"SetEndOfFile", 20, Make<SetEndOfFileOperation>([](SetEndOfFileOperation& o) {
                       o.fileName = TEXT("\\e");
                       // 123456789012 needs more than 32 bits, so a narrower field would change
                       // it.
                       o.byteOffset = 123456789012LL;
                     }),
                     " 2 \\e 123456789012"},
        OperationRow{"SetAllocationSize", 21, Make<SetAllocationSizeOperation>([](SetAllocationSizeOperation& o) {
                       o.fileName = TEXT("\\e");
                       o.allocationSize = -1;
                     }),
                     " 2 \\e -1"},
        OperationRow{"GetFileSecurity", 22, Make<GetFileSecurityOperation>([](GetFileSecurityOperation& o) {
                       o.fileName = TEXT("\\g");
                       o.bufferLength = 100;
                       // The two numbers after the name keep the order bufferLength, then
                       // securityInformation.
                       o.securityInformation = 15;
                     }),
                     " 2 \\g 100 15"},
        OperationRow{"SetFileSecurity", 23, Make<SetFileSecurityOperation>([](SetFileSecurityOperation& o) {
                       o.fileName = TEXT("\\g");
                       o.securityInformation = 4;
                       o.length = 5;
                       // As with WriteFile, length and the descriptor's own length are separate
                       // tokens, both 5 here.
                       o.securityDescriptor = kBytes;
                     }),
                     " 2 \\g 4 5 5 " + kBytes}),
    [](const ::testing::TestParamInfo<OperationRow>& info) { return std::string(info.param.name); });

TEST(OperationRecords, EveryTypeNumberOneToTwentyThreeHasAClass) {
  for (int type = 1; type <= 23; ++type) {
    int seen = 0;
    // The visitor receives a tag whose type is the class for that number; a default-constructed
    // instance must report the same number back.
    EXPECT_TRUE(VisitOperationClass(type, [&](auto tag) { seen = typename decltype(tag)::type().GetType(); }));
    EXPECT_EQ(seen, type);
  }
  // Numbers outside 1 to 23 are reported as having no class rather than mapped to one.
  EXPECT_FALSE(VisitOperationClass(0, [](auto) {}));
  EXPECT_FALSE(VisitOperationClass(24, [](auto) {}));
  // Even though " -1" reads as no record for a known type, an unknown type throws WireError
  // instead of returning null.
  EXPECT_THROW(ReadOperation(24, kTextArchiveHead + " -1"), WireError);
}

TEST(OperationRecords, MissingRecordReadsAsNone) {
  // " -1" in place of a record makes ReadOperation return null rather than throw.
  EXPECT_EQ(ReadOperation(3, kTextArchiveHead + " -1"), nullptr);
}

// ---- Results ----------------------------------------------------------------

void FillResultBase(OperationResult& r) {
  // A negative status checks that this field is written signed.
  r.status = -145;
  r.fileInfo.Context = 9;
  r.fileInfo.ProcessId = 1;
  r.fileInfo.IsDirectory = 1;
}
// Status −145, two zeros, then Context 9, ProcessId 1 and IsDirectory 1, with the five flags
// FillResultBase leaves at zero.
const std::string kResultBase = " -145 0 0 9 1 1 0 0 0 0 0";

struct ResultRow {
  const char* name;
  // Passed to both WriteResult and ReadResult; it decides which result class is expected and
  // built.
  int operationType;
  std::function<std::unique_ptr<OperationResult>()> make;
  std::string expected;  // the whole archive
};

template <class T>
std::function<std::unique_ptr<OperationResult>()> MakeResult(std::function<void(T&)> fill) {
  return [fill] {
    auto r = std::make_unique<T>();
    FillResultBase(*r);
    fill(*r);
    return std::unique_ptr<OperationResult>(std::move(r));
  };
}

// Builds the expected tokens for an entry made by FindEntry; first adds the two zero pairs that
// come before the first find entry and its first FILETIME, which later entries omit.
std::string FindDataTokens(const WIN32_FIND_DATAW& d, bool first) {
  std::string s = first ? " 0 0" : "";
  s += " " + std::to_string(d.dwFileAttributes);
  s += first ? " 0 0" : "";
  // Hard-coded because FindEntry always sets the three times to 1 through 6, the sizes to 7 and 8
  // and the reserved words to 9 and 10.
  s += " 1 2 3 4 5 6 7 8 9 10";
  // Each fixed array is written as its element count, 260 here and 14 below, and then every code
  // unit as a number, trailing zeros included.
  s += " 260";
  for (WCHAR c : d.cFileName) s += " " + std::to_string(static_cast<unsigned>(c));
  s += " 14";
  for (WCHAR c : d.cAlternateFileName) s += " " + std::to_string(static_cast<unsigned>(c));
  return s;
}

WIN32_FIND_DATAW FindEntry(DWORD attributes, const char16_t* name) {
  // Zero-initialised, so every unused slot of the name arrays is written as 0.
  WIN32_FIND_DATAW d{};
  d.dwFileAttributes = attributes;
  d.ftCreationTime = Time(1, 2);
  d.ftLastAccessTime = Time(3, 4);
  d.ftLastWriteTime = Time(5, 6);
  d.nFileSizeHigh = 7;
  d.nFileSizeLow = 8;
  d.dwReserved0 = 9;
  d.dwReserved1 = 10;
  for (int i = 0; name[i] != 0; ++i) d.cFileName[i] = name[i];
  // Index 13 is the last of the 14 units, so the tail of the array is compared too.
  d.cAlternateFileName[13] = 0xD800;  // a code unit, not text: carried as is
  return d;
}

class ResultRecords : public ::testing::TestWithParam<ResultRow> {};

TEST_P(ResultRecords, WritesFieldsInWireOrderAndReadsThemBack) {
  const ResultRow& row = GetParam();
  const std::unique_ptr<OperationResult> result = row.make();
  const std::string text = WriteResult(row.operationType, result.get());
  EXPECT_EQ(text, row.expected);
  const std::unique_ptr<OperationResult> back = ReadResult(row.operationType, text);
  ASSERT_NE(back, nullptr);
  // Checks the dynamic class, so a derived result read back as its base would fail even when the
  // written text matched.
  EXPECT_EQ(typeid(*back), typeid(*result));
  EXPECT_EQ(WriteResult(row.operationType, back.get()), text);
}

// Shared by the derived result classes; the plain OperationResult row writes kTextArchiveHead + "
// 0 1 0\n0" instead, with one line fewer.
const std::string kResultPrefix = kTextArchiveHead + " 0 1 0\n0 1 0\n1";

INSTANTIATE_TEST_SUITE_P(
    AllClasses, ResultRecords,
    ::testing::Values(
        ResultRow{"OperationResult", 1, MakeResult<OperationResult>([](OperationResult&) {}),
                  kTextArchiveHead + " 0 1 0\n0" + kResultBase},
        ResultRow{"FindFilesOperationResult", 2,
                  MakeResult<FindFilesOperationResult>([](FindFilesOperationResult& r) {
                    // The 2 in " 0 0 2 0" is the entry count; the empty row below writes 0 there.
                    r.findData.push_back(FindEntry(FILE_ATTRIBUTE_DIRECTORY, u"."));
                    // Unlike the string fields, these names are written as code units: é is 233,
                    // not two UTF-8 bytes.
                    r.findData.push_back(FindEntry(FILE_ATTRIBUTE_NORMAL, u"\u00e9t\u00e9.txt"));
                  }),
                  kResultPrefix + kResultBase + " 0 0 2 0" +
                      FindDataTokens(FindEntry(FILE_ATTRIBUTE_DIRECTORY, u"."), true) +
                      FindDataTokens(FindEntry(FILE_ATTRIBUTE_NORMAL, u"\u00e9t\u00e9.txt"), false)},
        ResultRow{"FindFilesOperationResultEmpty", 2,
                  MakeResult<FindFilesOperationResult>([](FindFilesOperationResult&) {}),
                  kResultPrefix + kResultBase + " 0 0 0 0"},
        ResultRow{"ReadFileOperationResult", 5,
                  MakeResult<ReadFileOperationResult>([](ReadFileOperationResult& r) {
                    r.bytesRead = 5;
                    // bytesRead and the data length are separate tokens, both 5 here.
                    r.data = kBytes;
                  }),
                  kResultPrefix + kResultBase + " 5 5 " + kBytes},
        ResultRow{"GetFileInfoOperationResult", 6,
                  MakeResult<GetFileInfoOperationResult>([](GetFileInfoOperationResult& r) {
                    r.fileInformation.dwFileAttributes = 32;
                    r.fileInformation.ftCreationTime = Time(1, 2);
                    r.fileInformation.ftLastAccessTime = Time(3, 4);
                    r.fileInformation.ftLastWriteTime = Time(5, 6);
                    r.fileInformation.dwVolumeSerialNumber = 7;
                    r.fileInformation.nFileSizeHigh = 8;
                    r.fileInformation.nFileSizeLow = 9;
                    r.fileInformation.nNumberOfLinks = 10;
                    r.fileInformation.nFileIndexHigh = 11;
                    r.fileInformation.nFileIndexLow = 12;
                  }),
                  kResultPrefix + kResultBase + " 0 0 32 0 0 1 2 3 4 5 6 7 8 9 10 11 12"},
        ResultRow{"GetVolumeInfoOperationResult", 7,
                  MakeResult<GetVolumeInfoOperationResult>([](GetVolumeInfoOperationResult& r) {
                    // The space inside the name survives because the length, 10, says where it
                    // ends.
                    r.volumeName = TEXT("C: on HOST");
                    r.fileSystemName = TEXT("NTFS");
                    r.volumeSerialNumber = 4294967295u;
                    r.maximumComponentLength = 255;
                    r.fileSystemFlags = 3;
                  }),
                  kResultPrefix + kResultBase + " 10 C: on HOST 4 NTFS 4294967295 255 3"},
        ResultRow{"WriteFileOperationResult", 8,
                  MakeResult<WriteFileOperationResult>([](WriteFileOperationResult& r) { r.bytesWritten = 65536; }),
                  kResultPrefix + kResultBase + " 65536"},
        ResultRow{"GetDiskFreeSpaceOperationResult", 18,
                  MakeResult<GetDiskFreeSpaceOperationResult>([](GetDiskFreeSpaceOperationResult& r) {
                    r.freeBytesAvailable = 1;
                    r.totalNumberOfBytes = 9223372036854775807LL;
                    r.totalNumberOfFreeBytes = 3;
                  }),
                  kResultPrefix + kResultBase + " 1 9223372036854775807 3"},
        ResultRow{"GetFileSecurityOperationResult", 22,
                  MakeResult<GetFileSecurityOperationResult>([](GetFileSecurityOperationResult& r) {
                    r.securityInformation = 4;
                    r.length = 5;
                    // lengthNeeded may exceed length; each of the three numbers is carried as is.
                    r.lengthNeeded = 200;
                    r.securityDescriptor = kBytes;
                  }),
                  kResultPrefix + kResultBase + " 4 5 200 5 " + kBytes}),
    [](const ::testing::TestParamInfo<ResultRow>& info) { return std::string(info.param.name); });

TEST(ResultRecords, ResultOfTheWrongClassIsRefused) {
  FindFilesOperationResult find;
  EXPECT_THROW(WriteResult(1, &find), WireError);  // CreateFile is answered by the base class
  OperationResult base;
  // Type 5 is answered only by ReadFileOperationResult, so the plain base class is refused as
  // well.
  EXPECT_THROW(WriteResult(5, &base), WireError);
}

TEST(ResultRecords, NewResultIsAllZero) {
  GetFileSecurityOperationResult fresh;
  // Fifteen zeros: eleven for the base and four for securityInformation, length, lengthNeeded and
  // the descriptor's length, then the separating space before an empty byte string.
  EXPECT_EQ(WriteResult(22, &fresh), kResultPrefix + " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ");
}

}  // namespace
