// A transport that runs another, already connected IHttpsXmlClient on a
// worker thread of its own. The owner's calls are queued for the worker,
// which performs them one at a time and drives the wrapped client until the
// work is done; completions come back through a second queue and run inside
// the owner's update(). After an interval without a call the worker runs a
// keep-alive function, so the broker sees a request while the owner is idle.
#pragma once

#include <atomic>
#include <boost/core/noncopyable.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "i_https_xml_client.h"

// An unbounded queue under a mutex, whose takers may wait. Adding never
// waits. close() wakes every taker; from then on takers return false at
// once (elements still queued stay unreturned).
//
// The owner polls its completion queue on every pass of its loop and the
// worker usually gets its next call right after it finished the last one,
// so two things keep a hand-off cheap: an empty queue is seen without taking
// the lock, and a taker spins briefly before it goes to sleep on the
// condition variable (a sleeping thread costs a wake-up of tens of
// microseconds, as much as a whole exchange on loopback).
template <typename T>
class bounded_buffer : private boost::noncopyable {
 public:
  bounded_buffer() = default;

  void push_back(const T& item) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_queue.push_back(item);
      m_size.store(m_queue.size(), std::memory_order_release);
    }
    m_not_empty.notify_one();
  }

  // Waits while the queue is empty; false when the queue was closed.
  bool pop_front(T& item) {
    spin_while_empty();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_not_empty.wait(lock, [this] { return m_closed || !m_queue.empty(); });
    return take_locked(item);
  }

  // Like pop_front, but each wait lasts at most the duration, counted from
  // when that wait starts; false when a wait ran out (or the queue closed).
  bool timed_pop_front(T& item, const boost::posix_time::time_duration& duration) {
    spin_while_empty();
    const std::chrono::microseconds limit(duration.total_microseconds());
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_closed && m_queue.empty()) {
      if (m_not_empty.wait_for(lock, limit) == std::cv_status::timeout) break;
    }
    return take_locked(item);
  }

  // Takes the front element without waiting; false when there is none.
  bool try_pop_front(T& item) {
    if (m_size.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    return take_locked(item);
  }

  void close() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_closed = true;
      m_size.store(m_queue.size() + 1, std::memory_order_release);  // wakes spinners
    }
    m_not_empty.notify_all();
  }

 private:
  // How long a taker spins before it sleeps.
  static constexpr std::chrono::microseconds kSpin{50};

  void spin_while_empty() const {
    if (m_size.load(std::memory_order_acquire) != 0) return;
    const auto until = std::chrono::steady_clock::now() + kSpin;
    do {
      std::this_thread::yield();
      if (m_size.load(std::memory_order_acquire) != 0) return;
    } while (std::chrono::steady_clock::now() < until);
  }

  bool take_locked(T& item) {
    if (m_closed || m_queue.empty()) return false;
    item = std::move(m_queue.front());
    m_queue.pop_front();
    m_size.store(m_queue.size(), std::memory_order_release);
    return true;
  }

  std::deque<T> m_queue;
  std::mutex m_mutex;
  std::condition_variable m_not_empty;
  bool m_closed = false;
  // The queue's size (or more once closed), readable without the lock.
  std::atomic<std::size_t> m_size{0};
};

class HttpsXmlClientKeepAlive : public IHttpsXmlClient {
 public:
  typedef std::function<void()> Call;

  // Starts the worker thread; client must not be null.
  explicit HttpsXmlClientKeepAlive(std::shared_ptr<IHttpsXmlClient> client);
  // Returns once the worker thread has ended, within a bounded time that no
  // broker can stretch. Calls not yet taken are never performed and queued
  // completions never run. An exchange under way is ended (the wrapped
  // client is cancelled). After finish_queued_calls_then_stop the calls
  // queued before it are first given up to a second to be answered.
  ~HttpsXmlClientKeepAlive() override;

  void connect(const std::string& url, Security::Modes mode, ConnectionHandler handler,
               const boost::posix_time::time_duration& timeout,
               const std::string& default_port) override;
  void cancel() override;
  // Runs queued completions on the calling thread; with wait, waits for the
  // first one without limit.
  void update(bool wait) override;
  // Also stops keep-alive calls until new parameters are set.
  void disconnect() override;
  void delete_cookies() override;
  void http_post(const std::string& xml, const HttpPostHandler& handler) override;
  void http_post_with_xml_path(const std::string& path, const std::string& xml,
                               const HttpPostHandler& handler) override;
  // These two reach the wrapped client at once, on the calling thread.
  boost::asio::ssl::context& get_ssl_context() override;
  void abort_connection() override;
  // Queues an empty completion: the update(true) under way, or the next one,
  // returns once it has run.
  void interrupt_update() override;

  // Takes effect at the worker's next wait. An interval that is
  // not-a-date-time, infinite or not positive means no keep-alive. The
  // function runs on the worker thread; it may post through this object.
  // Once this returns the previous function is never called again: a call of
  // it that is running is waited for (unless this is called from within it).
  // Do not call this, nor destroy this object, while holding a lock that the
  // function takes.
  void set_keepalive_parameters(const boost::posix_time::time_duration& interval, Call function);

  // Lets the calls queued so far still go out: the worker performs them,
  // and the destructor gives their answers a bounded time to come. No
  // keep-alive is sent from now on, and later calls are never performed.
  // Completions of the calls still reach update() while this object lives.
  void finish_queued_calls_then_stop();

  // The waits for a call that the worker has begun so far, by whether the
  // keep-alive interval may end them.
  struct Waits {
    std::size_t without_limit = 0;
    std::size_t until_keepalive = 0;
  };

 private:
  // Tests read the waits begun, to see that the worker has settled into a
  // wait and of which kind.
  friend class HttpsXmlClientKeepAliveTestPeer;
  Waits waits_begun() const;

  struct State;

  static void process_queues_on_thread(std::shared_ptr<State> state);
  static void drive_client(State& state);
  static void connection_handler(const std::weak_ptr<State>& state, Result result,
                                 const ConnectionHandler& handler);
  static void post_handler(const std::weak_ptr<State>& state, PostResult result,
                           const HttpPostHandler& handler);

  ConnectionHandler wrap(const ConnectionHandler& handler) const;
  HttpPostHandler wrap(const HttpPostHandler& handler) const;

  // Queues, wrapped client and keep-alive settings, shared with the worker
  // and (weakly) with the wrapped handlers.
  std::shared_ptr<State> m_state;
  std::shared_ptr<std::thread> m_thread;
};
