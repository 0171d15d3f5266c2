// The parts of one reply on their way from the worker that writes them to
// the send thread: a few buffers of the largest datagram size, filled in
// order and handed back once sent, so that a reply of any length holds only
// these. Each reply has a ring of its own: workers that shared buffers could
// each hold some while waiting for the others' parts to go out.
#ifndef VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_PART_RING_H
#define VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_PART_RING_H

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

class PartRing {
 public:
  // `slots` buffers (at least 2) of `slotSize` bytes for a reply of `parts`
  // parts; `charge` (a budget's token) is held as long as the ring.
  PartRing(std::size_t slots, std::size_t slotSize, std::size_t parts, std::shared_ptr<void> charge = nullptr);
  PartRing(const PartRing&) = delete;
  PartRing& operator=(const PartRing&) = delete;

  // The writer's side: the next free buffer (waits while every buffer holds
  // a part not yet sent), or nullptr once stopped; then the length written.
  char* WaitForRoom();
  void Commit(std::size_t length);

  // The sender's side: the next part in order (waits for it), or false once
  // every part was taken or the ring stopped; then Release once it is sent.
  bool WaitForPart(const char** data, std::size_t* length);
  void Release();

  // Wakes both sides for good.
  void Stop();

  std::size_t Parts() const { return m_parts; }
  std::size_t Slots() const { return m_slots; }
  std::size_t SlotSize() const { return m_slotSize; }
  // The parts written and not yet released (at most Slots()).
  std::size_t Filled() const;

 private:
  const std::size_t m_slots;
  const std::size_t m_slotSize;
  const std::size_t m_parts;
  std::unique_ptr<char[]> m_buffers;
  std::unique_ptr<std::size_t[]> m_lengths;
  std::shared_ptr<void> m_charge;

  mutable std::mutex m_mutex;
  std::condition_variable m_roomFreed;
  std::condition_variable m_partReady;
  std::size_t m_committed = 0;  // parts written
  std::size_t m_released = 0;   // parts sent
  bool m_taken = false;         // the sender holds part m_released
  bool m_writerWaits = false;
  bool m_senderWaits = false;
  bool m_stopped = false;
};

#endif  // VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_PART_RING_H
