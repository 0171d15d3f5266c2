// Small, exact lookups in a parsed broker reply. Names are compared byte for
// byte (case counts); only element nodes are ever returned.
#pragma once

#include <cstring>
#include <string>

#include <rapidxml/rapidxml.hpp>

namespace kovra_xml {

using Node = rapidxml::xml_node<char>;

inline bool has_name(const Node* node, const char* name) {
  const std::size_t length = std::strlen(name);
  return node->type() == rapidxml::node_element && node->name_size() == length &&
         std::memcmp(node->name(), name, length) == 0;
}

// The first child element of that name, or null.
inline const Node* child(const Node* parent, const char* name) {
  if (!parent) return nullptr;
  for (const Node* n = parent->first_node(); n; n = n->next_sibling()) {
    if (has_name(n, name)) return n;
  }
  return nullptr;
}

// The last child element of that name, or null.
inline const Node* last_child(const Node* parent, const char* name) {
  const Node* found = nullptr;
  for (const Node* n = child(parent, name); n; n = n->next_sibling()) {
    if (has_name(n, name)) found = n;
  }
  return found;
}

// The first element of that name among the siblings that follow node, or null.
inline const Node* following(const Node* node, const char* name) {
  if (!node) return nullptr;
  for (const Node* n = node->next_sibling(); n; n = n->next_sibling()) {
    if (has_name(n, name)) return n;
  }
  return nullptr;
}

// The next sibling element of the same name as node, or null.
inline const Node* next_same(const Node* node) {
  if (!node) return nullptr;
  for (const Node* n = node->next_sibling(); n; n = n->next_sibling()) {
    if (n->type() == rapidxml::node_element && n->name_size() == node->name_size() &&
        std::memcmp(n->name(), node->name(), node->name_size()) == 0) {
      return n;
    }
  }
  return nullptr;
}

// The first element of the node, or null.
inline const Node* first_element(const Node* parent) {
  if (!parent) return nullptr;
  for (const Node* n = parent->first_node(); n; n = n->next_sibling()) {
    if (n->type() == rapidxml::node_element) return n;
  }
  return nullptr;
}

// An element's character content as parsed (entities already decoded): its
// text and CDATA children joined; empty when it has none.
inline std::string text(const Node* node) {
  if (!node) return std::string();
  std::string out;
  bool any_child = false;
  for (const Node* n = node->first_node(); n; n = n->next_sibling()) {
    if (n->type() == rapidxml::node_data || n->type() == rapidxml::node_cdata) {
      out.append(n->value(), n->value_size());
      any_child = true;
    }
  }
  // A parser told not to make data nodes keeps the text in the element itself.
  if (!any_child) out.assign(node->value(), node->value_size());
  return out;
}

// The value of an attribute, and whether it is there.
inline bool attribute(const Node* node, const char* name, std::string& value) {
  const std::size_t length = std::strlen(name);
  for (const rapidxml::xml_attribute<char>* a = node->first_attribute(); a; a = a->next_attribute()) {
    if (a->name_size() == length && std::memcmp(a->name(), name, length) == 0) {
      value.assign(a->value(), a->value_size());
      return true;
    }
  }
  return false;
}

}  // namespace kovra_xml
