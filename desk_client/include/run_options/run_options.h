// What the command line means for each pre-session run and for each session.
#pragma once

#include <boost/optional.hpp>
#include <string>

#include "command_line.h"
#include "pre_session_options.h"
#include "secret_memory.h"
#include "security_modes.h"

namespace desk_client {

// The preset secrets, read once at start; overwritten when they go.
struct Presets {
  ~Presets() {
    secret_memory::wipe(password);
    secret_memory::wipe(pin);
  }

  std::string password;
  std::string pin;
};

// The verification mode to ask the settings for: the one given, or -1 (the
// stored mode, and mode 1 when nothing valid is stored).
Security::Modes requested_verification_mode(const CommandLine& command_line);

// Whether the run offers the saved connections: only the qml skin has a
// list of them, and it offers them unless told not to.
bool offers_saved_connections(const CommandLine& command_line);

// The options of a pre-session run. The presets (address, direct flag, user,
// domain, desktop, password, PIN) apply to the first run only; later runs
// start from the beginning with the same mode and saved-connection choice.
PreSessionOptions pre_session_options(const CommandLine& command_line, Security::Modes mode, bool first_run,
                                      const Presets& presets);

// The arguments of InSessionController::initialize and run_session besides
// the session details.
struct SessionArguments {
  std::string sdk_init_text;
  boost::optional<int> log_level;
  bool single_display = true;
  bool multimonitor = false;
  std::string window_title;
};
SessionArguments session_arguments(const CommandLine& command_line);

}  // namespace desk_client
