// The archives written here match, byte for byte, what the serialization
// library itself writes for records of the same shape (with the wire's header
// written by hand and the library's closing newline left off). Mirrors of a
// few records exercise every convention: pointer, base part, tracked and
// untracked classes, object ids, byte strings, sequences and fixed arrays.
#include <gtest/gtest.h>

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/vector.hpp>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "datagram.h"
#include "record_archive.h"

namespace mirror {

// Fields are written in serialize's order, with operationType before data, not in declaration
// order; that order is what the archive must match.
struct Datagram {
  std::int32_t contentType = 0, compression = 0;
  std::uint32_t id = 0, partsRemaining = 0;
  std::string data;
  std::int32_t operationType = 0;
  template <class A>
  void serialize(A& a, unsigned) {
    a & contentType & compression & id & partsRemaining & operationType & data;
  }
};

struct FileTime {
  std::uint32_t low = 0, high = 0;
  template <class A>
  void serialize(A& a, unsigned) {
    a & low & high;
  }
};

// The six flags are written one by one, so no array count precedes them, unlike name and alternate
// in FindData.
struct FileInfo {
  std::uint64_t context = 0;
  std::uint32_t processId = 0;
  unsigned char flags[6] = {};
  template <class A>
  void serialize(A& a, unsigned) {
    a & context & processId;
    for (unsigned char& f : flags) a & f;
  }
};

// name and alternate are written as fixed arrays: a count (260 or 14), then every element,
// including those past a terminator.
struct FindData {
  std::uint32_t attributes = 0;
  FileTime created, accessed, written;
  std::uint32_t sizeHigh = 0, sizeLow = 0, reserved0 = 0, reserved1 = 0;
  std::uint16_t name[260] = {};
  std::uint16_t alternate[14] = {};
  template <class A>
  void serialize(A& a, unsigned) {
    a & attributes & created & accessed & written & sizeHigh & sizeLow & reserved0 & reserved1 & name & alternate;
  }
};

struct OperationBase {
  virtual ~OperationBase() = default;
  std::string driveRoot;  // UTF-8 on the wire
  FileInfo fileInfo;
  template <class A>
  void serialize(A& a, unsigned) {
    a & driveRoot & fileInfo;
  }
};

// The base part comes first, then the four numbers, then fileName.
struct CreateFile : OperationBase {
  std::uint32_t access = 0, share = 0, disposition = 0, flags = 0;
  std::string fileName;
  template <class A>
  void serialize(A& a, unsigned) {
    a & boost::serialization::base_object<OperationBase>(*this);
    a & access & share & disposition & flags & fileName;
  }
};

struct Result {
  virtual ~Result() = default;
  std::int32_t status = 0;
  FileInfo fileInfo;
  template <class A>
  void serialize(A& a, unsigned) {
    a & status & fileInfo;
  }
};

// The vector is written with its count and item version before the entries.
struct FindResult : Result {
  std::vector<FindData> findData;
  template <class A>
  void serialize(A& a, unsigned) {
    a & boost::serialization::base_object<Result>(*this);
    a & findData;
  }
};

// Pointers to the bases are written elsewhere in the real program.
}  // namespace mirror

// Always tracking the two bases makes the library write an object id for the base part of each
// derived record.
BOOST_CLASS_TRACKING(mirror::OperationBase, boost::serialization::track_always)
BOOST_CLASS_TRACKING(mirror::Result, boost::serialization::track_always)

namespace {

// Writing through a pointer puts class id, tracking, version and object id before the fields. The
// header is written by hand because no_header suppresses the library's own.
template <class T>
std::string LibraryArchive(const T* record) {
  std::ostringstream os;
  os << "22 serialization::archive 9 ";
  boost::archive::text_oarchive archive(os, boost::archive::no_header);
  archive << record;
  return os.str();  // before the archive's destructor adds its newline
}

// The mirror's plain numbers are the enum values the real datagram uses. The id is the largest
// 32-bit value. The data holds a space, a newline and a zero byte; being length-prefixed, these
// pass as they are.
TEST(LibraryConformance, Datagram) {
  mirror::Datagram expected;
  expected.contentType = 3;
  expected.compression = 1;
  expected.id = 4294967295u;
  expected.partsRemaining = 2;
  expected.operationType = 23;
  expected.data = std::string("a \n\0b", 5);

  ::Datagram d;
  d.contentType = ContentType::kFileSystemOperation;
  d.compression = Compression::kZlib;
  d.id = 4294967295u;
  d.partsRemaining = 2;
  d.operationType = OperationType::kSetFileSecurity;
  d.data = expected.data;
  EXPECT_EQ(SerializeDatagram(d), LibraryArchive(&expected));
}

// The context fills all 64 bits. IsDirectory and WriteToEndOfFile sit in flags[0] and flags[5].
// The UTF-16 é in the name must come out as the two UTF-8 bytes the mirror holds.
TEST(LibraryConformance, OperationWithBasePart) {
  mirror::CreateFile expected;
  expected.driveRoot = "C:";
  expected.fileInfo.context = 0xFFFFFFFF80000001u;
  expected.fileInfo.processId = 12;
  expected.fileInfo.flags[0] = 1;
  expected.fileInfo.flags[5] = 255;
  expected.access = GENERIC_READ;
  expected.disposition = OPEN_ALWAYS;
  expected.fileName = "\\d\xc3\xa9.txt";

  CreateFileOperation op;
  op.driveRoot = TEXT("C:");
  op.fileInfo.Context = expected.fileInfo.context;
  op.fileInfo.ProcessId = 12;
  op.fileInfo.IsDirectory = 1;
  op.fileInfo.WriteToEndOfFile = 255;
  op.desiredAccess = GENERIC_READ;
  op.creationDisposition = OPEN_ALWAYS;
  op.fileName = u"\\d\u00e9.txt";
  EXPECT_EQ(WriteRecord(&op), LibraryArchive(&expected));
}

// The third entry's name holds a lone high surrogate, so the arrays must be written as raw 16-bit
// codes, not converted as text. alternate[13] checks the array's last element.
TEST(LibraryConformance, ResultWithSequenceOfRecordsAndArrays) {
  mirror::FindResult expected;
  expected.status = 18;
  FindFilesOperationResult result;
  result.status = 18;
  for (int i = 0; i < 3; ++i) {
    mirror::FindData m;
    m.attributes = 16u + i;
    m.written.low = 7;
    m.sizeLow = 100u * i;
    m.name[0] = '.';
    m.name[1] = static_cast<std::uint16_t>(i == 2 ? 0xD83D : 0);
    m.alternate[13] = 65;
    expected.findData.push_back(m);

    WIN32_FIND_DATAW w{};
    w.dwFileAttributes = m.attributes;
    w.ftLastWriteTime.dwLowDateTime = 7;
    w.nFileSizeLow = m.sizeLow;
    w.cFileName[0] = u'.';
    w.cFileName[1] = static_cast<WCHAR>(m.name[1]);
    w.cAlternateFileName[13] = 65;
    result.findData.push_back(w);
  }
  EXPECT_EQ(WriteRecord(&result), LibraryArchive(&expected));
}

// The library writes a null pointer as the missing-record form, and WriteMissingRecord must
// produce the same bytes.
TEST(LibraryConformance, MissingRecord) {
  const mirror::Result* none = nullptr;
  EXPECT_EQ(WriteMissingRecord(), LibraryArchive(none));
}

}  // namespace
