// The rules of the declarative pages that need no screen: names, desktop
// names and the saved-connection edits of the connection-manager page.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "saved_connection_info.h"

namespace page_rules {

// White space cut at both ends and each inner run folded to one blank: a
// connection's name as it is stored.
std::string simplified(const std::string& text);

// The name after "cn=" (any case) in a desktop id, up to the first comma
// after it; empty when the marker is absent.
std::string desktop_name(const std::string& desktop_id);

// Whether two names are one once stored: a name typed is refused when it
// would be stored as another connection's name, and a name written by hand
// unsimplified is compared as it would have been stored.
bool same_stored_name(const std::string& a, const std::string& b);

// Whether some saved connection has that name once stored.
bool name_exists(const std::vector<SavedConnectionInfo>& connections, const std::string& name);

// What tells the entries of the list apart on a page: a connection's own
// name, and for a later entry whose name is already listed, that name with a
// line break and a number added (a stored name never holds a line break).
std::vector<std::string> entry_ids(const std::vector<SavedConnectionInfo>& connections);

// Removes the connection of that name and rank; false when there is none.
bool delete_named(std::vector<SavedConnectionInfo>& connections, const std::string& name,
                  std::size_t rank);

// Gives the connection of that name and rank the new name simplified; its
// other fields stay. False when there is none.
bool rename_named(std::vector<SavedConnectionInfo>& connections, const std::string& name,
                  std::size_t rank, const std::string& to);

// Whether a domain index written by the page may be taken.
bool domain_index_acceptable(int index, int domain_count, int current);

}  // namespace page_rules
