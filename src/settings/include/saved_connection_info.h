// One saved connection and its numeric identifier.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SavedConnectionInfo {
 public:
  // A stored type other than 0 or 1 is kept as read, hence the fixed width.
  enum ConnectionType : int32_t { kBrokered = 0, kHardHost = 1 };

  // Each setter changes this record and returns a copy of it as it now
  // stands, so setters can be called one by one or chained.
  SavedConnectionInfo niceName(std::string name);
  SavedConnectionInfo brokerUrl(std::string url);
  SavedConnectionInfo userName(std::string user);
  SavedConnectionInfo domain(std::string domain);
  SavedConnectionInfo desktopId(std::string id);
  SavedConnectionInfo connectionType(ConnectionType type);

  // FNV-1a of the name, address, user name and desktop id, combined by
  // exclusive-or with the type. The domain does not take part.
  uint32_t savedConnectionId() const;

  std::string nice_name_;
  std::string broker_url_;
  std::string user_name_;
  std::string domain_;
  std::string desktop_id_;
  ConnectionType connection_type_ = kBrokered;
};

// 32-bit FNV-1a over the bytes of a text, each taken as 0-255.
uint32_t fnv1a_32(const std::string& text);

// A saved connection is looked up by its nice name. Names repeat only in a
// list written by hand or by an older build; there the rank (0 the first, in
// stored order) among the records of one name tells them apart, so an action
// on one of them never reaches another.

// How many records before position bear the name of the record there.
std::size_t saved_connection_rank(const std::vector<SavedConnectionInfo>& connections,
                                  std::size_t position);

// The position of the record of that name and rank; the list's size when
// the list holds fewer records of the name.
std::size_t saved_connection_position(const std::vector<SavedConnectionInfo>& connections,
                                      const std::string& name, std::size_t rank);
