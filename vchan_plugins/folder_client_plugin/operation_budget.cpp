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
  bool Roomy(const Limits& limits) const {
    return datagrams == 0 || (datagrams < limits.maxDatagrams && bytes < limits.maxBytes);
  }
};

OperationBudget::OperationBudget(const Limits& limits)
    : m_limits(limits), m_state(std::make_shared<State>()) {}

OperationBudget::~OperationBudget() { Stop(); }

std::shared_ptr<Datagram> OperationBudget::Hold(Datagram&& datagram) {
  const std::size_t bytes = datagram.data.capacity();
  auto held = std::make_unique<Datagram>(std::move(datagram));
  std::shared_ptr<State> state = m_state;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    ++state->datagrams;
    state->bytes += bytes;
  }
  return std::shared_ptr<Datagram>(held.release(), [state, bytes](Datagram* gone) {
    delete gone;
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      --state->datagrams;
      state->bytes -= bytes;
    }
    state->changed.notify_all();
  });
}

bool OperationBudget::HasRoom() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->Roomy(m_limits);
}

bool OperationBudget::WaitForRoom() {
  std::unique_lock<std::mutex> lock(m_state->mutex);
  m_state->changed.wait(lock, [this] { return m_state->stopped || m_state->Roomy(m_limits); });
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
