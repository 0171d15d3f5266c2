// Waiting on a condition with a deadline instead of sleeping: a test pumps
// whatever must run (a client's update(), Qt events) until the condition
// holds or the deadline passes.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace test_support {

// Calls pump() (if given) and checks done() until done() holds or the
// deadline passes. Returns whether done() held. Between passes it yields for a
// millisecond so that other threads get the processor.
inline bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds deadline,
                       const std::function<void()>& pump = {}) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (pump) pump();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The common case: a condition set by another thread, nothing to pump.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  return pump_until(done, deadline);
}

}  // namespace test_support
