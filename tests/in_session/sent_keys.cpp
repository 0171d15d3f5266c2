/*
 * Records each Kovra_Keyboard_SendKey call in the process, then forwards it to the next definition
 * that dlsym(RTLD_NEXT) finds. Recording and reading share g_keys under g_mutex. sent_keys returns
 * a copy, so was_sent searches it without holding the lock.
 */
#include "sent_keys.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "kovra_client_api.h"

namespace in_session_test {
namespace {

std::mutex g_mutex;
std::vector<std::pair<unsigned, int>> g_keys;

using SendKey = int (*)(unsigned, int);

SendKey library_send_key() {
  // Looked up once, thread-safely through the function-local static, and reused by every later
  // call.
  static const SendKey next = [] {
    auto found = reinterpret_cast<SendKey>(::dlsym(RTLD_NEXT, "Kovra_Keyboard_SendKey"));
    if (!found) std::abort();  // the library is linked: it cannot be missing
    return found;
  }();
  return next;
}

}  // namespace

std::vector<std::pair<unsigned, int>> sent_keys() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_keys;
}

void clear_sent_keys() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_keys.clear();
}

bool was_sent(unsigned scan_code, int pressed) {
  const auto keys = sent_keys();
  return std::find(keys.begin(), keys.end(), std::make_pair(scan_code, pressed)) != keys.end();
}

}  // namespace in_session_test

extern "C" int Kovra_Keyboard_SendKey(unsigned scan_code, int pressed) {
  {
    std::lock_guard<std::mutex> lock(in_session_test::g_mutex);
    in_session_test::g_keys.emplace_back(scan_code, pressed);
  }
  // The lock is released before forwarding, so a slow library call never keeps readers waiting.
  return in_session_test::library_send_key()(scan_code, pressed);
}
