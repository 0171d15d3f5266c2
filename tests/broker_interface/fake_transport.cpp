/*
 * A fake transport for tests that records each call it gets as an event string, along with the
 * thread that made it. A connect or post also stores a completion, and update(true) later runs it,
 * which records "done" and calls the handler. One mutex guards all state, and each record wakes
 * test threads waiting in wait_for, wait_for_count or wait_until_stalled. A stall requested
 * beforehand makes the next update(true) mark itself stalled and block until release().
 */
#include "fake_transport.h"

#include <algorithm>

FakeTransport::~FakeTransport() = default;

// Callers already hold m_mutex, including completions run from update().
void FakeTransport::record(const std::string& event) {
  m_events.push_back(event);
  m_threads.push_back(std::this_thread::get_id());
  m_changed.notify_all();
}

void FakeTransport::connect(const std::string& url, Security::Modes, ConnectionHandler handler,
                            const boost::posix_time::time_duration&, const std::string&) {
  std::lock_guard<std::mutex> lock(m_mutex);
  record("connect " + url);
  // A later connect or post overwrites a completion that has not run yet, so only the latest
  // exchange ever completes.
  m_pending = [this, url, handler] {
    record("done " + url);
    Result result;
    result.verified = true;
    if (handler) handler(result);
  };
}

void FakeTransport::http_post(const std::string& xml, const HttpPostHandler& handler) {
  http_post_with_xml_path("/broker/xml", xml, handler);
}

void FakeTransport::http_post_with_xml_path(const std::string& path, const std::string& xml,
                                            const HttpPostHandler& handler) {
  std::lock_guard<std::mutex> lock(m_mutex);
  record("post " + path + " " + xml);
  m_pending = [this, xml, handler] {
    record("done " + xml);
    PostResult result;
    result.detail = "reply to " + xml;
    if (handler) handler(result);
  };
}

void FakeTransport::cancel() {
  std::lock_guard<std::mutex> lock(m_mutex);
  record("cancel");
}

void FakeTransport::disconnect() {
  std::lock_guard<std::mutex> lock(m_mutex);
  record("disconnect");
}

void FakeTransport::delete_cookies() {
  std::lock_guard<std::mutex> lock(m_mutex);
  record("delete_cookies");
}

void FakeTransport::update(bool wait) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // With wait false, or with nothing pending, this returns at once and completes nothing.
  if (!wait || !m_pending) return;
  if (m_stall_next) {
    m_stall_next = false;
    m_stalled = true;
    m_changed.notify_all();
    // The wait gives up the mutex while blocked, so release() and wait_until_stalled() can get in.
    // m_released stays true once set, so a later stall passes straight through.
    m_changed.wait(lock, [this] { return m_released; });
  }
  std::function<void()> pending;
  // Emptying m_pending before the call means the same completion can never run twice.
  pending.swap(m_pending);
  // The completion runs under the lock, as the exchange's last step: the
  // test sees "done" only together with the handler's effect.
  pending();
}

std::vector<std::string> FakeTransport::events() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_events;
}

std::size_t FakeTransport::count(const std::string& prefix) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return std::count_if(m_events.begin(), m_events.end(),
                       [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
}

bool FakeTransport::wait_for(const std::function<bool(const std::vector<std::string>&)>& predicate,
                             std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The predicate is checked again after each notify. The result is false if it still fails when
  // the limit runs out.
  return m_changed.wait_for(lock, limit, [&] { return predicate(m_events); });
}

bool FakeTransport::wait_for_count(const std::string& prefix, std::size_t n,
                                   std::chrono::milliseconds limit) const {
  return wait_for(
      [&](const std::vector<std::string>& events) {
        // This counts the events it is given, under the lock wait_for already holds, because
        // count() would try to lock the same mutex again.
        return static_cast<std::size_t>(std::count_if(events.begin(), events.end(),
                                                      [&](const std::string& e) {
                                                        return e.rfind(prefix, 0) == 0;
                                                      })) >= n;
      },
      limit);
}

void FakeTransport::stall_next_exchange() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_stall_next = true;
}

bool FakeTransport::wait_until_stalled(std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, limit, [this] { return m_stalled; });
}

void FakeTransport::release() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_released = true;
  m_changed.notify_all();
}

// Checks against the thread of every recorded event, so this is also true when nothing was
// recorded.
bool FakeTransport::never_driven_from(std::thread::id id) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return std::find(m_threads.begin(), m_threads.end(), id) == m_threads.end();
}
