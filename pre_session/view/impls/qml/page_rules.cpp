#include "page_rules.h"

#include <algorithm>
#include <cctype>

#include <QString>

namespace page_rules {

namespace {
std::vector<SavedConnectionInfo>::iterator first_named(std::vector<SavedConnectionInfo>& connections,
                                                        const std::string& name) {
  return std::find_if(connections.begin(), connections.end(),
                      [&](const SavedConnectionInfo& c) { return c.nice_name_ == name; });
}
}  // namespace

std::string simplified(const std::string& text) {
  return QString::fromStdString(text).simplified().toStdString();
}

std::string desktop_name(const std::string& desktop_id) {
  std::string lower(desktop_id);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::string::size_type marker = lower.find("cn=");
  if (marker == std::string::npos) return std::string();
  const std::string::size_type start = marker + 3;
  const std::string::size_type comma = desktop_id.find(',', start);
  return desktop_id.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
}

bool name_exists(const std::vector<SavedConnectionInfo>& connections, const std::string& name) {
  return std::any_of(connections.begin(), connections.end(),
                     [&](const SavedConnectionInfo& c) { return c.nice_name_ == name; });
}

bool delete_first_named(std::vector<SavedConnectionInfo>& connections, const std::string& name) {
  auto it = first_named(connections, name);
  if (it == connections.end()) return false;
  connections.erase(it);
  return true;
}

bool rename_first_named(std::vector<SavedConnectionInfo>& connections, const std::string& from,
                        const std::string& to) {
  auto it = first_named(connections, from);
  if (it == connections.end()) return false;
  it->nice_name_ = simplified(to);
  return true;
}

bool domain_index_acceptable(int index, int domain_count, int current) {
  return index >= 0 && index < domain_count && index != current;
}

}  // namespace page_rules
