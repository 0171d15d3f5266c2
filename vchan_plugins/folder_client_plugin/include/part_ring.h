// The parts of one reply on their way from the worker that writes them to
// the send thread: a few buffers of the largest datagram size, filled in
// order and handed back once sent, so that a reply of any length holds only
// these. Each reply has a ring of its own: workers that shared buffers could
// each hold some while waiting for the others' parts to go out.
#ifndef VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_PART_RING_H
#define VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_PART_RING_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

// Where a reply's parts are written one after the other: room for the next
// part (nullptr once no more may be written), then its length.
class IPartSink {
 public:
  virtual char* WaitForRoom() = 0;
  virtual void Commit(std::size_t length) = 0;

 protected:
  ~IPartSink() = default;
};

class PartRing : public IPartSink {
 public:
  static constexpr std::size_t kPartsUnknown = static_cast<std::size_t>(-1);

  // `slots` buffers (at least 2) of `slotSize` bytes for a reply of `parts`
  // parts (or kPartsUnknown, for SetParts before the first Commit);
  // `charge` (a budget's token) is held as long as the ring.
  PartRing(std::size_t slots, std::size_t slotSize, std::size_t parts, std::shared_ptr<void> charge = nullptr);
  ~PartRing();
  PartRing(const PartRing&) = delete;
  PartRing& operator=(const PartRing&) = delete;

  // The writer's side: the next free buffer (waits while every buffer holds
  // a part not yet sent), or nullptr once every part was written or the ring
  // stopped; then the length written into it.
  char* WaitForRoom() override;
  void Commit(std::size_t length) override;
  void SetParts(std::size_t parts) { m_parts = parts; }

  // The sender's side: the next part in order (waits for it), or false once
  // every part was taken or the ring stopped; then Release once it is sent.
  bool WaitForPart(const char** data, std::size_t* length);
  void Release();

  // Wakes both sides for good.
  void Stop();

  std::size_t Parts() const { return m_parts.load(); }
  std::size_t Slots() const { return m_slots; }
  std::size_t SlotSize() const { return m_slotSize; }
  // The parts written and not yet released (at most Slots()).
  std::size_t Filled() const;

 private:
  char* Slot(std::size_t part) const { return m_buffers.get() + (part % m_slots) * m_slotSize; }
  // Wakes the other side if it sleeps and `ready` holds for it.
  void Wake(const std::atomic<bool>& sleeps, bool ready, std::condition_variable& condition);

  const std::size_t m_slots;
  const std::size_t m_slotSize;
  std::atomic<std::size_t> m_parts;  // set by the writer before its first part
  std::unique_ptr<char[]> m_buffers;
  std::unique_ptr<std::size_t[]> m_lengths;
  std::shared_ptr<void> m_charge;

  // One writer and one sender: each moves its own count, and reads the
  // other's without a lock; the mutex is only for sleeping.
  std::atomic<std::size_t> m_committed{0};  // parts written
  std::atomic<std::size_t> m_released{0};   // parts sent
  std::atomic<bool> m_stopped{false};
  std::atomic<bool> m_writerSleeps{false};
  std::atomic<bool> m_senderSleeps{false};
  bool m_taken = false;  // the sender holds part m_released (the sender's own)

  std::mutex m_mutex;
  std::condition_variable m_roomFreed;
  std::condition_variable m_partReady;
};

#endif  // VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_PART_RING_H
