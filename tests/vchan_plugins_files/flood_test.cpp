// Floods from a hostile peer, through the plug-in library as the host loads
// it: large compressed operations, reads and listings while the peer reads
// no replies, ids never finished. For each, once the peer reads again every
// operation is answered, and the process's peak memory over the whole flood
// rose by less than a fixed bound over the idle plug-in's. Repeated version
// acknowledgements and unread drive announcements are checked by what the
// plug-in queues and logs (bench/vchan_hostile_bench shows their memory).
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "datagram.h"
#include "dispatch_support.h"
#include "eventually.h"
#include "record_archive.h"
#include "vchan_host.h"
#include "vchan_peer.h"

namespace files_test {
// This program talks to the plug-in through its own peer (below), not through
// the shared operation helpers; these satisfy their declarations.
std::string SendOperation(std::int32_t, const std::string&) { return std::string(); }
std::vector<std::string> PluginLog(int) { return {}; }
size_t PluginHandleCount() { return 0; }
}  // namespace files_test


// Sanitizers keep freed memory in quarantine and add shadow memory, so peaks
// say nothing about the plug-in there. g++ and clang tell it differently.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DESK_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define DESK_UNDER_SANITIZER 1
#endif
#endif

namespace {

using namespace files_test;

constexpr size_t kBoundBytes = 256u << 20;
constexpr UINT32 kDatagramSize = kDefaultMaxDatagramSize;

// A figure of /proc/self/status ("VmHWM:", the peak resident memory since
// the last ResetPeak; "VmRSS:", the current one), in bytes.
size_t StatusBytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stoul(line.substr(key.size())) * 1024;
  }
  return 0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The peer's reading end: closed, sends wait; replies are counted by id.
class Gate {
 public:
  static Gate& Instance() {
    static Gate gate;
    return gate;
  }
  // Forgets every reply: a new plug-in numbers from 1 again.
  void Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_versionSeen = false;
    m_mounts = 0;
    m_answered.clear();
    m_partial.clear();
    m_small.clear();
  }
  void Set(bool open) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_open = open;
    }
    m_changed.notify_all();
  }
  void Pass(const std::string& bytes) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_open; });
    Datagram datagram = DeserializeDatagram(bytes);
    if (datagram.contentType == ContentType::kOperationReply) {
      if (datagram.partsRemaining != 0) {
        m_partial.insert(datagram.id);
        return;
      }
      // Replies of one part are kept, for the steps that read them.
      if (m_partial.erase(datagram.id) == 0) m_small[datagram.id] = std::move(datagram);
      m_answered.insert(datagram.id);
      m_changed.notify_all();
    }
    if (datagram.contentType == ContentType::kProtocolVersion) {
      m_versionSeen = true;
      m_changed.notify_all();
    }
    if (datagram.contentType == ContentType::kMountDrive) ++m_mounts;
  }
  size_t Mounts() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mounts;
  }
  bool WaitForAnswers(const std::set<UINT32>& ids) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(240), [&] {
      for (UINT32 id : ids) {
        if (m_answered.count(id) == 0) return false;
      }
      return true;
    });
  }
  bool WaitForSmallReply(UINT32 id, Datagram* reply) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_small.count(id) != 0; })) {
      return false;
    }
    *reply = m_small[id];
    return true;
  }
  bool WaitForVersion() {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_versionSeen; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_open = true;
  bool m_versionSeen = false;
  size_t m_mounts = 0;
  std::set<UINT32> m_answered;
  std::set<UINT32> m_partial;
  std::map<UINT32, Datagram> m_small;
};

INT WINAPI GatedSend(VChanHandle, const void* bytes, UINT32 byteCount, UINT32) {
  Gate::Instance().Pass(std::string(static_cast<const char*>(bytes), byteCount));
  return 0;
}

class Flood : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(DESK_UNDER_SANITIZER)
    GTEST_SKIP() << "memory is measured without sanitizers";
#endif
    Gate::Instance().Reset();
    test_support::FakeVChanHostOptions options;
    options.maxDatagramSize = kDatagramSize;
    m_host = std::make_unique<test_support::FakeVChanHost>(options);
    ASSERT_TRUE(m_host->Load(FOLDER_CLIENT_PLUGIN_PATH)) << m_host->LoadError();
    m_table = m_host->Table();
    m_table.send = &GatedSend;
    ASSERT_EQ(m_host->InitWith(&m_table, &m_handle), 1);
    ASSERT_TRUE(Gate::Instance().WaitForVersion());
    m_peer = std::make_unique<test_support::VChanTestPeer>(*m_host, kDatagramSize);
    ASSERT_TRUE(m_peer->AcknowledgeVersion());
  }
  void TearDown() override {
    Gate::Instance().Set(true);
    if (m_host && m_handle) m_host->ExitWith(m_handle);
    m_peer.reset();
    m_host.reset();
  }

  // Sends the operation (compressed when asked) under a new id; returns it.
  UINT32 Send(const OperationBase& operation, bool compress = false) {
    const UINT32 id = m_nextId++;
    EXPECT_TRUE(m_peer->SendOperation(id, operation, compress));
    return id;
  }
  UINT32 SendDatagram(Datagram datagram) {
    datagram.id = m_nextId++;
    EXPECT_TRUE(m_peer->SendDatagram(datagram));
    return datagram.id;
  }
  ULONG64 Open(const std::string& name, DWORD disposition) {
    auto open = Below<CreateFileOperation>(name);
    open.desiredAccess = GENERIC_READ | GENERIC_WRITE;
    open.creationDisposition = disposition;
    const UINT32 id = Send(open);
    Datagram reply;
    if (!Gate::Instance().WaitForSmallReply(id, &reply)) return 0;
    auto result = m_peer->ReplyResult(reply);
    return result && result->status >= 0 ? result->fileInfo.Context : 0;
  }
  size_t LogCount(const std::string& text) const {
    size_t n = 0;
    for (const std::string& line : m_host->LoggedTexts(3)) n += line.find(text) != std::string::npos;
    return n;
  }
  // Measures from the plug-in at rest, with the flood's data made.
  void StartMeasuring() {
    ResetPeak();
    m_base = StatusBytes("VmRSS:");
  }
  // The peer reads again: every operation is answered, and the peak over
  // the whole flood stayed within the bound.
  void ReadAgainAndCheck(const std::set<UINT32>& ids) {
    Gate::Instance().Set(true);
    EXPECT_TRUE(Gate::Instance().WaitForAnswers(ids));
    ExpectPeakWithinBound();
  }
  void ExpectPeakWithinBound() {
    const size_t rise = StatusBytes("VmHWM:") - m_base;
    EXPECT_LT(rise, kBoundBytes) << "peak rose by " << (rise >> 20) << " MiB";
  }

  TempDrives m_drives;
  std::unique_ptr<test_support::FakeVChanHost> m_host;
  std::unique_ptr<test_support::VChanTestPeer> m_peer;
  VChanHostApi m_table{};
  void* m_handle = nullptr;
  UINT32 m_nextId = 1;
  size_t m_base = 0;
};

// Large operations that compress to little: each is 60 MiB once inflated.
struct LargeRow {
  const char* name;
  int count;
  bool security;  // SetFileSecurity with a 60 MiB descriptor; else WriteFile
};
void PrintTo(const LargeRow& row, std::ostream* os) { *os << row.name; }

class LargeOperations : public Flood, public ::testing::WithParamInterface<LargeRow> {};

TEST_P(LargeOperations, AreTakenAFewAtATime) {
  const ULONG64 file = Open("\\target", CREATE_ALWAYS);
  ASSERT_NE(file, 0u);
  Datagram datagram;
  datagram.contentType = ContentType::kFileSystemOperation;
  datagram.compression = Compression::kZlib;
  if (GetParam().security) {
    auto set = Below<SetFileSecurityOperation>("", file);
    set.securityDescriptor.assign(60u << 20, '\0');
    set.length = static_cast<DWORD>(set.securityDescriptor.size());
    datagram.operationType = OperationType::kSetFileSecurity;
    datagram.data = test_support::VChanTestPeer::Deflate(WriteOperation(set));
  } else {
    // A handle the plug-in never gave: refused once the record is read.
    auto write = Below<WriteFileOperation>("", 0x4242);
    write.buffer.assign(60u << 20, 'w');
    write.numberOfBytesToWrite = static_cast<DWORD>(write.buffer.size());
    datagram.operationType = OperationType::kWriteFile;
    datagram.data = test_support::VChanTestPeer::Deflate(WriteOperation(write));
  }
  StartMeasuring();
  Gate::Instance().Set(false);
  std::set<UINT32> ids;
  for (int i = 0; i < GetParam().count; ++i) ids.insert(SendDatagram(datagram));
  // The peer reads no replies: once the first fills the channel, the
  // workers wait, and the receive side stops taking datagrams when the
  // operations held fill their budget, leaving the rest with the host.
  Gate::Instance().Set(false);
  EXPECT_TRUE(test_support::eventually(
      [&] { return LogCount("operations of") >= 1 && m_host->PendingForPlugin() > 0; },
      // Inflating and reading 40 descriptors of 60 MiB takes over a minute
      // on a slow two-core machine: the deadline only guards against a hang.
      std::chrono::seconds(240)));
  ReadAgainAndCheck(ids);
}

INSTANTIATE_TEST_SUITE_P(Shapes, LargeOperations,
                         ::testing::Values(LargeRow{"writes", 16, false},
                                           LargeRow{"security_descriptors", 40, true}),
                         [](const ::testing::TestParamInfo<LargeRow>& info) {
                           return std::string(info.param.name);
                         });

// Operations whose replies are large, while the peer reads none: the workers
// stop making replies once those not sent fill their budget.
TEST_F(Flood, LargeRepliesThePeerDoesNotReadAreBounded) {
  {
    std::string data(16u << 20, 'r');
    WriteLocalFile(m_drives.folder('D') + "/big.bin", data);
  }
  const ULONG64 file = Open("\\big.bin", OPEN_EXISTING);
  ASSERT_NE(file, 0u);
  StartMeasuring();
  Gate::Instance().Set(false);
  std::set<UINT32> ids;
  for (int i = 0; i < 40; ++i) {
    auto read = Below<ReadFileOperation>("", file);
    read.bufferLength = 8u << 20;
    read.offset = static_cast<LONG>((i % 2) * (8u << 20));
    ids.insert(Send(read));
  }
  // Settled: each of the four workers streams a reply the peer does not
  // take, or waits for room.
  EXPECT_TRUE(test_support::eventually(
      [&] { return LogCount("Sending reply to operation id") >= 4 || LogCount("replies of") >= 1; },
      std::chrono::seconds(60)));
  ReadAgainAndCheck(ids);
}

// Listings of a large folder, eight at a time, while the peer reads none.
TEST_F(Flood, LargeListingsThePeerDoesNotReadAreBounded) {
  ::mkdir((m_drives.folder('D') + "/many").c_str(), 0755);
  std::string stem;
  for (int i = 0; i < 80; ++i) stem += "\xe9\xa6\x99";
  for (int i = 0; i < 14000; ++i) {
    const int fd = ::open((m_drives.folder('D') + "/many/" + stem + std::to_string(i)).c_str(),
                          O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  StartMeasuring();
  Gate::Instance().Set(false);
  std::set<UINT32> ids;
  for (int i = 0; i < 8; ++i) ids.insert(Send(Below<FindFilesOperation>("\\many")));
  // Settled: every worker has made a reply it cannot hand on, or waits.
  EXPECT_TRUE(test_support::eventually(
      [&] { return LogCount("Sending reply to operation id") >= 4 || LogCount("replies of") >= 1; },
      std::chrono::seconds(60)));
  ReadAgainAndCheck(ids);
}

// Ids that are never finished, each of many empty parts.
TEST_F(Flood, UnfinishedIdsOfEmptyPartsAreBounded) {
  StartMeasuring();
  for (UINT32 round = 0; round < 2048; ++round) {
    std::vector<std::string> parts;
    for (UINT32 id = 1000; id < 1064; ++id) {
      Datagram part;
      part.contentType = ContentType::kFileSystemOperation;
      part.id = id;
      part.partsRemaining = 65534;
      part.operationType = OperationType::kWriteFile;
      parts.push_back(SerializeDatagram(part));
    }
    ASSERT_TRUE(m_host->Deliver(std::move(parts)));
  }
  EXPECT_TRUE(test_support::eventually([&] { return m_host->PendingForPlugin() == 0; }, std::chrono::seconds(60)));
  ExpectPeakWithinBound();
  // The plug-in still serves.
  const ULONG64 file = Open("\\after", CREATE_ALWAYS);
  EXPECT_NE(file, 0u);
}

// A peer that reads nothing and repeats its version acknowledgement: the
// drives (D and E) are announced for the first acknowledgement only, each
// further one is logged and dropped, so nothing piles up in the send queue.
TEST_F(Flood, RepeatedAcknowledgementsAnnounceTheDrivesOnce) {
  constexpr size_t kAcks = 20000;
  Gate::Instance().Set(false);
  Datagram ack;
  ack.contentType = ContentType::kProtocolVersionAck;
  const std::string bytes = SerializeDatagram(ack);
  for (size_t i = 0; i < kAcks; ++i)
    ASSERT_TRUE(m_host->DeliverStreamed(bytes.data(), bytes.size(), i + 1 == kAcks));
  EXPECT_TRUE(test_support::eventually(
      [&] { return LogCount("Dropped a repeated protocol version acknowledgement") == kAcks; },
      std::chrono::seconds(60)));
  const UINT32 id = Send(Below<FlushFileBuffersOperation>(""));
  Gate::Instance().Set(true);
  EXPECT_TRUE(Gate::Instance().WaitForAnswers({id}));
  EXPECT_EQ(Gate::Instance().Mounts(), 2u);
  EXPECT_EQ(LogCount("Got protocol version acknowledged datagram"), 1u);
}

// Announcements the peer has not read count against the replies' budget
// like replies do: once they fill it, no reply is made until the peer reads.
TEST_F(Flood, AnnouncementsNotReadFillTheRepliesBudget) {
  ASSERT_TRUE(test_support::eventually([&] { return Gate::Instance().Mounts() == 2; },
                                       std::chrono::seconds(20)));
  Gate::Instance().Set(false);
  for (int i = 0; i < 200; ++i) m_host->MountDrive(u"Q:\\");
  const UINT32 id = Send(Below<FlushFileBuffersOperation>(""));
  EXPECT_TRUE(test_support::eventually([&] { return LogCount("replies of") >= 1; },
                                       std::chrono::seconds(20)));
  EXPECT_EQ(LogCount("Sending reply to operation id"), 0u);
  Gate::Instance().Set(true);
  EXPECT_TRUE(Gate::Instance().WaitForAnswers({id}));
  EXPECT_EQ(Gate::Instance().Mounts(), 202u);
}

}  // namespace
