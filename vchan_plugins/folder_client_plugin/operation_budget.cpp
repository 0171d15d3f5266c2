/*
 * Keeps the budget's counts in a State shared by the budget and by the deleter of each pointer it
 * hands out, so a held datagram may outlive the budget. Hold and HoldBytes add one datagram and
 * its bytes under the mutex. The deleter removes them and notifies waiters, which is what wakes
 * WaitForRoom. Stop sets a flag that makes every wait return false.
 */
#include "operation_budget.h"

#include <condition_variable>
#include <mutex>

struct OperationBudget::State {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t datagrams = 0;
  std::size_t bytes = 0;
  bool stopped = false;

  // Under the mutex.
  bool Roomy(const Limits& limits, std::size_t other) const {
    // Writing other < maxBytes - bytes, after checking bytes < maxBytes, avoids both overflow and
    // wraparound. For example, with 32 MiB allowed, 30 MiB held and 3 MiB other, 3 is not below 2,
    // so there is no room.
    return datagrams == 0 || (datagrams < limits.maxDatagrams && bytes < limits.maxBytes &&
                              other < limits.maxBytes - bytes);
  }
};

OperationBudget::OperationBudget(const Limits& limits)
    : m_limits(limits), m_state(std::make_shared<State>()) {}

OperationBudget::~OperationBudget() { Stop(); }

namespace {

// Counts `bytes` against the budget until the returned pointer's last copy is
// gone, which also deletes what it points to.
template <class T, class State>
std::shared_ptr<T> Counted(std::unique_ptr<T> held, std::size_t bytes, const std::shared_ptr<State>& state) {
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    ++state->datagrams;
    state->bytes += bytes;
  }
  // The deleter keeps its own copy of state, so the counts stay valid after the budget is gone.
  return std::shared_ptr<T>(held.release(), [state, bytes](T* gone) {
    delete gone;
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      --state->datagrams;
      state->bytes -= bytes;
    }
    state->changed.notify_all();
  });
}

}  // namespace

std::shared_ptr<Datagram> OperationBudget::Hold(Datagram&& datagram) {
  // Capacity is counted rather than size, so reserved but unused memory counts too.
  const std::size_t bytes = datagram.data.capacity();
  return Counted(std::make_unique<Datagram>(std::move(datagram)), bytes, m_state);
}

std::shared_ptr<void> OperationBudget::HoldBytes(std::size_t bytes) {
  // The one-char allocation is only a token; the bytes it stands for live elsewhere.
  return Counted(std::make_unique<char>(), bytes, m_state);
}

std::shared_ptr<AssembledOperation> OperationBudget::Hold(AssembledOperation&& operation) {
  const std::size_t bytes = operation.HeldBytes();
  return Counted(std::make_unique<AssembledOperation>(std::move(operation)), bytes, m_state);
}

bool OperationBudget::HasRoom(std::size_t otherBytes) const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->Roomy(m_limits, otherBytes);
}

bool OperationBudget::WaitForRoom(std::size_t otherBytes) {
  std::unique_lock<std::mutex> lock(m_state->mutex);
  m_state->changed.wait(lock, [&] { return m_state->stopped || m_state->Roomy(m_limits, otherBytes); });
  return !m_state->stopped;
}

void OperationBudget::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->stopped = true;
  }
  m_state->changed.notify_all();
}

std::size_t OperationBudget::HeldDatagrams() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->datagrams;
}

std::size_t OperationBudget::HeldBytes() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->bytes;
}
