// The in-session window's own keys in the program store: "geometry" and
// "state", each the bytes its window saved. Read and written under the rule
// every settings file is: a refused store restores nothing and keeps nothing
// (its refusal logged once, as every refusal is).
#pragma once

#include <optional>
#include <string>

namespace window_layout {

struct Layout {
  std::optional<std::string> geometry;  // absent: nothing stored
  std::optional<std::string> state;
};

// What the window saved last, where the store may be read.
Layout restore();

// Keeps the window's geometry and toolbar state, where the store may be written.
void save(const std::string& geometry, const std::string& state);

}  // namespace window_layout
