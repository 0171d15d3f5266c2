// Writes through the plug-in library as the host loads it, read as their
// parts arrive: streamed part by part or handed over at once, with a long
// name or compressed, they land in the file; a bad data length is answered
// as before (a missing record and the reader's error in the log), and the
// operations behind it are served; writes in flight are taken one write's
// data at a time.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "datagram.h"
#include "record_archive.h"
#include "temp_drives.h"
#include "vchan_host.h"
#include "vchan_peer.h"

namespace {

using namespace files_test;

// Small datagrams, so that a record's start spans parts with a name short
// enough for a path.
constexpr UINT32 kDatagramSize = 200;

class IncomingWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::FakeVChanHostOptions options;
    options.maxDatagramSize = kDatagramSize;
    m_host = std::make_unique<test_support::FakeVChanHost>(options);
    ASSERT_TRUE(m_host->Load(FOLDER_CLIENT_PLUGIN_PATH)) << m_host->LoadError();
    m_peer = std::make_unique<test_support::VChanTestPeer>(*m_host, options.maxDatagramSize);
    ASSERT_EQ(m_host->Init(), 1);
    ASSERT_TRUE(m_peer->WaitForProtocolVersion());
    ASSERT_TRUE(m_peer->AcknowledgeVersion());
  }
  void TearDown() override {
    m_peer.reset();
    m_host.reset();
  }

  // A write of `data` at offset 0 to an existing file of drive D.
  WriteFileOperation Write(const std::string& name, const std::string& data) {
    WriteLocalFile(m_drives.folder('D') + "/" + name, "");
    WriteFileOperation write;
    write.driveRoot = u"D:\\";
    write.fileName = W("\\" + name);
    write.numberOfBytesToWrite = static_cast<DWORD>(data.size());
    write.buffer = data;
    return write;
  }
  std::string Content(const std::string& name) const { return ReadLocalFile(m_drives.folder('D') + "/" + name); }

  // The reply's text, "" when none came.
  std::string Reply(UINT32 id) {
    Datagram reply;
    return m_peer->WaitForReply(id, &reply) ? reply.data : std::string();
  }
  INT32 Status(UINT32 id) {
    Datagram reply;
    if (!m_peer->WaitForReply(id, &reply)) return 1;
    auto result = m_peer->ReplyResult(reply);
    return result ? result->status : 2;
  }

  TempDrives m_drives;
  std::unique_ptr<test_support::FakeVChanHost> m_host;
  std::unique_ptr<test_support::VChanTestPeer> m_peer;
};

std::string Bytes(std::size_t length, unsigned seed) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i * seed + i / 509);
  return bytes;
}

TEST_F(IncomingWrite, StreamedWholeLongNamedAndCompressedWritesLand) {
  const std::string data = Bytes((1u << 20) + 1, 7);
  // Part by part, as the remote host streams them.
  WriteFileOperation streamed = Write("streamed.bin", data);
  streamed.buffer.clear();
  ASSERT_TRUE(m_peer->SendWrite(1, streamed, data.size(), [&](std::uint64_t offset, char* out, std::size_t n) {
    data.copy(out, n, static_cast<std::size_t>(offset));
  }));
  // All parts at once, the record's start over several parts.
  const std::string longName(200, 'n');
  ASSERT_TRUE(m_peer->SendOperation(2, Write(longName, Bytes(70000, 3))));
  ASSERT_TRUE(m_peer->SendOperation(3, Write("compressed.bin", data), true));
  EXPECT_EQ(Status(1), 0);
  EXPECT_EQ(Status(2), 0);
  EXPECT_EQ(Status(3), 0);
  EXPECT_TRUE(Content("streamed.bin") == data);
  EXPECT_TRUE(Content(longName) == Bytes(70000, 3));
  EXPECT_TRUE(Content("compressed.bin") == data);
}

// The peer's streamed write is the record's archive, byte for byte.
TEST(WriteWriteHeadTest, FollowedByTheDataIsTheRecordsArchive) {
  WriteFileOperation write;
  write.fileName = u"\\x";
  write.numberOfBytesToWrite = 5;
  write.offset = -3;
  write.buffer = "not sent";
  const std::string head = WriteWriteHead(write, 5);
  write.buffer = "hello";
  EXPECT_EQ(head + "hello", WriteOperation(write));
}

TEST_F(IncomingWrite, BadLengthsAreAnsweredAsTheReaderAnswersThemAndTheDrainGoesOn) {
  const std::string good = WriteOperation(Write("after.bin", "after"));
  WriteFileOperation empty = Write("bad.bin", "");
  std::string start = WriteOperation(empty);
  start.resize(start.size() - 2);  // the empty buffer's "0 "
  const std::string data(10000, 'b');
  const std::string archives[] = {start + "10001 " + data, start + "9999 " + data, WriteOperation(Write("bad.bin", data)) + "!"};
  const char* errors[] = {"string length exceeds the archive", "unexpected data after the last token",
                          "unexpected data after the last token"};
  UINT32 id = 10;
  for (int i = 0; i < 3; ++i) {
    Datagram bad;
    bad.contentType = ContentType::kFileSystemOperation;
    bad.operationType = OperationType::kWriteFile;
    bad.id = id++;
    bad.data = archives[i];
    Datagram next = bad;
    next.id = id++;
    next.data = good;
    ASSERT_TRUE(m_peer->SendDatagram(bad));
    ASSERT_TRUE(m_peer->SendDatagram(next));
    EXPECT_EQ(Reply(bad.id), WriteMissingRecord());
    EXPECT_TRUE(m_host->LogContains(std::string("An exception occurred while handling operation: ") + errors[i]));
    EXPECT_EQ(Status(next.id), 0);
  }
  EXPECT_EQ(Content("bad.bin"), "");
  EXPECT_EQ(Content("after.bin"), "after");
}

// Writes the peer sends one after the other without waiting for replies are
// taken from the channel one write's data at a time: while a 16 MiB write is
// held (its file's open hangs here), the next stays waiting in the channel.
TEST(IncomingWritesInFlight, AreTakenOneWritesDataAtATime) {
  TempDrives drives;
  HangingOpen hang('D', drives.folder('D'));
  const std::string data = Bytes(16u << 20, 5);
  WriteFileOperation writes[2];
  for (int i = 0; i < 2; ++i) {
    const std::string name = i == 0 ? "first.bin" : "second.bin";
    WriteLocalFile(drives.folder('D') + "/" + name, "");
    writes[i].driveRoot = u"D:\\";
    writes[i].fileName = W("\\" + name);
    writes[i].numberOfBytesToWrite = static_cast<DWORD>(data.size());
    writes[i].buffer = data;
  }
  test_support::FakeVChanHostOptions options;
  options.maxDatagramSize = 65535;
  test_support::FakeVChanHost host(options);
  ASSERT_TRUE(host.Load(FOLDER_CLIENT_PLUGIN_PATH)) << host.LoadError();
  test_support::VChanTestPeer peer(host, options.maxDatagramSize);
  ASSERT_EQ(host.Init(), 1);
  ASSERT_TRUE(peer.WaitForProtocolVersion());
  ASSERT_TRUE(peer.AcknowledgeVersion());
  ASSERT_TRUE(peer.SendOperation(1, writes[0]));
  ASSERT_TRUE(hang.WaitUntilHanging());
  Datagram second;
  second.contentType = ContentType::kFileSystemOperation;
  second.operationType = OperationType::kWriteFile;
  second.id = 2;
  second.data = WriteOperation(writes[1]);
  ASSERT_TRUE(peer.SendDatagram(second));
  const bool waits = host.WaitForLog("Waiting for room: 1 operations of");
  const size_t left = host.PendingForPlugin();
  hang.Release();
  EXPECT_TRUE(waits);
  EXPECT_EQ(left, CountDatagramParts(second, options.maxDatagramSize));
  Datagram reply;
  for (UINT32 id : {1u, 2u}) {
    ASSERT_TRUE(peer.WaitForReply(id, &reply));
    auto result = peer.ReplyResult(reply);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->status, 0) << "write " << id;
  }
  EXPECT_TRUE(ReadLocalFile(drives.folder('D') + "/first.bin") == data);
  EXPECT_TRUE(ReadLocalFile(drives.folder('D') + "/second.bin") == data);
  EXPECT_EQ(host.Exit(), 1);
}

}  // namespace
