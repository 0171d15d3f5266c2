// Replies to reads written part by part as the file is read: byte for byte
// the parts of the whole reply (its record written at once, then cut), for
// every size and datagram size; a file that shrinks meanwhile, a ring
// stopped while its writer waits, and what a ring holds.
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "datagram.h"
#include "eventually.h"
#include "logger.h"
#include "operation_budget.h"
#include "operation_dispatch.h"
#include "part_ring.h"
#include "read_reply.h"
#include "read_reply_parts.h"
#include "record_archive.h"
#include "temp_drives.h"
#include "vchan_host.h"
#include "vchan_peer.h"
#include "win32_drives.h"

namespace {

using namespace files_test;

class ErrorLines : public NullLogger {
 public:
  void LogError(const char* format, ...) override {
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    lines.push_back(line);
  }
  std::vector<std::string> lines;
};

std::string Bytes(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4099) & 0xFF);
  return bytes;
}

ReadFileOperation ReadOf(const std::string& name, DWORD length, LONG offset, ULONG64 context = 0) {
  ReadFileOperation read;
  read.driveRoot = u"D:\\";
  read.fileName = W(name);
  read.fileInfo.Context = context;
  read.fileInfo.ProcessId = 77;
  read.bufferLength = length;
  read.offset = offset;
  return read;
}

Datagram OperationDatagram(const ReadFileOperation& read) {
  Datagram operation;
  operation.contentType = ContentType::kFileSystemOperation;
  operation.id = 4242;
  operation.operationType = OperationType::kReadFile;
  operation.data = WriteOperation(read);
  return operation;
}

// The parts of the reply as the whole-reply path makes them.
std::vector<std::string> WholeParts(const Datagram& operation, const std::string& replyText, UINT32 size) {
  std::vector<std::string> parts;
  std::string buffer;
  WriteDatagramParts(MakeOperationReplyDatagram(operation, replyText), size, buffer, [&](const std::string& part) {
    parts.push_back(part);
    return true;
  });
  return parts;
}

// Streams a reply through a ring on a thread of its own, the way a worker
// does: a read's, or without one a whole reply's text; the test's thread
// plays the send thread.
class Stream {
 public:
  Stream(const Datagram& operation, ReadReply* read, const std::string& wholeText, UINT32 size, std::size_t slots,
         ILogger& logger)
      : m_head(read ? WriteReadResultHead(read->Result(), read->DataLength()) : wholeText),
        m_fields(MakeOperationReplyDatagram(operation, std::string())),
        m_parts(m_fields, m_head.size() + (read ? read->DataLength() : 0), size),
        m_ring(slots, size, PartRing::kPartsUnknown) {
    m_writer = std::thread([this, read, &logger] {
      m_ring.SetParts(m_parts.Count());
      m_complete = WriteReplyParts(m_parts, m_head, read, m_ring, m_fields.id, logger);
      m_done = true;
    });
  }
  ~Stream() {
    m_ring.Stop();
    m_writer.join();
  }
  // The next part, or false when there is none.
  bool Take(std::string* part) {
    const char* bytes = nullptr;
    std::size_t length = 0;
    if (!m_ring.WaitForPart(&bytes, &length)) return false;
    part->assign(bytes, length);
    m_ring.Release();
    return true;
  }
  std::vector<std::string> TakeAll() {
    std::vector<std::string> parts;
    std::string part;
    while (Take(&part)) parts.push_back(part);
    return parts;
  }
  PartRing& Ring() { return m_ring; }
  bool Done() const { return m_done; }
  bool Complete() const { return m_complete; }

 private:
  std::string m_head;
  Datagram m_fields;
  DatagramParts m_parts;
  PartRing m_ring;
  std::atomic<bool> m_done{false};
  std::atomic<bool> m_complete{false};
  std::thread m_writer;
};

// The reply's data, its parts' data joined and its record read.
std::unique_ptr<ReadFileOperationResult> Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += DeserializeDatagram(part).data;
  return ReadRecord<ReadFileOperationResult>(text);
}

class ReadReplies : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return m_drives.folder('D') + "/" + name; }

  // The parts sent for a read, through a ring as the plug-in sends them: as
  // the data is read when there is some, else the whole reply.
  std::vector<std::string> Sent(const ReadFileOperation& read, UINT32 size) {
    const Datagram operation = OperationDatagram(read);
    std::string replyText;
    std::unique_ptr<ReadReply> streamed =
        DispatchReadOperation(operation.data, DatagramChunkSize(size), m_logger, replyText, 64u << 10);
    Stream stream(operation, streamed.get(), replyText, size, 4, m_logger);
    std::vector<std::string> parts = stream.TakeAll();
    EXPECT_TRUE(test_support::eventually([&] { return stream.Done(); }));
    EXPECT_TRUE(stream.Complete());
    return parts;
  }

  // A read with data, carried out as far as its first part's worth.
  std::unique_ptr<ReadReply> Streamed(const Datagram& operation) {
    std::string replyText;
    return DispatchReadOperation(operation.data, DatagramChunkSize(kDefaultMaxDatagramSize), m_logger, replyText);
  }

  // The parts the whole-reply path sends for this result.
  static std::vector<std::string> Expected(const ReadFileOperation& read, const ReadFileOperationResult& result,
                                           UINT32 size) {
    return WholeParts(OperationDatagram(read), WriteRecord(&result), size);
  }

  TempDrives m_drives;
  ErrorLines m_logger;
};

struct SizeRow {
  UINT32 datagramSize;
  std::size_t dataLength;  // the file's size and the read's length
};

class ReadReplySizes : public ReadReplies, public ::testing::WithParamInterface<SizeRow> {};

TEST_P(ReadReplySizes, PartsAreThoseOfTheWholeReplyByteForByte) {
  const SizeRow& row = GetParam();
  const std::string data = Bytes(row.dataLength);
  WriteLocalFile(Path("f.bin"), data);
  const ReadFileOperation read = ReadOf("\\f.bin", static_cast<DWORD>(row.dataLength), 0);

  ReadFileOperationResult expected;
  expected.fileInfo = read.fileInfo;
  expected.bytesRead = static_cast<DWORD>(row.dataLength);
  expected.data = data;
  const std::vector<std::string> want = Expected(read, expected, row.datagramSize);
  const std::vector<std::string> got = Sent(read, row.datagramSize);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    if (got[k] != want[k]) FAIL() << "part " << k << " of " << got.size() << " differs";
  }
  EXPECT_TRUE(m_logger.lines.empty());
}

// Chunks: 1 byte at 67, 3926 at 3992, 65469 at 65535.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadReplySizes,
    ::testing::Values(SizeRow{67, 0}, SizeRow{67, 1}, SizeRow{67, 2}, SizeRow{67, 3000}, SizeRow{3992, 0},
                      SizeRow{3992, 1}, SizeRow{3992, 3926}, SizeRow{3992, 3927}, SizeRow{3992, 3926 - 120},
                      SizeRow{3992, 5u << 20}, SizeRow{3992, 16u << 20}, SizeRow{65535, 1}, SizeRow{65535, 65469},
                      SizeRow{65535, 65470}, SizeRow{65535, 3u << 20}, SizeRow{65535, 16u << 20}),
    [](const ::testing::TestParamInfo<SizeRow>& info) {
      return "at_" + std::to_string(info.param.datagramSize) + "_bytes_" + std::to_string(info.param.dataLength);
    });

// Reads that end at or after the end of the file, or past it, and a read
// that fails at once: the same replies as ever.
TEST_F(ReadReplies, ShortAndFailedReadsAreAnsweredAsEver) {
  const std::string data = Bytes(10000);
  WriteLocalFile(Path("f.bin"), data);
  struct Row {
    const char* name;
    LONG offset;
    DWORD length;
    INT32 status;
    std::string data;
  };
  const Row rows[] = {
      {"at the end", 10000, 100, 0, ""},
      {"after the end", 20000, 100, 0, ""},
      {"across the end", 9000, 5000, 0, data.substr(9000)},
      {"inside", 17, 8000, 0, data.substr(17, 8000)},
      {"before the start", -1, 100, -1, ""},
      {"longer than the largest read", 0, (16u << 20) + 1, -1, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ReadFileOperation read = ReadOf("\\f.bin", row.length, row.offset);
    ReadFileOperationResult expected;
    expected.status = row.status;
    expected.fileInfo = read.fileInfo;
    expected.bytesRead = static_cast<DWORD>(row.data.size());
    expected.data = row.data;
    EXPECT_EQ(Sent(read, kDefaultMaxDatagramSize), Expected(read, expected, kDefaultMaxDatagramSize));
  }

  // A handle opened for writing only: the first read fails before anything
  // is sent, so the reply is the usual failure.
  CreateFileOperation create;
  create.driveRoot = u"D:\\";
  create.fileName = W("\\f.bin");
  create.desiredAccess = GENERIC_WRITE;
  create.creationDisposition = OPEN_EXISTING;
  auto opened = ReadRecord<OperationResult>(DispatchOperation(1, WriteOperation(create), m_logger));
  ASSERT_TRUE(opened);
  const ULONG64 context = opened->fileInfo.Context;
  ASSERT_NE(context, 0u);
  const ReadFileOperation read = ReadOf("\\f.bin", 5000, 0, context);
  ReadFileOperationResult expected;
  expected.status = -1;
  expected.fileInfo = read.fileInfo;
  EXPECT_EQ(Sent(read, kDefaultMaxDatagramSize), Expected(read, expected, kDefaultMaxDatagramSize));
  CloseOperation close;
  close.driveRoot = u"D:\\";
  close.fileInfo.Context = context;
  DispatchOperation(4, WriteOperation(close), m_logger);
}

// A file cut short while its reply goes out: the announced length holds, the
// rest comes as zeros, and an error line names the operation, the offset and
// the cause.
TEST_F(ReadReplies, FileTruncatedMidReplyEndsInZerosAndAnErrorLine) {
  const std::size_t length = 1u << 20;
  const std::string data = Bytes(length);
  WriteLocalFile(Path("f.bin"), data);
  const ReadFileOperation read = ReadOf("\\f.bin", static_cast<DWORD>(length), 0);
  const Datagram operation = OperationDatagram(read);
  std::unique_ptr<ReadReply> streamed = Streamed(operation);
  ASSERT_TRUE(streamed);
  std::vector<std::string> parts;
  {
    Stream stream(operation, streamed.get(), std::string(), kDefaultMaxDatagramSize, 4, m_logger);
    // The writer fills the ring and waits; the file is then cut to 8 KiB.
    ASSERT_TRUE(test_support::eventually([&] { return stream.Ring().Filled() == stream.Ring().Slots(); }));
    ASSERT_EQ(::truncate(Path("f.bin").c_str(), 8192), 0);
    parts = stream.TakeAll();
    ASSERT_TRUE(test_support::eventually([&] { return stream.Done(); }));
    EXPECT_TRUE(stream.Complete());
  }
  auto result = Joined(parts);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 0);
  EXPECT_EQ(result->bytesRead, length);
  ASSERT_EQ(result->data.size(), length);
  // What was read before the cut is the file's; from the failure on, zeros.
  const std::size_t failedAt = static_cast<std::size_t>(streamed->FailedAt());
  EXPECT_GE(failedAt, 8192u);
  EXPECT_LE(failedAt, 4 * 3926u + 3926u);
  EXPECT_EQ(result->data.substr(0, failedAt), data.substr(0, failedAt));
  EXPECT_EQ(result->data.substr(failedAt), std::string(length - failedAt, '\0'));
  ASSERT_EQ(m_logger.lines.size(), 1u);
  EXPECT_EQ(m_logger.lines[0], "Reply to operation 4242: the file ended early at offset " + std::to_string(failedAt) +
                                   "; the rest of its data is sent as zeros");
}

// Stopping wakes a writer that waits for room; it ends without its last parts.
TEST_F(ReadReplies, StoppingTheRingEndsAWriterThatWaits) {
  WriteLocalFile(Path("f.bin"), Bytes(1u << 20));
  const ReadFileOperation read = ReadOf("\\f.bin", 1u << 20, 0);
  const Datagram operation = OperationDatagram(read);
  std::unique_ptr<ReadReply> streamed = Streamed(operation);
  ASSERT_TRUE(streamed);
  Stream stream(operation, streamed.get(), std::string(), kDefaultMaxDatagramSize, 4, m_logger);
  ASSERT_TRUE(test_support::eventually([&] { return stream.Ring().Filled() == stream.Ring().Slots(); }));
  EXPECT_FALSE(stream.Done());
  stream.Ring().Stop();
  EXPECT_TRUE(test_support::eventually([&] { return stream.Done(); }));
  EXPECT_FALSE(stream.Complete());
  std::string part;
  EXPECT_FALSE(stream.Take(&part));
}

// What a reply holds: its ring's buffers, never more parts than slots, and
// the ring's bytes charged to the replies' budget for as long as it lives.
TEST_F(ReadReplies, AReplyHoldsItsRingAndNoMore) {
  WriteLocalFile(Path("f.bin"), Bytes(16u << 20));
  const ReadFileOperation read = ReadOf("\\f.bin", 16u << 20, 0);
  const Datagram operation = OperationDatagram(read);
  std::unique_ptr<ReadReply> streamed = Streamed(operation);
  ASSERT_TRUE(streamed);
  // The first slice is one part's worth, not the read's length.
  EXPECT_LE(streamed->TakeFirstSlice().size(), DatagramChunkSize(kDefaultMaxDatagramSize));

  OperationBudget budget;
  {
    const std::size_t bytes = 8 * kDefaultMaxDatagramSize;
    PartRing ring(8, kDefaultMaxDatagramSize, 3, budget.HoldBytes(bytes));
    EXPECT_EQ(budget.HeldBytes(), bytes);
    EXPECT_EQ(budget.HeldDatagrams(), 1u);
    for (int k = 0; k < 3; ++k) {
      ASSERT_NE(ring.WaitForRoom(), nullptr);
      ring.Commit(10);
    }
    EXPECT_EQ(ring.Filled(), 3u);
    EXPECT_EQ(ring.WaitForRoom(), nullptr);  // every part written
  }
  EXPECT_EQ(budget.HeldBytes(), 0u);
  EXPECT_EQ(budget.HeldDatagrams(), 0u);
}

// The peer's reading end for the plug-in below: replies wait while closed.
struct ReplyGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = true;
  bool replyWaits = false;
  bool versionSeen = false;
} g_gate;

INT WINAPI GatedSend(VChanHandle, const void* bytes, UINT32 byteCount, UINT32) {
  const Datagram part = DeserializeDatagram(static_cast<const char*>(bytes), byteCount);
  std::unique_lock<std::mutex> lock(g_gate.mutex);
  g_gate.versionSeen |= part.contentType == ContentType::kProtocolVersion;
  if (part.contentType == ContentType::kOperationReply) {
    g_gate.replyWaits = true;
    g_gate.changed.wait(lock, [] { return g_gate.open; });
  }
  return 0;
}

// The plug-in exits while four reads' replies stream and the peer takes
// none: the workers waiting for room in their rings are woken, and the exit
// ends.
TEST_F(ReadReplies, ExitWhileRepliesStreamEnds) {
  WriteLocalFile(Path("big.bin"), Bytes(16u << 20));
  test_support::FakeVChanHost host;
  ASSERT_TRUE(host.Load(FOLDER_CLIENT_PLUGIN_PATH)) << host.LoadError();
  VChanHostApi table = host.Table();
  table.send = &GatedSend;
  g_gate.open = false;
  void* plugin = nullptr;
  ASSERT_EQ(host.InitWith(&table, &plugin), 1);
  ASSERT_TRUE(test_support::eventually([] {
    std::lock_guard<std::mutex> lock(g_gate.mutex);
    return g_gate.versionSeen;
  }));
  test_support::VChanTestPeer peer(host, kDefaultMaxDatagramSize);
  ASSERT_TRUE(peer.AcknowledgeVersion());
  for (UINT32 id = 1; id <= 4; ++id) ASSERT_TRUE(peer.SendOperation(id, ReadOf("\\big.bin", 16u << 20, 0)));
  EXPECT_TRUE(host.WaitUntil([&] {
    std::size_t streaming = 0;
    for (const std::string& line : host.LoggedTexts(3)) {
      streaming += line.find("Sending reply to operation id") != std::string::npos;
    }
    std::lock_guard<std::mutex> lock(g_gate.mutex);
    return streaming == 4 && g_gate.replyWaits;
  }));

  std::atomic<bool> exited{false};
  std::thread exiting([&] {
    host.ExitWith(plugin);
    exited = true;
  });
  {
    std::lock_guard<std::mutex> lock(g_gate.mutex);
    g_gate.open = true;
  }
  g_gate.changed.notify_all();
  EXPECT_TRUE(test_support::eventually([&] { return exited.load(); }, std::chrono::seconds(60)));
  exiting.join();
}

// A read whose open hangs (a network share gone quiet) holds up its own
// reply only: the send thread is not left waiting for it, so the replies to
// the operations after it still go out.
TEST_F(ReadReplies, AReadWhoseOpenHangsHoldsUpNoOtherReply) {
  WriteLocalFile(Path("slow.bin"), Bytes(100000));
  WriteLocalFile(Path("fast.bin"), Bytes(100000));
  HangingOpen hang('D', m_drives.folder('D'));
  test_support::FakeVChanHost host;
  ASSERT_TRUE(host.Load(FOLDER_CLIENT_PLUGIN_PATH)) << host.LoadError();
  ASSERT_EQ(host.Init(), 1);
  test_support::VChanTestPeer peer(host, kDefaultMaxDatagramSize);
  ASSERT_TRUE(peer.WaitForProtocolVersion());
  ASSERT_TRUE(peer.AcknowledgeVersion());
  ASSERT_TRUE(peer.SendOperation(1, ReadOf("\\slow.bin", 100000, 0)));
  ASSERT_TRUE(hang.WaitUntilHanging());
  ASSERT_TRUE(peer.SendOperation(2, ReadOf("\\fast.bin", 100000, 0)));
  Datagram reply;
  const bool fastAnswered = peer.WaitForReply(2, &reply);
  hang.Release();
  EXPECT_TRUE(fastAnswered);
  ASSERT_TRUE(peer.WaitForReply(1, &reply));
  auto result = peer.ReplyResult(reply);
  auto* read = dynamic_cast<ReadFileOperationResult*>(result.get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->data, Bytes(100000));
  EXPECT_EQ(host.Exit(), 1);
}

}  // namespace
