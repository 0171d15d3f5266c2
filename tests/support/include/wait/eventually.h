// Waiting on a condition with a deadline instead of sleeping: a test pumps
// whatever must run (a client's update(), Qt events) until the condition
// holds or the deadline passes. The deadline only stops a hang; a test never
// depends on how long anything takes.
#pragma once

#include <dirent.h>

#include <chrono>
#include <cstddef>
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

// Keeps pumping for the whole span, for checks that nothing more happens.
inline void pump_for(std::chrono::milliseconds span, const std::function<void()>& pump) {
  pump_until([] { return false; }, span, pump);
}

// The common case: a condition set by another thread, nothing to pump.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  return pump_until(done, deadline);
}

// The number of threads this process runs now (0 when it cannot be read):
// a test takes it before starting a worker and waits for it to come back.
inline std::size_t thread_count() {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return 0;
  std::size_t n = 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ++n;
  }
  closedir(tasks);
  return n;
}

// The threads of the process before the code under test starts any. A first
// thread is started and joined so that a sanitizer's helper thread, which
// starts with the first thread, is already counted.
inline std::size_t baseline_thread_count() {
  std::thread([] {}).join();
  return thread_count();
}

// Waits until the process runs at most `n` threads.
inline bool threads_back_to(std::size_t n,
                            std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  return eventually([n] { return thread_count() <= n; }, deadline);
}

}  // namespace test_support
