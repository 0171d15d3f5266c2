// Broker completions reach a state only while that state is still active.
// A state owns a LivenessToken; the handler it gives away holds only a weak
// watch on it. When the user leaves the state (back or cancel) while a
// request is pending, the state and its token are gone by the time the
// answer arrives, and the answer is dropped instead of running on a
// destroyed object.
#pragma once

#include <functional>
#include <memory>
#include <utility>

class LivenessToken {
 public:
  LivenessToken() : m_token(std::make_shared<char>(0)) {}
  LivenessToken(const LivenessToken&) = delete;
  LivenessToken& operator=(const LivenessToken&) = delete;

  std::weak_ptr<void> watch() const { return m_token; }

 private:
  std::shared_ptr<char> m_token;
};

// A completion handler that calls owner->member(args...) while the token
// lives, and does nothing once it is gone.
template <class Owner, class... Args>
std::function<void(Args...)> guarded(const LivenessToken& token, Owner* owner,
                                     void (Owner::*member)(Args...)) {
  std::weak_ptr<void> alive = token.watch();
  return [alive, owner, member](Args... args) {
    if (alive.lock()) (owner->*member)(std::move(args)...);
  };
}
