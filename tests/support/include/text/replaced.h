// Rows name a run's own places by a mark ("<home>") that the run's path
// replaces, and a run's paths back by a word, so that a row reads the same
// on every machine.
#pragma once

#include <string>

namespace test_support {

// `text` with every `mark` in it replaced by `with`.
inline std::string replaced(std::string text, const std::string& mark, const std::string& with) {
  if (mark.empty()) return text;
  for (std::string::size_type at = 0; (at = text.find(mark, at)) != std::string::npos;
       at += with.size()) {
    text.replace(at, mark.size(), with);
  }
  return text;
}

}  // namespace test_support
