/*
 * Hashes a saved connection's fields with FNV-1a into its id, and finds records by nice name and
 * rank; for any position p in a list, saved_connection_position(list, its name,
 * saved_connection_rank(list, p)) returns p again.
 */
#include "saved_connection_info.h"

#include <utility>

uint32_t fnv1a_32(const std::string& text) {
  uint32_t hash = 2166136261u;
  for (char c : text) {
    // Widened as unsigned, a byte 0xE9 mixes in 233, not a sign-extended 0xFFFFFFE9.
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

SavedConnectionInfo SavedConnectionInfo::niceName(std::string name) {
  nice_name_ = std::move(name);
  return *this;
}

SavedConnectionInfo SavedConnectionInfo::brokerUrl(std::string url) {
  broker_url_ = std::move(url);
  return *this;
}

SavedConnectionInfo SavedConnectionInfo::userName(std::string user) {
  user_name_ = std::move(user);
  return *this;
}

SavedConnectionInfo SavedConnectionInfo::domain(std::string domain) {
  domain_ = std::move(domain);
  return *this;
}

SavedConnectionInfo SavedConnectionInfo::desktopId(std::string id) {
  desktop_id_ = std::move(id);
  return *this;
}

SavedConnectionInfo SavedConnectionInfo::connectionType(ConnectionType type) {
  connection_type_ = type;
  return *this;
}

uint32_t SavedConnectionInfo::savedConnectionId() const {
  // Exclusive-or ignores field order: swapping the name and user name leaves the id unchanged.
  return fnv1a_32(nice_name_) ^ fnv1a_32(broker_url_) ^ fnv1a_32(user_name_) ^ fnv1a_32(desktop_id_) ^
         static_cast<uint32_t>(connection_type_);
}

std::size_t saved_connection_rank(const std::vector<SavedConnectionInfo>& connections,
                                  std::size_t position) {
  std::size_t rank = 0;
  // A position past the end gives rank 0.
  if (position >= connections.size()) return rank;
  for (std::size_t i = 0; i < position; ++i)
    if (connections[i].nice_name_ == connections[position].nice_name_) ++rank;
  return rank;
}

std::size_t saved_connection_position(const std::vector<SavedConnectionInfo>& connections,
                                      const std::string& name, std::size_t rank) {
  for (std::size_t i = 0; i < connections.size(); ++i) {
    if (connections[i].nice_name_ != name) continue;
    // For names A, B, A and rank 1, the first A takes the rank down to 0 and position 2 is
    // returned.
    if (rank == 0) return i;
    --rank;
  }
  return connections.size();
}
