// Memory that held a secret (a password, PIN, passcode or session id, or a
// request that carries one) is overwritten before it is given back, so that
// neither a later allocation nor a core dump of the process shows it.
#pragma once

#include <string.h>

#include <cstddef>
#include <string>
#include <utility>

namespace secret_memory {

// Overwrites `size` bytes with zeros; the compiler never leaves it out.
inline void wipe(void* bytes, std::size_t size) {
  if (size > 0) ::explicit_bzero(bytes, size);
}

// Overwrites every byte the text's buffer holds, up to its capacity (a text
// that shrank keeps its old bytes there), then empties it. The buffer stays
// the text's own.
inline void wipe(std::string& text) {
  wipe(text.data(), text.capacity());
  text.clear();
}

// A text overwritten when it goes, and so is every copy of it: for a secret
// that travels by value (captured by a queued call, held by a record).
class WipedText {
 public:
  WipedText() = default;
  explicit WipedText(std::string text) : m_text(std::move(text)) {}
  WipedText(const WipedText&) = default;
  // A short text lives inside the object: what a move leaves there goes too.
  WipedText(WipedText&& other) noexcept : m_text(std::move(other.m_text)) { wipe(other.m_text); }
  WipedText& operator=(WipedText other) noexcept {
    m_text.swap(other.m_text);
    return *this;
  }
  ~WipedText() { wipe(m_text); }

  const std::string& str() const { return m_text; }

 private:
  std::string m_text;
};

}  // namespace secret_memory
