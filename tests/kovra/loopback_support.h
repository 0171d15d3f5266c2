// Pumping a client against a real loopback endpoint until something happened.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "i_update.h"

namespace kovra_test {

// Calls update() every few milliseconds until done() or a generous safety
// limit (a hang fails the test instead of blocking the run). True when done.
inline bool pump_until(iUpdate& client, const std::function<bool()>& done,
                       std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto stop_at = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > stop_at) return false;
    client.update();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Keeps pumping for a while, for checks that nothing more happens.
inline void pump_for(iUpdate& client, std::chrono::milliseconds span) {
  const auto stop_at = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < stop_at) {
    client.update();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace kovra_test
