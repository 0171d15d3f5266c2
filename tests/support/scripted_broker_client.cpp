/*
 * Stands in for a connection broker client in tests: every broker call is recorded as an operation
 * name with string arguments, and its handler is parked until the test supplies an answer. Tests
 * queue answers per operation with the answer_* methods, in any order relative to the calls, and
 * nothing is answered until update() runs. update() pairs each waiting call with the oldest answer
 * queued for it and runs the answers after releasing the lock. All recorded calls, waiting
 * handlers, queued answers, the last security mode and the update count are shared state guarded
 * by m_mutex, so the query methods can be read from another thread.
 */
#include "scripted_broker_client.h"

#include <utility>

namespace test_support {

namespace {

// Fallback queue key for authentication calls: when no answer is queued under an auth call's own
// operation name, update() takes the oldest answer queued under this key, so one answer_auth
// without an operation serves whichever auth call comes next.
const char kAnyAuth[] = "any authentication operation";

// Booleans are stored as "true"/"false" so they fit the string argument list of a recorded Call.
std::string flag(bool value) { return value ? "true" : "false"; }

// Type-erases a handler into shared_ptr<void>; make_shared still destroys the object as a Handler
// when the last owner goes away.
template <typename Handler>
std::shared_ptr<void> hold(Handler handler) {
  return std::make_shared<Handler>(std::move(handler));
}

// Casts back without any check: the answer must be queued under an operation whose parked handler
// was held with this same Handler type.
template <typename Handler>
const Handler& held(const std::shared_ptr<void>& handler) {
  return *static_cast<const Handler*>(handler.get());
}

}  // namespace

// The base is built with nullptr; m_name is what name() later returns.
ScriptedBrokerClient::ScriptedBrokerClient(std::string name)
    : ConnectionBrokerClient(nullptr), m_name(std::move(name)) {}

// --- the script --------------------------------------------------------------

void ScriptedBrokerClient::set_connect_accepted(bool accepted) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // When false, connect_to_broker still records the call but returns false and parks no handler,
  // so queued connect answers stay unused.
  m_connect_accepted = accepted;
}

void ScriptedBrokerClient::answer_connect(Result result, CertResult cert) {
  // Each answer captures its values by copy and, when run, skips the call if the parked handler is
  // empty.
  add_answer("connect_to_broker",
             [result, cert](ScriptedBrokerClient&, const std::shared_ptr<void>& h) {
               if (auto& handler = held<BrokerConnectedHandler>(h)) handler(result, cert);
             });
}

void ScriptedBrokerClient::answer_hello(Result result, HelloResult hello, AuthResult auth) {
  add_answer("send_hello",
             [result, hello, auth](ScriptedBrokerClient&, const std::shared_ptr<void>& h) {
               if (auto& handler = held<SendHelloResponseHandler>(h)) handler(result, hello, auth);
             });
}

void ScriptedBrokerClient::answer_auth(Result result, AuthResult auth) {
  // Queues under kAnyAuth, so it answers the next authentication call that has no answer of its
  // own.
  answer_auth(kAnyAuth, std::move(result), std::move(auth));
}

void ScriptedBrokerClient::answer_auth(const std::string& operation, Result result,
                                       AuthResult auth) {
  // An answer queued under a specific operation name is taken before any kAnyAuth answer, because
  // update() checks the operation's own queue first.
  add_answer(operation, [result, auth](ScriptedBrokerClient&, const std::shared_ptr<void>& h) {
    if (auto& handler = held<AuthenticationHandler>(h)) handler(result, auth);
  });
}

void ScriptedBrokerClient::answer_desktops(Result result, DesktopInfoList desktops) {
  add_answer("send_get_desktop_list_request",
             [result, desktops](ScriptedBrokerClient& client, const std::shared_ptr<void>& h) {
               // On success the desktop list is replaced before the handler runs, so the handler
               // already sees the new list; on error the list is left untouched.
               if (!result.is_error) client.replace_desktops(desktops);
               if (auto& handler = held<DesktopsListHandler>(h)) handler(result);
             });
}

void ScriptedBrokerClient::answer_connect_to_desktop(Result result,
                                                     DesktopConnectionResult connection) {
  add_answer("send_connect_to_desktop",
             [result, connection](ScriptedBrokerClient&, const std::shared_ptr<void>& h) {
               if (auto& handler = held<DesktopConnectHandler>(h)) handler(result, connection);
             });
}

void ScriptedBrokerClient::answer_logout(Result result) {
  add_answer("send_do_logout", [result](ScriptedBrokerClient&, const std::shared_ptr<void>& h) {
    if (auto& handler = held<LogoutHandler>(h)) handler(result);
  });
}

void ScriptedBrokerClient::add_answer(const std::string& kind, Answer answer) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Answers for one key form a FIFO queue and each is used at most once.
  m_answers[kind].push_back(std::move(answer));
}

// --- what was asked ----------------------------------------------------------

std::vector<ScriptedBrokerClient::Call> ScriptedBrokerClient::calls() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Returns a copy so callers can read it without holding the lock.
  return m_calls;
}

std::vector<std::string> ScriptedBrokerClient::operations() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::string> names;
  for (const Call& call : m_calls) names.push_back(call.operation);
  return names;
}

std::size_t ScriptedBrokerClient::count(const std::string& operation) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::size_t n = 0;
  // The comparison adds 1 for each matching call and 0 otherwise.
  for (const Call& call : m_calls) n += call.operation == operation;
  return n;
}

ScriptedBrokerClient::Call ScriptedBrokerClient::last(const std::string& operation) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it) {
    if (it->operation == operation) return *it;
  }
  // With no matching call a default-constructed Call is returned.
  return Call();
}

Security::Modes ScriptedBrokerClient::mode() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Reflects the most recent connect_to_broker, including a rejected one, since the mode is stored
  // before acceptance is checked.
  return m_mode;
}

std::size_t ScriptedBrokerClient::waiting() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Number of calls recorded but not yet answered.
  return m_waiting.size();
}

int ScriptedBrokerClient::updates() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Number of update() calls so far, counted whether or not anything was answered.
  return m_updates;
}

void ScriptedBrokerClient::record(std::string operation, std::vector<std::string> args) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.push_back({std::move(operation), std::move(args)});
}

void ScriptedBrokerClient::wait_for_answer(std::string operation, std::string kind,
                                           std::shared_ptr<void> handler) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_waiting.push_back({std::move(operation), std::move(kind), std::move(handler)});
}

// --- ConnectionBrokerClient ----------------------------------------------------

void ScriptedBrokerClient::update() {
  // Answer, in the order they were made, the calls that have an answer now;
  // the handlers run outside the lock and may call the client again (those
  // calls are answered at a later update).
  std::vector<std::pair<Answer, std::shared_ptr<void>>> ready;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_updates;
    // Walks the parked calls in the order they were made; a matched call is removed and an
    // unmatched one stays for a later update. Example: two parked send_hello calls and one queued
    // hello answer leave the second call waiting.
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
      std::deque<Answer>* queue = nullptr;
      // The operation's own queue first, then the fallback kind: a password authentication with
      // answers both under its name and under kAnyAuth takes the named one.
      for (const std::string& kind : {it->operation, it->kind}) {
        auto found = m_answers.find(kind);
        if (found != m_answers.end() && !found->second.empty()) {
          queue = &found->second;
          break;
        }
      }
      if (!queue) {
        ++it;
        continue;
      }
      // The answer is moved out before its queue entry is popped; the handler pointer is shared,
      // keeping the handler alive until the answer runs.
      ready.emplace_back(std::move(queue->front()), it->handler);
      queue->pop_front();
      it = m_waiting.erase(it);
    }
  }
  // Running after the lock is released lets a handler call back into the client, which locks
  // again, without deadlock; calls it makes are parked and wait for the next update().
  for (auto& answer : ready) answer.first(*this, answer.second);
}

bool ScriptedBrokerClient::connect_to_broker(std::string broker_address, std::string product_name,
                                             std::string product_version, std::string platform,
                                             std::string locale, Security::Modes mode,
                                             BrokerConnectedHandler handler, bool use_smartcard) {
  // record takes the lock itself, so it runs before the locked block; the mode is not put into the
  // arguments and is kept separately.
  record("connect_to_broker",
         {broker_address, product_name, product_version, platform, locale, flag(use_smartcard)});
  bool accepted;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mode = mode;
    accepted = m_connect_accepted;
  }
  // No fallback kind, so only answers queued under "connect_to_broker" can answer it.
  if (accepted) wait_for_answer("connect_to_broker", "", hold(std::move(handler)));
  return accepted;
}

// Only recorded; calls already parked keep waiting.
void ScriptedBrokerClient::disconnect_from_broker() { record("disconnect_from_broker", {}); }

void ScriptedBrokerClient::send_hello(SendHelloResponseHandler handler) {
  record("send_hello", {});
  wait_for_answer("send_hello", "", hold(std::move(handler)));
}

// Shared path for every authentication operation: record with its arguments, then park the handler
// with kAnyAuth as fallback.
void ScriptedBrokerClient::auth_call(const std::string& operation, std::vector<std::string> args,
                                     AuthenticationHandler handler) {
  record(operation, std::move(args));
  wait_for_answer(operation, kAnyAuth, hold(std::move(handler)));
}

void ScriptedBrokerClient::get_authentication_configuration(AuthenticationHandler handler) {
  auth_call("get_authentication_configuration", {}, std::move(handler));
}

void ScriptedBrokerClient::send_password_authentication(std::string user_name, std::string password,
                                                        std::string domain,
                                                        AuthenticationHandler handler) {
  // Arguments are recorded as given, password included, so tests can assert on them.
  auth_call("send_password_authentication", {user_name, password, domain}, std::move(handler));
}

void ScriptedBrokerClient::send_securid_authentication(std::string user_name, std::string passcode,
                                                       AuthenticationHandler handler) {
  auth_call("send_securid_authentication", {user_name, passcode}, std::move(handler));
}

void ScriptedBrokerClient::send_securid_token_code(std::string token_code,
                                                   AuthenticationHandler handler) {
  auth_call("send_securid_token_code", {token_code}, std::move(handler));
}

void ScriptedBrokerClient::send_securid_pinchange(std::string pin, std::string pin_again,
                                                  AuthenticationHandler handler) {
  auth_call("send_securid_pinchange", {pin, pin_again}, std::move(handler));
}

void ScriptedBrokerClient::send_securid_wait(AuthenticationHandler handler) {
  auth_call("send_securid_wait", {}, std::move(handler));
}

void ScriptedBrokerClient::send_accept_disclaimer(bool accepted, AuthenticationHandler handler) {
  auth_call("send_accept_disclaimer", {flag(accepted)}, std::move(handler));
}

void ScriptedBrokerClient::send_new_password(std::string old_password, std::string new_password,
                                             std::string new_password_again,
                                             AuthenticationHandler handler) {
  auth_call("send_new_password", {old_password, new_password, new_password_again},
            std::move(handler));
}

void ScriptedBrokerClient::send_certificate_confirmation(bool accepted,
                                                         AuthenticationHandler handler) {
  auth_call("send_certificate_confirmation", {flag(accepted)}, std::move(handler));
}

void ScriptedBrokerClient::send_get_desktop_list_request(DesktopsListHandler handler) {
  record("send_get_desktop_list_request", {});
  wait_for_answer("send_get_desktop_list_request", "", hold(std::move(handler)));
}

void ScriptedBrokerClient::send_connect_to_desktop(std::string desktop_id,
                                                   DesktopConnectHandler handler) {
  record("send_connect_to_desktop", {desktop_id});
  wait_for_answer("send_connect_to_desktop", "", hold(std::move(handler)));
}

void ScriptedBrokerClient::send_do_logout(LogoutHandler handler) {
  record("send_do_logout", {});
  wait_for_answer("send_do_logout", "", hold(std::move(handler)));
}

// Returns a copy of the name given to the constructor.
std::string ScriptedBrokerClient::name() const { return m_name; }

}  // namespace test_support
