// The client's persistent settings, kept in the native settings store under
// the organisation "Vorlane". Holds no data of its own: every call opens the
// store, reads or writes, and closes it again.
#pragma once

#include <string>
#include <vector>

#include "saved_connection_info.h"
#include "security_modes.h"

struct domain_login_details {
  std::string user_name;
  std::string domain;
};

class SettingsManager {
 public:
  static const char* const kOrganization;            // "Vorlane"
  static const char* const kProgramApplication;      // "Vorlane Kovra Client"
  static const char* const kConnectionApplication;   // "Kovra Client Connection Info"

  // Moves the recent-use keys from the program store to the connection-info store.
  SettingsManager();

  std::vector<std::string> mru_server_list() const;
  bool set_mru_server_list(const std::vector<std::string>& servers);  // keeps the first five

  domain_login_details mru_domain_login_details() const;
  bool set_mru_domain_login_details(const domain_login_details& details);

  bool zandrel_brivane_enabled();
  bool hardhost_connection_enabled();
  bool kovra_connection_manager_enabled();

  // The verification mode to use. A valid system-wide value overrides every
  // request; a request of -1 takes the stored user value, or mode 1 when none
  // is valid; any other request is returned as given.
  Security::Modes secuirty_level(Security::Modes requested);

  bool pre_session_fullscreen() const;
  void saveWindowMaximizeState(bool maximized);

  // The saved connections of an application's store, in stored order
  // (entries with fewer than six items are passed over), and their
  // replacement (at most the first twenty).
  std::vector<SavedConnectionInfo> get_saved_connection_info(const char* application);
  void save_connection_info(const std::vector<SavedConnectionInfo>& connections, const char* application);
};
