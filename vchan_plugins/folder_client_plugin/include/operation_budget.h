// Bounds what the plug-in holds for the peer: a budget of datagrams and
// bytes, each datagram counted from the moment it is held until the last
// pointer to it is gone. The plug-in keeps two: one for operations (joined,
// waiting for a worker or being run), before which the receive side waits,
// so it takes no further datagram while the budget is full; and one for
// replies not yet written, before which a worker waits to start the next
// operation. A peer that sends faster than the operations run, or stops
// reading the replies, thus meets a bound on memory, not queues that grow
// without end.
#ifndef VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_OPERATION_BUDGET_H
#define VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_OPERATION_BUDGET_H

#include <cstddef>
#include <memory>

#include "datagram.h"
#include "datagram_assembly.h"

struct OperationBudgetLimits {
  std::size_t maxDatagrams = 128;    // operations and replies held at once
  std::size_t maxBytes = 32u << 20;  // their data together
};

class OperationBudget {
 public:
  using Limits = OperationBudgetLimits;

  explicit OperationBudget(const Limits& limits = Limits());
  ~OperationBudget();
  OperationBudget(const OperationBudget&) = delete;
  OperationBudget& operator=(const OperationBudget&) = delete;

  // The datagram, counted against the budget until the last pointer to it is
  // gone (the budget may be destroyed first).
  std::shared_ptr<Datagram> Hold(Datagram&& datagram);
  std::shared_ptr<AssembledOperation> Hold(AssembledOperation&& operation);
  // `bytes` held elsewhere (a reply's part buffers), counted as one datagram
  // until the token is gone.
  std::shared_ptr<void> HoldBytes(std::size_t bytes);

  // Whether there is room for another operation: below both caps, with
  // `otherBytes` held elsewhere for what is on its way counted with the
  // bytes, or nothing held at all (a single operation larger than the caps
  // still passes, alone).
  bool HasRoom(std::size_t otherBytes = 0) const;
  // Waits until HasRoom(otherBytes) or Stop(); false when stopped.
  bool WaitForRoom(std::size_t otherBytes = 0);
  // Wakes every waiter for good.
  void Stop();

  std::size_t HeldDatagrams() const;
  std::size_t HeldBytes() const;
  const Limits& GetLimits() const { return m_limits; }

 private:
  struct State;
  Limits m_limits;
  std::shared_ptr<State> m_state;
};

#endif  // VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_OPERATION_BUDGET_H
