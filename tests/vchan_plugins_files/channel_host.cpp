// Operations reach the plug-in library through the fake channel host: the
// test peer sends each as an operation datagram (split to the host's size)
// and the reply is joined from the datagrams the plug-in sends back. The
// host's table is handed over with its send function replaced by one that
// joins replies as they leave, so that waiting for one reply does not
// re-read every datagram sent before it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "datagram.h"
#include "datagram_assembly.h"
#include "dispatch_support.h"
#include "vchan_host.h"
#include "vchan_peer.h"
#include "win32_files.h"

namespace files_test {

namespace {

// The default size, so that replies and operations travel in many parts.
constexpr UINT32 kDatagramSize = kDefaultMaxDatagramSize;

class ReplyCollector {
 public:
  void Add(const std::string& bytes) {
    Datagram datagram = DeserializeDatagram(bytes);
    std::lock_guard<std::mutex> guard(m_mutex);
    if (datagram.contentType == ContentType::kProtocolVersion) {
      m_versionSeen = true;
    } else if (datagram.contentType == ContentType::kOperationReply) {
      const UINT32 id = datagram.id;
      const bool last = datagram.partsRemaining == 0;
      m_parts[id].push_back(std::move(datagram));
      if (!last) return;
      m_replies[id] = JoinDatagramParts(m_parts[id]);
      m_parts.erase(id);
    } else {
      return;
    }
    m_arrived.notify_all();
  }

  bool WaitForVersion() {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_arrived.wait_for(lock, std::chrono::seconds(30), [&] { return m_versionSeen; });
  }

  // The time-out only guards against a hang.
  bool Take(UINT32 id, Datagram* reply) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_arrived.wait_for(lock, std::chrono::seconds(60), [&] { return m_replies.count(id) != 0; })) {
      return false;
    }
    *reply = std::move(m_replies[id]);
    m_replies.erase(id);
    return true;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_arrived;
  bool m_versionSeen = false;
  std::map<UINT32, std::vector<Datagram>> m_parts;
  std::map<UINT32, Datagram> m_replies;
};

ReplyCollector& Collector() {
  static ReplyCollector collector;
  return collector;
}

std::atomic<int> g_oversizeSends{0};

INT WINAPI CollectingSend(VChanHandle, const void* bytes, UINT32 byteCount, UINT32) {
  if (byteCount > kDatagramSize) {
    ++g_oversizeSends;
    return 1;
  }
  Collector().Add(std::string(static_cast<const char*>(bytes), byteCount));
  return 0;
}

struct Plugin {
  std::unique_ptr<test_support::FakeVChanHost> host;
  std::unique_ptr<test_support::VChanTestPeer> peer;
  VChanHostApi table{};
  void* handle = nullptr;
  std::atomic<UINT32> nextId{1};
};

Plugin& Loaded() {
  static Plugin plugin;
  return plugin;
}

class PluginEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    Plugin& plugin = Loaded();
    test_support::FakeVChanHostOptions options;
    options.maxDatagramSize = kDatagramSize;
    plugin.host = std::make_unique<test_support::FakeVChanHost>(options);
    ASSERT_TRUE(plugin.host->Load(FOLDER_CLIENT_PLUGIN_PATH)) << plugin.host->LoadError();
    plugin.table = plugin.host->Table();
    plugin.table.send = &CollectingSend;
    ASSERT_EQ(plugin.host->InitWith(&plugin.table, &plugin.handle), 1);
    ASSERT_TRUE(Collector().WaitForVersion());
    plugin.peer = std::make_unique<test_support::VChanTestPeer>(*plugin.host, kDatagramSize);
    ASSERT_TRUE(plugin.peer->AcknowledgeVersion());
  }

  void TearDown() override {
    Plugin& plugin = Loaded();
    if (plugin.host && plugin.handle) {
      plugin.host->ExitWith(plugin.handle);
      // Whatever the peer left open is closed by the plug-in's exit.
      EXPECT_EQ(win32_standin::OpenFileHandleCount(), 0u);
    }
    plugin.peer.reset();
    plugin.host.reset();
    EXPECT_EQ(g_oversizeSends.load(), 0);
  }
};

const ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new PluginEnvironment);

}  // namespace

std::string SendOperation(std::int32_t operationType, const std::string& data) {
  Plugin& plugin = Loaded();
  if (!plugin.peer) {
    return "(the plug-in is not loaded)";
  }
  Datagram datagram;
  datagram.contentType = ContentType::kFileSystemOperation;
  datagram.id = plugin.nextId++;
  datagram.operationType = static_cast<OperationType>(operationType);
  datagram.data = data;
  Datagram reply;
  if (!plugin.peer->SendDatagram(datagram) || !Collector().Take(datagram.id, &reply)) {
    return "(no reply)";
  }
  return reply.data;
}

std::vector<std::string> PluginLog(int level) {
  Plugin& plugin = Loaded();
  return plugin.host ? plugin.host->LoggedTexts(level) : std::vector<std::string>();
}

// The plug-in's handles are the stand-in's: the test program opens none.
size_t PluginHandleCount() { return win32_standin::OpenFileHandleCount(); }

}  // namespace files_test
