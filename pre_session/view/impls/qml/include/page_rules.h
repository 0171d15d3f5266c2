// The rules of the declarative pages that need no screen: names, desktop
// names and the saved-connection edits of the connection-manager page.
#pragma once

#include <string>
#include <vector>

#include "saved_connection_info.h"

namespace page_rules {

// White space cut at both ends and each inner run folded to one blank.
std::string simplified(const std::string& text);

// The name after "cn=" (any case) in a desktop id, up to the first comma
// after it; empty when the marker is absent.
std::string desktop_name(const std::string& desktop_id);

// Whether some saved connection has exactly this nice name.
bool name_exists(const std::vector<SavedConnectionInfo>& connections, const std::string& name);

// Removes the first connection named name; false when none is.
bool delete_first_named(std::vector<SavedConnectionInfo>& connections, const std::string& name);

// Gives the first connection named from the simplified new name; its other
// fields stay. False when none is named from.
bool rename_first_named(std::vector<SavedConnectionInfo>& connections, const std::string& from,
                        const std::string& to);

// Whether a domain index written by the page may be taken.
bool domain_index_acceptable(int index, int domain_count, int current);

}  // namespace page_rules
