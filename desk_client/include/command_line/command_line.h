// desk_client's command line: what a run is asked to do, read from the
// arguments by the usual GNU conventions (long options with "=VALUE" or a
// separate value, short options, "--" ending the options, one address as an
// operand).
//
// A preset password or PIN never comes from the arguments or the
// environment: the command line only says where to read it (standard input,
// or a file that only its owner can read), and read_secret() reads it.
#pragma once

#include <boost/optional.hpp>
#include <cstddef>
#include <string>
#include <vector>

namespace desk_client {

// Where a preset secret comes from.
struct SecretSource {
  enum Kind { kNone, kStdin, kFile };
  Kind kind = kNone;
  std::string file;  // kFile only
};

struct CommandLine {
  enum Action { kRun, kHelp, kVersion, kError };
  Action action = kRun;
  std::string error;  // kError: what was wrong, for a person

  // The view.
  std::string skin = "qml";
  std::string locale;

  // The first pre-session run.
  boost::optional<int> verification_mode;  // unset: the stored mode, else mode 1
  std::string server_url;
  bool direct = false;
  std::string user;
  std::string domain;
  std::string desktop_name;
  std::string desktop_id;
  boost::optional<bool> saved_connections;  // unset: offered by the qml skin only
  SecretSource password;
  SecretSource pin;

  // The session.
  boost::optional<int> sdk_log_level;
  bool single_display = true;
  bool multimonitor = false;
  // Follows the client's name and " - " in the session window's title; the
  // window already names the client, so none by default.
  std::string window_title;
  std::string sdk_init_text;
};

// Reads the arguments that follow the program's name. Never reads a file or
// standard input; a bad option gives kError with the reason.
CommandLine parse_command_line(const std::vector<std::string>& args);

// The texts for --help and --version.
std::string usage_text();
std::string version_text();

// The longest password or PIN taken from standard input or a file.
constexpr std::size_t kMaxSecretBytes = 1024;

// Reads a preset secret from its source: the first line of `input_fd`
// (standard input) for kStdin, or the file's first line for kFile. The file
// must be a regular file of the user running the program that no one else
// may read or write, named without a symbolic link as its last part, in a
// folder of the user or the system that only its owner may change or that
// has the sticky bit (/tmp; there the file may have no second name). The line
// ending is dropped; the line may be at most kMaxSecretBytes long and hold
// no control character. False with the reason in `error` (naming the file,
// never the secret). No copy of the secret is left behind in a buffer.
bool read_secret(const SecretSource& source, int input_fd, std::string& secret, std::string& error);

}  // namespace desk_client
