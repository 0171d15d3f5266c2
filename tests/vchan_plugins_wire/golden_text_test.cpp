// The exact bytes of archives on the wire, compared byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "datagram.h"
#include "record_archive.h"
#include "text_archive.h"

namespace {

const std::string kHeader = "22 serialization::archive 9";

TEST(GoldenText, ProtocolVersionDatagram) {
  EXPECT_EQ(SerializeDatagram(MakeProtocolVersionDatagram()),
            kHeader + " 0 1 0\n0 1 0 0 0 0 29 " + kHeader + " 1");
}

TEST(GoldenText, ProtocolVersionPayloadIs29Characters) {
  EXPECT_EQ(WriteUnsignedArchive(1), kHeader + " 1");
  EXPECT_EQ(WriteUnsignedArchive(1).size(), 29u);
}

TEST(GoldenText, MountDriveDatagramForDriveD) {
  const WideString path = TEXT("D:\\");
  const Datagram mount = MakeMountDriveDatagram(path);
  EXPECT_EQ(mount.data, kHeader + " 3 D:\\");
  EXPECT_EQ(SerializeDatagram(mount), kHeader + " 0 1 0\n0 5 0 0 0 0 33 " + kHeader + " 3 D:\\");
}

TEST(GoldenText, UnmountDriveDatagramForRemovableE) {
  const Datagram unmount = MakeUnmountDriveDatagram(TEXT("E:"));
  EXPECT_EQ(SerializeDatagram(unmount), kHeader + " 0 1 0\n0 6 0 0 0 0 32 " + kHeader + " 2 E:");
}

TEST(GoldenText, OverheadTemplateIs64Characters) {
  // Header, tracking and version, object id, the six fields of the widest
  // template datagram and the empty data's separating space.
  EXPECT_EQ(std::string(kHeader + " 1 0\n0 0 0 4294967295 4294967295 0 0 ").size(), 64u);
  EXPECT_EQ(DatagramOverhead(), 64u);
  EXPECT_EQ(DatagramChunkSize(kDefaultMaxDatagramSize), 3926u);
}

TEST(GoldenText, MissingRecordReply) {
  EXPECT_EQ(WriteMissingRecord(), kHeader + " -1");
  EXPECT_EQ(WriteResult(1, nullptr), kHeader + " -1");
}

TEST(GoldenText, EmptyDataKeepsItsSeparatingSpace) {
  Datagram reply;
  reply.contentType = ContentType::kOperationReply;
  reply.id = 7;
  reply.operationType = static_cast<OperationType>(99);
  EXPECT_EQ(SerializeDatagram(reply), kHeader + " 0 1 0\n0 4 0 7 0 99 0 ");
}

TEST(GoldenText, CreateFileListsItsNumbersBeforeTheName) {
  CreateFileOperation op;
  op.driveRoot = TEXT("C:");
  op.fileInfo.Context = 18446744073709551615u;
  op.fileInfo.ProcessId = 4242;
  op.fileInfo.IsDirectory = 1;
  op.fileInfo.WriteToEndOfFile = 255;
  op.desiredAccess = GENERIC_READ;
  op.shareMode = FILE_SHARE_READ;
  op.creationDisposition = OPEN_ALWAYS;
  op.flagsAndAttributes = FILE_ATTRIBUTE_NORMAL;
  op.fileName = TEXT("\\a b.txt");
  // Pointer: class id, tracking, version, object id 0; base part: tracking,
  // version, object id 1; the untracked file info: tracking 0, version 0.
  EXPECT_EQ(WriteRecord(&op), kHeader +
                                  " 0 1 0\n0 1 0\n1 2 C: 0 0 18446744073709551615 4242 1 0 0 0 0 255"
                                  " 2147483648 1 4 128 8 \\a b.txt");
}

TEST(GoldenText, GetFileSecurityListsBufferLengthFirst) {
  GetFileSecurityOperation get;
  get.fileName = TEXT("\\f");
  get.bufferLength = 512;
  get.securityInformation = DACL_SECURITY_INFORMATION;
  EXPECT_EQ(WriteRecord(&get), kHeader + " 0 1 0\n0 1 0\n1 0  0 0 0 0 0 0 0 0 0 0 2 \\f 512 4");

  SetFileSecurityOperation set;
  set.fileName = TEXT("\\f");
  set.securityInformation = DACL_SECURITY_INFORMATION;
  set.length = 3;
  set.securityDescriptor = std::string("\0 \n", 3);
  EXPECT_EQ(WriteRecord(&set), kHeader + " 0 1 0\n0 1 0\n1 0  0 0 0 0 0 0 0 0 0 0 2 \\f 4 3 3 " +
                                   std::string("\0 \n", 3));
}

TEST(GoldenText, GetDiskFreeSpaceEndsAfterTheBase) {
  GetDiskFreeSpaceOperation op;
  op.driveRoot = TEXT("D:");
  EXPECT_EQ(WriteRecord(&op), kHeader + " 0 1 0\n0 1 0\n1 2 D: 0 0 0 0 0 0 0 0 0 0");
}

TEST(GoldenText, FindFilesResultWritesEveryCharacterCode) {
  FindFilesOperationResult result;
  result.status = 18;
  WIN32_FIND_DATAW entry{};
  entry.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
  entry.cFileName[0] = u'.';
  entry.cFileName[259] = 0xFFFF;  // past the terminator, still written
  result.findData.push_back(entry);
  result.findData.push_back(entry);

  // The sequence: its class information, count and item version. Names: the
  // count, then every code of the array.
  std::string names = " 260 46";
  for (int i = 1; i < 259; ++i) names += " 0";
  names += " 65535 14";
  for (int i = 0; i < 14; ++i) names += " 0";
  // The first entry carries the class information of the entry and of its
  // first time; the second carries none.
  const std::string firstEntry = " 0 0 16 0 0 0 0 0 0 0 0 0 0 0 0" + names;
  const std::string secondEntry = " 16 0 0 0 0 0 0 0 0 0 0" + names;
  const std::string expected =
      kHeader + " 0 1 0\n0 1 0\n1 18 0 0 0 0 0 0 0 0 0 0" + " 0 0 2 0" + firstEntry + secondEntry;
  EXPECT_EQ(WriteRecord(&result), expected);
}

TEST(GoldenText, ResultsWithOnlyTheBase) {
  OperationResult result;
  result.status = -2;
  result.fileInfo.Context = 3;
  EXPECT_EQ(WriteRecord(&result), kHeader + " 0 1 0\n0 -2 0 0 3 0 0 0 0 0 0 0");
}

}  // namespace
