// The clock of the transport's deadlines (the connect deadline, the exchange
// time-out): the steady clock, plus an offset that only tests move, so that a
// test sees a deadline pass without waiting for it in real time. A transport
// notices a move at its next update() and fires what has fallen due.
#pragma once

#include <atomic>
#include <chrono>

#include <boost/asio/basic_waitable_timer.hpp>

class TransportClock {
 public:
  using duration = std::chrono::steady_clock::duration;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<TransportClock, duration>;
  static constexpr bool is_steady = true;

  static time_point now() noexcept {
    return time_point(std::chrono::steady_clock::now().time_since_epoch() +
                      duration(offset().load()));
  }

  // Test seam: moves this process's transport clock forward.
  static void advance(duration by) {
    offset() += by.count();
    ++moves();
  }
  // How often the clock was moved (0 outside tests).
  static unsigned long moved() { return moves().load(); }

 private:
  static std::atomic<rep>& offset() {
    static std::atomic<rep> ticks{0};
    return ticks;
  }
  static std::atomic<unsigned long>& moves() {
    static std::atomic<unsigned long> count{0};
    return count;
  }
};

using TransportTimer = boost::asio::basic_waitable_timer<TransportClock>;
