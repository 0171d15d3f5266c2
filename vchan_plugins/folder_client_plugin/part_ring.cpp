#include "part_ring.h"

#include <algorithm>

PartRing::PartRing(std::size_t slots, std::size_t slotSize, std::size_t parts, std::shared_ptr<void> charge)
    : m_slots(std::max<std::size_t>(slots, 2)),
      m_slotSize(slotSize),
      m_parts(parts),
      m_buffers(new char[m_slots * slotSize]),
      m_lengths(new std::size_t[m_slots]),
      m_charge(std::move(charge)) {}

// Each side wakes the other only once half the ring is ready for it (or the
// reply ends), so a reply of thousands of parts costs a few hand-overs per
// ring, not two per part. Neither side can wait forever: the writer waits
// only when the ring is full, the sender only when it is empty, and each of
// those states is past the other's threshold.
char* PartRing::WaitForRoom() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_stopped && m_committed - m_released == m_slots) {
    m_writerWaits = true;
    m_roomFreed.wait(lock);
    m_writerWaits = false;
  }
  if (m_stopped || m_committed == m_parts) return nullptr;
  return m_buffers.get() + (m_committed % m_slots) * m_slotSize;
}

void PartRing::Commit(std::size_t length) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_lengths[m_committed % m_slots] = length;
  ++m_committed;
  const bool wake = m_senderWaits && (m_committed - m_released >= m_slots / 2 || m_committed == m_parts);
  lock.unlock();
  if (wake) m_partReady.notify_one();
}

bool PartRing::WaitForPart(const char** data, std::size_t* length) {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_stopped && m_released < m_parts && m_committed == m_released) {
    m_senderWaits = true;
    m_partReady.wait(lock);
    m_senderWaits = false;
  }
  if (m_stopped || m_released == m_parts) return false;
  const std::size_t slot = m_released % m_slots;
  *data = m_buffers.get() + slot * m_slotSize;
  *length = m_lengths[slot];
  m_taken = true;
  return true;
}

void PartRing::Release() {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!m_taken) return;
  m_taken = false;
  ++m_released;
  const bool wake = m_writerWaits && m_slots - (m_committed - m_released) >= m_slots / 2;
  lock.unlock();
  if (wake) m_roomFreed.notify_one();
}

void PartRing::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
  }
  m_roomFreed.notify_all();
  m_partReady.notify_all();
}

std::size_t PartRing::Filled() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_committed - m_released;
}
