// The inputs of one pre-session run. A preset value lets the matching dialog
// be skipped. Setters chain: PreSessionOptions().initServerUrl(a).initUserName(u).
#pragma once

#include <string>

#include "secret_memory.h"
#include "security_modes.h"

class PreSessionOptions {
 public:
  PreSessionOptions() = default;
  PreSessionOptions(const PreSessionOptions&) = default;
  PreSessionOptions& operator=(const PreSessionOptions&) = default;
  // The preset password and PIN are overwritten when a copy goes.
  ~PreSessionOptions() { forget_secrets(); }

  // Overwrites and empties the preset password and PIN.
  void forget_secrets() {
    secret_memory::wipe(smartcard_pin);
    secret_memory::wipe(password);
  }

  PreSessionOptions& initSecurityMode(Security::Modes mode) { security_mode = mode; return *this; }
  PreSessionOptions& initUseSmartCard(bool use) { use_smartcard = use; return *this; }
  PreSessionOptions& initIsDirectConnection(bool direct) { is_direct_connection = direct; return *this; }
  PreSessionOptions& initSmartCardPin(const std::string& pin) { smartcard_pin = pin; return *this; }
  PreSessionOptions& initServerUrl(const std::string& url) { server_url = url; return *this; }
  PreSessionOptions& initUserName(const std::string& user) { username = user; return *this; }
  PreSessionOptions& initPassWord(const std::string& pass) { password = pass; return *this; }
  PreSessionOptions& initDomain(const std::string& dom) { domain = dom; return *this; }
  PreSessionOptions& initDesktopName(const std::string& name) { desktop_name = name; return *this; }
  PreSessionOptions& initDesktopId(const std::string& id) { desktop_id = id; return *this; }
  PreSessionOptions& initShowSavedConnections(bool show) { show_saved_connections = show; return *this; }

  // In this order. The entry routine sets every one; the defaults only keep a
  // forgotten field from being undefined.
  Security::Modes security_mode = Security::kAskSettings;
  bool use_smartcard = false;
  bool is_direct_connection = false;
  std::string smartcard_pin;
  std::string server_url;
  std::string username;
  std::string password;
  std::string domain;
  std::string desktop_name;
  std::string desktop_id;
  bool show_saved_connections = false;
};
