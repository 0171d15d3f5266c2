#include "command_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace desk_client {
namespace {

using Setter = std::function<bool(CommandLine&, const std::string& value, std::string& error)>;

struct Option {
  const char* name;  // long name, without "--"
  char short_name;   // 0: none
  bool takes_value;
  Setter set;
};

bool to_int(const std::string& text, int low, int high, int& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < low || value > high) return false;
  out = static_cast<int>(value);
  return true;
}

Setter text(std::string CommandLine::*field) {
  return [field](CommandLine& c, const std::string& value, std::string&) {
    c.*field = value;
    return true;
  };
}

Setter flag(bool CommandLine::*field, bool on) {
  return [field, on](CommandLine& c, const std::string&, std::string&) {
    c.*field = on;
    return true;
  };
}

Setter secret(SecretSource CommandLine::*field, SecretSource::Kind kind) {
  return [field, kind](CommandLine& c, const std::string& value, std::string&) {
    (c.*field).kind = kind;
    (c.*field).file = value;
    return true;
  };
}

const std::vector<Option>& options() {
  static const std::vector<Option> kOptions = {
      {"skin", 's', true,
       [](CommandLine& c, const std::string& v, std::string& error) {
         if (v != "qt" && v != "qml") {
           error = "--skin must be qt or qml, not '" + v + "'";
           return false;
         }
         c.skin = v;
         return true;
       }},
      {"locale", 'l', true, text(&CommandLine::locale)},
      {"verification-mode", 0, true,
       [](CommandLine& c, const std::string& v, std::string& error) {
         int mode = 0;
         if (!to_int(v, 0, 2, mode)) {
           error = "--verification-mode must be 0, 1 or 2, not '" + v + "'";
           return false;
         }
         c.verification_mode = mode;
         return true;
       }},
      {"server", 0, true, text(&CommandLine::server_url)},
      {"direct", 0, false, flag(&CommandLine::direct, true)},
      {"user", 'u', true, text(&CommandLine::user)},
      {"domain", 'd', true, text(&CommandLine::domain)},
      {"desktop", 0, true, text(&CommandLine::desktop_name)},
      {"desktop-id", 0, true, text(&CommandLine::desktop_id)},
      {"saved-connections", 0, false,
       [](CommandLine& c, const std::string&, std::string&) {
         c.saved_connections = true;
         return true;
       }},
      {"no-saved-connections", 0, false,
       [](CommandLine& c, const std::string&, std::string&) {
         c.saved_connections = false;
         return true;
       }},
      {"password-stdin", 0, false, secret(&CommandLine::password, SecretSource::kStdin)},
      {"password-file", 0, true, secret(&CommandLine::password, SecretSource::kFile)},
      {"pin-stdin", 0, false, secret(&CommandLine::pin, SecretSource::kStdin)},
      {"pin-file", 0, true, secret(&CommandLine::pin, SecretSource::kFile)},
      {"sdk-log-level", 0, true,
       [](CommandLine& c, const std::string& v, std::string& error) {
         int level = 0;
         if (!to_int(v, 0, 1000, level)) {
           error = "--sdk-log-level must be a number from 0 to 1000, not '" + v + "'";
           return false;
         }
         c.sdk_log_level = level;
         return true;
       }},
      {"single-display", 0, false, flag(&CommandLine::single_display, true)},
      {"full-screen", 0, false, flag(&CommandLine::single_display, false)},
      {"multimonitor", 0, false, flag(&CommandLine::multimonitor, true)},
      {"title", 0, true, text(&CommandLine::window_title)},
      {"sdk-init", 0, true, text(&CommandLine::sdk_init_text)},
      {"help", 'h', false,
       [](CommandLine& c, const std::string&, std::string&) {
         c.action = CommandLine::kHelp;
         return true;
       }},
      {"version", 'V', false,
       [](CommandLine& c, const std::string&, std::string&) {
         if (c.action != CommandLine::kHelp) c.action = CommandLine::kVersion;
         return true;
       }},
  };
  return kOptions;
}

// Names under which people try to pass a secret on the command line.
bool names_a_secret_value(const std::string& name) {
  return name == "password" || name == "passwd" || name == "pass" || name == "pin" || name == "passcode";
}

// A long option by its whole name or an unambiguous beginning of it.
const Option* find_long(const std::string& name, std::string& error) {
  const Option* found = nullptr;
  int matches = 0;
  for (const Option& o : options()) {
    if (name == o.name) return &o;
    if (std::strncmp(o.name, name.c_str(), name.size()) == 0) {
      found = &o;
      ++matches;
    }
  }
  if (matches == 1) return found;
  error = matches > 1 ? "option '--" + name + "' is ambiguous" : "unrecognized option '--" + name + "'";
  return nullptr;
}

const Option* find_short(char name) {
  for (const Option& o : options()) {
    if (o.short_name == name) return &o;
  }
  return nullptr;
}

CommandLine failed(const std::string& error) {
  CommandLine c;
  c.action = CommandLine::kError;
  c.error = error;
  return c;
}

// Rules between options, once all are read.
bool check(CommandLine& c) {
  if (c.password.kind == SecretSource::kStdin && c.pin.kind == SecretSource::kStdin) {
    c.error = "--password-stdin and --pin-stdin cannot both read standard input";
    return false;
  }
  if (c.skin == "qt" && c.saved_connections && *c.saved_connections) {
    c.error = "the qt skin has no list of saved connections; --saved-connections needs --skin=qml";
    return false;
  }
  if (!c.desktop_name.empty() && !c.desktop_id.empty()) {
    c.error = "give --desktop or --desktop-id, not both";
    return false;
  }
  return true;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine c;
  std::string error;
  std::vector<std::string> operands;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      operands.insert(operands.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
      continue;
    }
    if (arg[1] == '-') {
      std::string name = arg.substr(2);
      boost::optional<std::string> value;
      const size_t eq = name.find('=');
      if (eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
      }
      if (names_a_secret_value(name)) {
        return failed("a password or PIN is never taken from the command line, where other users can see it; "
                      "use --password-stdin or --password-file=FILE (--pin-stdin, --pin-file=FILE)");
      }
      const Option* o = find_long(name, error);
      if (!o) return failed(error);
      if (!o->takes_value && value) return failed(std::string("option '--") + o->name + "' doesn't allow an argument");
      if (o->takes_value && !value) {
        if (i + 1 >= args.size()) return failed(std::string("option '--") + o->name + "' requires an argument");
        value = args[++i];
      }
      if (!o->set(c, value.value_or(""), error)) return failed(error);
      continue;
    }
    // One or more short options; a value follows in the same word or the next.
    for (size_t k = 1; k < arg.size(); ++k) {
      if (arg[k] == 'p') {
        return failed("a password or PIN is never taken from the command line, where other users can see it; "
                      "use --password-stdin or --password-file=FILE");
      }
      const Option* o = find_short(arg[k]);
      if (!o) return failed(std::string("invalid option -- '") + arg[k] + "'");
      std::string value;
      if (o->takes_value) {
        if (k + 1 < arg.size()) {
          value = arg.substr(k + 1);
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          return failed(std::string("option requires an argument -- '") + arg[k] + "'");
        }
        k = arg.size();
      }
      if (!o->set(c, value, error)) return failed(error);
    }
  }
  if (c.action == CommandLine::kHelp || c.action == CommandLine::kVersion) return c;
  if (operands.size() > 1) return failed("only one server address may be given");
  if (!operands.empty()) {
    if (!c.server_url.empty()) return failed("the server address is given twice (--server and '" + operands[0] + "')");
    c.server_url = operands[0];
  }
  if (!check(c)) return failed(c.error);
  return c;
}

std::string usage_text() {
  return "Usage: desk_client [OPTION]... [SERVER]\n"
         "Connect to a remote desktop through a Kovra broker, a Brivane connection server,\n"
         "or a host reached directly.\n"
         "\n"
         "  -s, --skin=SKIN             user interface: qml (default) or qt\n"
         "  -l, --locale=NAME           language of the texts, e.g. de, fr, ja, zh_TW\n"
         "      --verification-mode=N   broker certificates: 0 accept all, 1 let me decide on a\n"
         "                              certificate that cannot be verified, 2 verified only\n"
         "                              (default: the stored mode, else 1)\n"
         "      --server=ADDRESS        the broker or host (also the SERVER operand); no\n"
         "                              address dialog for the first connection\n"
         "      --direct                the address is a host reached directly (port 4172)\n"
         "  -u, --user=NAME             user name for the login\n"
         "  -d, --domain=NAME           domain for the login\n"
         "      --desktop=NAME          choose the desktop with this name\n"
         "      --desktop-id=ID         choose the desktop with this id\n"
         "      --saved-connections     offer the saved connections first (qml skin; default)\n"
         "      --no-saved-connections  start with the address instead\n"
         "      --password-stdin        read the password from the first line of standard input\n"
         "      --password-file=FILE    read the password from FILE (only its owner may read it)\n"
         "      --pin-stdin, --pin-file=FILE   the same for a smart-card PIN\n"
         "      --sdk-log-level=N       log level of the session library\n"
         "      --single-display        the session in one window (default)\n"
         "      --full-screen           the session full screen, one window per display\n"
         "      --multimonitor          use every local display\n"
         "      --title=TEXT            the session window's title\n"
         "      --sdk-init=TEXT         initialisation text for the session library\n"
         "  -h, --help                  show this help and exit\n"
         "  -V, --version               show the version and exit\n"
         "\n"
         "The presets (address, user, domain, desktop, password) apply to the first connection;\n"
         "after a session ends, the client starts again from the beginning.\n"
         "Exit status: 0 when the user quits, 2 for a bad command line or an unreadable file.\n";
}

std::string version_text() { return "desk_client (Vorlane Kovra Client) 1.0\n"; }

bool read_secret(const SecretSource& source, std::istream& in, std::string& secret, std::string& error) {
  std::string line;
  if (source.kind == SecretSource::kNone) {
    secret.clear();
    return true;
  }
  if (source.kind == SecretSource::kStdin) {
    if (!std::getline(in, line)) {
      error = "nothing to read on standard input";
      return false;
    }
  } else {
    // Checked on the open file itself, so that what is checked is what is read.
    const int fd = ::open(source.file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
      error = "cannot open '" + source.file + "': " + std::strerror(errno);
      return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      error = "'" + source.file + "' is not a regular file";
      return false;
    }
    if (st.st_uid != ::geteuid()) {
      ::close(fd);
      error = "'" + source.file + "' belongs to another user";
      return false;
    }
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
      ::close(fd);
      error = "'" + source.file + "' may be read or changed by others; allow only its owner (chmod 600)";
      return false;
    }
    std::string content;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && content.size() < 65536) content.append(buffer, n);
    const bool failed = n < 0;
    ::close(fd);
    if (failed) {
      error = "cannot read '" + source.file + "': " + std::strerror(errno);
      return false;
    }
    line = content.substr(0, content.find('\n'));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  secret = line;
  return true;
}

}  // namespace desk_client
