#include "https_xml_client_keepalive.h"

#include <stdexcept>
#include <utility>

#include "secret_memory.h"
#include "zorv_event.h"

namespace {

// How long the destructor gives the calls queued before
// finish_queued_calls_then_stop to be answered before it ends them.
const std::chrono::seconds kFinishGrace(1);

void log_trace(const char* format, const char* signature) {
  mZORV_EVENT_LOG_MESSAGE(134, 4, 0, format, signature);
}

void log_entry(const char* signature) { log_trace("ENTRY: %s", signature); }

bool sends_keepalive(const boost::posix_time::time_duration& interval) {
  return !interval.is_special() && interval.total_microseconds() > 0;
}

}  // namespace

struct HttpsXmlClientKeepAlive::State {
  explicit State(std::shared_ptr<IHttpsXmlClient> client) : m_client(std::move(client)) {}

  // Declared first so it is released last: whoever watches the wrapped
  // client go knows the queues and what they held are gone too.
  const std::shared_ptr<IHttpsXmlClient> m_client;
  bounded_buffer<Call> m_calls;
  bounded_buffer<Call> m_completions;

  // Guards everything below. m_changed tells the worker that it must stop,
  // and the owner that the worker left the keep-alive function or ended.
  std::mutex m_mutex;
  std::condition_variable m_changed;
  Call m_keepalive_function;
  boost::posix_time::time_duration m_keepalive_interval{boost::posix_time::not_a_date_time};
  // Keep-alives start only once a call has been performed since
  // construction or the last disconnect, however early an interval is set.
  bool m_armed = false;
  bool m_stop = false;            // the owner is gone: drop what is queued
  bool m_finishing = false;       // finish_queued_calls_then_stop was asked for
  bool m_finish_reached = false;  // the worker performed every call queued before that
  bool m_in_keepalive = false;
  bool m_ended = false;
  Waits m_waits;  // what waits_begun() reports
  // The decorator was destroyed. Read without the lock on every pass of the
  // owner's loop, so that polling never contends with the worker.
  std::atomic<bool> m_owner_gone{false};
  // The worker waits in the wrapped client's update(true) for an answer; a
  // stop request must interrupt that wait.
  bool m_awaiting_answer = false;
  // Answers queued so far, and whether the call just performed will get one
  // (worker only): what the worker waits for after a call.
  std::atomic<std::size_t> m_answers{0};
  bool m_answer_due = false;
  std::size_t m_answers_before_call = 0;

  void expect_answer() {
    m_answer_due = true;
    m_answers_before_call = m_answers.load(std::memory_order_acquire);
  }

  bool owner_gone() const { return m_owner_gone.load(std::memory_order_acquire); }

  bool must_end() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stop || m_finish_reached;
  }
};

HttpsXmlClientKeepAlive::HttpsXmlClientKeepAlive(std::shared_ptr<IHttpsXmlClient> client) {
  log_entry("HttpsXmlClientKeepAlive::HttpsXmlClientKeepAlive(boost::shared_ptr<IHttpsXmlClient>)");
  if (!client) throw std::invalid_argument("HttpsXmlClientKeepAlive needs a client to wrap");
  m_state = std::make_shared<State>(std::move(client));
  m_thread = std::make_shared<std::thread>(&HttpsXmlClientKeepAlive::process_queues_on_thread,
                                           m_state);
}

HttpsXmlClientKeepAlive::~HttpsXmlClientKeepAlive() {
  State& state = *m_state;
  // Only a keep-alive function that let go of this object's last owner
  // could get here on the worker; it cannot wait for itself.
  const bool on_worker = m_thread->get_id() == std::this_thread::get_id();
  Call function;
  {
    std::unique_lock<std::mutex> lock(state.m_mutex);
    state.m_owner_gone.store(true, std::memory_order_release);
    if (state.m_finishing && !on_worker) {
      state.m_changed.wait_for(lock, kFinishGrace, [&state] { return state.m_ended; });
    }
    state.m_stop = true;
    const bool interrupt = state.m_awaiting_answer;
    lock.unlock();
    if (interrupt) state.m_client->interrupt_update();
    state.m_calls.close();
    state.m_changed.notify_all();
    lock.lock();
    // The keep-alive function may call into this object: it is waited for.
    while (!on_worker && state.m_in_keepalive) state.m_changed.wait(lock);
    function.swap(state.m_keepalive_function);  // never run again; released below, unlocked
  }
  function = nullptr;
  if (on_worker) {
    m_thread->detach();  // it ends as soon as the function returns
  } else {
    m_thread->join();
  }
}

void HttpsXmlClientKeepAlive::process_queues_on_thread(std::shared_ptr<State> state) {
  static const char kSignature[] = "void HttpsXmlClientKeepAlive::process_queues_on_thread()";
  log_entry(kSignature);
  while (!state->must_end()) {
    boost::posix_time::time_duration interval(boost::posix_time::not_a_date_time);
    {
      std::lock_guard<std::mutex> lock(state->m_mutex);
      if (state->m_armed) interval = state->m_keepalive_interval;
      ++(sends_keepalive(interval) ? state->m_waits.until_keepalive : state->m_waits.without_limit);
    }
    Call call;
    bool taken = false;
    if (sends_keepalive(interval)) {
      mZORV_EVENT_LOG_MESSAGE(134, 4, 0, "%s Waiting for a call, or %lld ms for a keep-alive",
                              kSignature, static_cast<long long>(interval.total_milliseconds()));
      taken = state->m_calls.timed_pop_front(call, interval);
    } else {
      log_trace("%s Waiting for a call", kSignature);
      taken = state->m_calls.pop_front(call);
    }
    if (state->must_end()) break;  // a call taken in this pass is dropped
    if (taken) {
      log_trace("%s Popped dispatchable function..calling", kSignature);
      {
        std::lock_guard<std::mutex> lock(state->m_mutex);
        state->m_armed = true;
      }
      call();
      call = nullptr;
    } else {
      Call function;
      {
        std::lock_guard<std::mutex> lock(state->m_mutex);
        if (state->m_finishing) continue;  // no more keep-alives; wait for the queued calls
        if (state->m_stop) break;
        function = state->m_keepalive_function;
        state->m_in_keepalive = true;
      }
      mZORV_EVENT_LOG_MESSAGE(134, 4, 0, "SENDING KEEPALIVE");
      if (function) function();
      function = nullptr;
      {
        std::lock_guard<std::mutex> lock(state->m_mutex);
        state->m_in_keepalive = false;
      }
      state->m_changed.notify_all();
    }
    drive_client(*state);
  }
  log_trace("EXIT: %s", kSignature);
  {
    std::lock_guard<std::mutex> lock(state->m_mutex);
    state->m_ended = true;
  }
  state->m_changed.notify_all();
}

// Carries the work the last call started to its end. The worker blocks in
// the wrapped client's update(true) until the answer has come; a stop request
// interrupts that wait, and the exchange under way is then cancelled, which
// closes its connection, and its handler runs with the failure (its
// completion is never delivered). A call that is not answered (cancel,
// disconnect, cookies) needs one pass of the wrapped client only.
void HttpsXmlClientKeepAlive::drive_client(State& state) {
  if (!state.m_answer_due) {
    state.m_client->update(false);
    return;
  }
  state.m_answer_due = false;
  const std::size_t answered = state.m_answers_before_call;
  while (state.m_answers.load(std::memory_order_acquire) == answered) {
    bool stopping = false;
    {
      std::lock_guard<std::mutex> lock(state.m_mutex);
      stopping = state.m_stop;
      state.m_awaiting_answer = !stopping;
    }
    if (stopping) {
      state.m_client->cancel();
      state.m_client->update(false);
      return;
    }
    state.m_client->update(true);
    std::lock_guard<std::mutex> lock(state.m_mutex);
    state.m_awaiting_answer = false;
  }
}

void HttpsXmlClientKeepAlive::connection_handler(const std::weak_ptr<State>& state, Result result,
                                                 const ConnectionHandler& handler) {
  log_entry(
      "void HttpsXmlClientKeepAlive::connection_handler(IHttpsXmlClient::Result, "
      "IHttpsXmlClient::ConnectionHandler)");
  std::shared_ptr<State> alive = state.lock();
  if (!alive) return;
  if (handler) {
    alive->m_completions.push_back([handler, result = std::move(result)] { handler(result); });
  }
  alive->m_answers.fetch_add(1, std::memory_order_release);
}

void HttpsXmlClientKeepAlive::post_handler(const std::weak_ptr<State>& state, PostResult result,
                                           const HttpPostHandler& handler) {
  log_entry(
      "void HttpsXmlClientKeepAlive::post_handler(IHttpsXmlClient::PostResult, "
      "IHttpsXmlClient::HttpPostHandler)");
  std::shared_ptr<State> alive = state.lock();
  if (!alive) return;
  if (handler) {
    alive->m_completions.push_back([handler, result = std::move(result)] { handler(result); });
  }
  alive->m_answers.fetch_add(1, std::memory_order_release);
}

// The wrapped handlers hold the state weakly: the wrapped client lives in
// the state, so a strong reference from its pending handlers would be a cycle.
IHttpsXmlClient::ConnectionHandler HttpsXmlClientKeepAlive::wrap(
    const ConnectionHandler& handler) const {
  std::weak_ptr<State> state = m_state;
  return [state, handler](Result result) {
    connection_handler(state, std::move(result), handler);
  };
}

IHttpsXmlClient::HttpPostHandler HttpsXmlClientKeepAlive::wrap(
    const HttpPostHandler& handler) const {
  std::weak_ptr<State> state = m_state;
  return [state, handler](PostResult result) { post_handler(state, std::move(result), handler); };
}

void HttpsXmlClientKeepAlive::connect(const std::string& url, Security::Modes mode,
                                      ConnectionHandler handler,
                                      const boost::posix_time::time_duration& timeout,
                                      const std::string& default_port) {
  log_entry(
      "virtual void HttpsXmlClientKeepAlive::connect(const std::string &, Security::Modes, "
      "IHttpsXmlClient::ConnectionHandler, const boost::posix_time::time_duration &, "
      "const std::string &)");
  std::shared_ptr<IHttpsXmlClient> client = m_state->m_client;
  State* state = m_state.get();  // the worker holds the state while it runs a call
  m_state->m_calls.push_back(
      [client, state, url, mode, wrapped = wrap(handler), timeout, default_port] {
        state->expect_answer();
        client->connect(url, mode, wrapped, timeout, default_port);
      });
}

void HttpsXmlClientKeepAlive::cancel() {
  log_entry("virtual void HttpsXmlClientKeepAlive::cancel()");
  std::shared_ptr<IHttpsXmlClient> client = m_state->m_client;
  m_state->m_calls.push_back([client] { client->cancel(); });
}

void HttpsXmlClientKeepAlive::update(bool wait) {
  // A completion may release the last owner of this object; from then on
  // only the local reference to the state is used, and nothing more runs.
  std::shared_ptr<State> state = m_state;
  Call completion;
  if (wait) {
    if (!state->m_completions.pop_front(completion)) return;
    completion();
    completion = nullptr;
  }
  while (!state->owner_gone() && state->m_completions.try_pop_front(completion)) {
    completion();
    completion = nullptr;
  }
}

void HttpsXmlClientKeepAlive::disconnect() {
  log_entry("virtual void HttpsXmlClientKeepAlive::disconnect()");
  {
    std::lock_guard<std::mutex> lock(m_state->m_mutex);
    m_state->m_keepalive_interval = boost::posix_time::not_a_date_time;
    m_state->m_armed = false;
  }
  std::shared_ptr<IHttpsXmlClient> client = m_state->m_client;
  State* state = m_state.get();  // the worker holds the state while it runs a call
  m_state->m_calls.push_back([client, state] {
    client->disconnect();
    std::lock_guard<std::mutex> lock(state->m_mutex);
    state->m_armed = false;  // performing the disconnect itself does not arm
  });
}

void HttpsXmlClientKeepAlive::delete_cookies() {
  std::shared_ptr<IHttpsXmlClient> client = m_state->m_client;
  m_state->m_calls.push_back([client] { client->delete_cookies(); });
}

void HttpsXmlClientKeepAlive::http_post(const std::string& xml, const HttpPostHandler& handler) {
  log_entry(
      "virtual void HttpsXmlClientKeepAlive::http_post(const std::string &, "
      "const IHttpsXmlClient::HttpPostHandler &)");
  std::shared_ptr<IHttpsXmlClient> client = m_state->m_client;
  State* state = m_state.get();
  // The queued copy of the request (it may carry a password) is overwritten
  // when the call goes, run or dropped.
  m_state->m_calls.push_back([client, state, request = secret_memory::WipedText(xml), wrapped = wrap(handler)] {
    state->expect_answer();
    client->http_post(request.str(), wrapped);
  });
}

void HttpsXmlClientKeepAlive::http_post_with_xml_path(const std::string& path,
                                                      const std::string& xml,
                                                      const HttpPostHandler& handler) {
  log_entry(
      "virtual void HttpsXmlClientKeepAlive::http_post_with_xml_path(const std::string &, "
      "const std::string &, const IHttpsXmlClient::HttpPostHandler &)");
  std::shared_ptr<IHttpsXmlClient> client = m_state->m_client;
  State* state = m_state.get();
  m_state->m_calls.push_back(
      [client, state, path, request = secret_memory::WipedText(xml), wrapped = wrap(handler)] {
        state->expect_answer();
        client->http_post_with_xml_path(path, request.str(), wrapped);
      });
}

boost::asio::ssl::context& HttpsXmlClientKeepAlive::get_ssl_context() {
  return m_state->m_client->get_ssl_context();
}

void HttpsXmlClientKeepAlive::abort_connection() { m_state->m_client->abort_connection(); }

void HttpsXmlClientKeepAlive::interrupt_update() {
  m_state->m_completions.push_back([] {});  // what a waiting update() takes and runs
}

void HttpsXmlClientKeepAlive::set_keepalive_parameters(
    const boost::posix_time::time_duration& interval, Call function) {
  const bool on_worker = m_thread->get_id() == std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(m_state->m_mutex);
  m_state->m_keepalive_interval = interval;
  m_state->m_keepalive_function.swap(function);
  // A call of the previous function that is under way ends before this
  // returns: its caller may be about to go.
  while (!on_worker && m_state->m_in_keepalive) m_state->m_changed.wait(lock);
  lock.unlock();
  function = nullptr;  // the previous function goes after the lock is dropped
}

HttpsXmlClientKeepAlive::Waits HttpsXmlClientKeepAlive::waits_begun() const {
  std::lock_guard<std::mutex> lock(m_state->m_mutex);
  return m_state->m_waits;
}

void HttpsXmlClientKeepAlive::finish_queued_calls_then_stop() {
  State* state = m_state.get();
  {
    std::lock_guard<std::mutex> lock(state->m_mutex);
    if (state->m_finishing) return;
    state->m_finishing = true;
    state->m_keepalive_interval = boost::posix_time::not_a_date_time;
  }
  // The marker is a queued call like the others; the worker holds the state
  // while it runs it.
  state->m_calls.push_back([state] {
    std::lock_guard<std::mutex> lock(state->m_mutex);
    state->m_finish_reached = true;
  });
}
