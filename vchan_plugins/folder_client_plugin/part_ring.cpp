#include "part_ring.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Waits a while for `ready` before the caller sleeps: within one reply the
// other side is usually a few microseconds away, while a wake-up from sleep
// costs some 100 microseconds on an idle processor, longer than the sender
// takes to empty a whole ring; once both sides slept by turns, every ring
// would cost two of them.
template <class Ready>
bool SpinUntil(Ready&& ready) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
  for (unsigned i = 0;; ++i) {
    if (ready()) return true;
    if (i % 16 == 15) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::yield();
    }
  }
}

// Buffers of rings gone, kept for the next: a ring is some 256 KiB, which
// the allocator would otherwise map and fault in afresh for every read.
// Taking one never waits (a ring with none at hand gets a new one), so rings
// never wait on each other; a few are kept, as many as replies stream at once.
class RingBuffers {
 public:
  static RingBuffers& Get() {
    static RingBuffers buffers;
    return buffers;
  }
  std::unique_ptr<char[]> Take(std::size_t bytes) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
        if (it->first == bytes) {
          std::unique_ptr<char[]> buffer = std::move(it->second);
          m_kept.erase(it);
          return buffer;
        }
      }
    }
    return std::unique_ptr<char[]>(new char[bytes]);
  }
  void Give(std::size_t bytes, std::unique_ptr<char[]> buffer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_kept.size() < kKept) m_kept.emplace_back(bytes, std::move(buffer));
  }

 private:
  static constexpr std::size_t kKept = 4;
  std::mutex m_mutex;
  std::vector<std::pair<std::size_t, std::unique_ptr<char[]>>> m_kept;
};

}  // namespace

PartRing::PartRing(std::size_t slots, std::size_t slotSize, std::size_t parts, std::shared_ptr<void> charge)
    : m_slots(std::max<std::size_t>(slots, 2)),
      m_slotSize(slotSize),
      m_parts(parts),
      m_buffers(RingBuffers::Get().Take(m_slots * slotSize)),
      m_lengths(new std::size_t[m_slots]),
      m_charge(std::move(charge)) {}

PartRing::~PartRing() { RingBuffers::Get().Give(m_slots * m_slotSize, std::move(m_buffers)); }

// A side that sleeps is woken only once half the ring is ready for it (or
// the reply ends), so a long reply costs a few wake-ups per ring, not two
// per part. Neither side can sleep for good: the writer sleeps only when the
// ring is full, the sender only when it is empty, and each of those states
// is past the other's threshold. Each side sets its flag before it looks at
// the other's count for the last time, and the other moves its count before
// it looks at the flag (all sequentially consistent), so one of the two
// always sees the other.
char* PartRing::WaitForRoom() {
  const std::size_t committed = m_committed.load(std::memory_order_relaxed);
  auto roomy = [&] { return m_stopped.load() || committed - m_released.load() < m_slots; };
  if (committed == m_parts) return nullptr;
  if (!SpinUntil(roomy)) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_writerSleeps = true;
    m_roomFreed.wait(lock, roomy);
    m_writerSleeps = false;
  }
  return m_stopped.load() ? nullptr : Slot(committed);
}

void PartRing::Commit(std::size_t length) {
  const std::size_t committed = m_committed.load(std::memory_order_relaxed);
  m_lengths[committed % m_slots] = length;
  m_committed.store(committed + 1);
  Wake(m_senderSleeps, committed + 1 - m_released.load() >= m_slots / 2 || committed + 1 == m_parts, m_partReady);
}

bool PartRing::WaitForPart(const char** data, std::size_t* length) {
  const std::size_t released = m_released.load(std::memory_order_relaxed);
  auto ready = [&] { return m_stopped.load() || m_committed.load() > released; };
  if (released == m_parts) return false;
  if (!SpinUntil(ready)) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_senderSleeps = true;
    m_partReady.wait(lock, ready);
    m_senderSleeps = false;
  }
  if (m_stopped.load()) return false;
  *data = Slot(released);
  *length = m_lengths[released % m_slots];
  m_taken = true;
  return true;
}

void PartRing::Release() {
  if (!m_taken) return;
  m_taken = false;
  const std::size_t released = m_released.load(std::memory_order_relaxed) + 1;
  m_released.store(released);
  Wake(m_writerSleeps, m_slots - (m_committed.load() - released) >= m_slots / 2, m_roomFreed);
}

void PartRing::Wake(const std::atomic<bool>& sleeps, bool ready, std::condition_variable& condition) {
  if (!sleeps.load() || !ready) return;
  // Taking the mutex orders this with the sleeper's last look: it is either
  // before that look (which then sees the count) or already waiting.
  { std::lock_guard<std::mutex> lock(m_mutex); }
  condition.notify_one();
}

void PartRing::Stop() {
  m_stopped = true;
  { std::lock_guard<std::mutex> lock(m_mutex); }
  m_roomFreed.notify_all();
  m_partReady.notify_all();
}

std::size_t PartRing::Filled() const { return m_committed.load() - m_released.load(); }
