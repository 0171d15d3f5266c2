// A loopback broker for trying desk_client without a real one: it speaks the
// Kovra broker protocol or the Brivane XML interface over TLS with a
// self-signed certificate made at start, offers a few desktops to one demo
// user whose password it makes up and prints, and logs each request it
// serves (the request's kind, never its content; for an allocation the
// desktop and the time zone).
//
//   demo_broker [--kind kovra|brivane] [--listen ADDRESS] [--port N]
//               [--direct-host ADDRESS] [--session-id ID] [--hello error|silent]
//               [--password-expired] [--idle-close MS]
//
// --listen puts the broker on another loopback address than 127.0.0.1 (::1
// for IPv6). --direct-host also accepts connections on ADDRESS:4172 (a
// loopback address such as 127.0.0.2, or ::1), as a host reached directly
// would. Anything but a loopback address is refused for either: whoever
// reaches the broker is handed the demo password. --session-id fixes the session id handed out (made up otherwise),
// so that a test can look for it where it must never appear. --hello makes a
// Kovra broker answer every hello with an error, or never answer it, as a
// broker that is out of order would. --password-expired makes a Brivane
// server take the demo user's password and report it expired, then wait on
// its expiry screen (every other answer is refused) until the client logs
// out. --idle-close closes a kept-alive connection that has waited MS
// milliseconds for its next request, as load balancers and brokers do, and
// says so.
// Runs until SIGINT or SIGTERM.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <boost/asio/ip/address.hpp>
#include <boost/system/error_code.hpp>
#include <rapidxml/rapidxml.hpp>

#include "brivane_broker.h"
#include "cert_factory.h"
#include "kovra_broker_double.h"
#include "loopback_tls_server.h"

namespace {

volatile sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

const char kUser[] = "demo";
const char kDomain[] = "DEMO";
const unsigned short kDirectPort = 4172;

struct Options {
  std::string kind = "kovra";
  std::string listen = "127.0.0.1";
  unsigned short port = 0;
  std::string direct_host;
  std::string session_id;
  std::string hello;  // empty, "error" or "silent"
  bool password_expired = false;
  long idle_close_ms = 0;  // 0: idle connections stay
};

int usage(std::ostream& out, int status) {
  out << "usage: demo_broker [--kind kovra|brivane] [--listen ADDRESS] [--port N] [--direct-host ADDRESS]\n"
         "                   [--session-id ID] [--hello error|silent] [--password-expired] [--idle-close MS]\n"
         "  --kind KIND          the protocol to speak: kovra (default) or brivane\n"
         "  --listen ADDR        the loopback address to listen on (default 127.0.0.1; ::1 for IPv6)\n"
         "  --port N             the port on that address (default: a free one)\n"
         "  --direct-host ADDR   also accept direct connections on ADDR:4172 (a loopback address)\n"
         "  --session-id ID      the session id to hand out (default: made up)\n"
         "  --hello error|silent answer every hello with an error, or never (kovra only)\n"
         "  --password-expired   the demo user's password has expired (brivane only)\n"
         "  --idle-close MS      close a connection that waits MS milliseconds for a request\n"
         "  --help               this text\n";
  return status;
}

// An IPv4 address in 127.0.0.0/8 or ::1, bracketed or not; a name is not
// one, whatever it may resolve to.
bool is_loopback_address(std::string text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  boost::system::error_code error;
  const boost::asio::ip::address address = boost::asio::ip::make_address(text, error);
  return !error && address.is_loopback();
}

// Reads the options; false with a message on standard error for a bad one.
bool parse(int argc, char** argv, Options& options, bool& help) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool has_value = false;
    const size_t eq = name.find('=');
    if (name.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      has_value = true;
    }
    if (name == "--help") {
      help = true;
      return true;
    }
    if (name == "--password-expired" && !has_value) {
      options.password_expired = true;
      continue;
    }
    if (name != "--kind" && name != "--listen" && name != "--port" && name != "--direct-host" &&
        name != "--session-id" && name != "--hello" && name != "--idle-close") {
      std::cerr << "demo_broker: unknown option '" << args[i] << "'\n";
      return false;
    }
    if (!has_value) {
      if (i + 1 >= args.size()) {
        std::cerr << "demo_broker: option '" << name << "' needs a value\n";
        return false;
      }
      value = args[++i];
    }
    if (name == "--kind") {
      if (value != "kovra" && value != "brivane") {
        std::cerr << "demo_broker: --kind must be kovra or brivane, not '" << value << "'\n";
        return false;
      }
      options.kind = value;
    } else if (name == "--port") {
      char* end = nullptr;
      const long port = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || port < 0 || port > 65535) {
        std::cerr << "demo_broker: --port must be a number from 0 to 65535, not '" << value << "'\n";
        return false;
      }
      options.port = static_cast<unsigned short>(port);
    } else if (name == "--idle-close") {
      char* end = nullptr;
      const long ms = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || ms <= 0 || ms > 3600000) {
        std::cerr << "demo_broker: --idle-close must be a number of milliseconds from 1 to 3600000, not '" << value
                  << "'\n";
        return false;
      }
      options.idle_close_ms = ms;
    } else if (name == "--listen" || name == "--direct-host") {
      if (!is_loopback_address(value)) {
        std::cerr << "demo_broker: " << name << " must be a loopback address, not '" << value << "'\n";
        return false;
      }
      (name == "--listen" ? options.listen : options.direct_host) = value;
    } else if (name == "--hello") {
      if (value != "error" && value != "silent") {
        std::cerr << "demo_broker: --hello must be error or silent, not '" << value << "'\n";
        return false;
      }
      options.hello = value;
    } else {
      options.session_id = value;
    }
  }
  return true;
}

// Letters and digits only, so that it can be typed and pasted anywhere.
std::string make_secret(size_t length) {
  static const char kAlphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::random_device device;
  std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
  std::string out;
  for (size_t i = 0; i < length; ++i) out += kAlphabet[pick(device)];
  return out;
}

// What a request asks for, from its element names only: the root's first
// child, and the screen named by a Brivane authentication; and the desktop a
// Kovra allocation asks for (an id the broker itself handed out) with the
// client's time zone. The rest of the content (credentials among it) is
// never read out.
struct RequestSummary {
  std::string kind;
  std::string desktop;    // empty but for an allocation
  std::string time_zone;  // the allocation's Windows time-zone name
};

RequestSummary summarize(const test_support::RecordedRequest& request) {
  std::vector<char> body(request.body.begin(), request.body.end());
  body.push_back('\0');
  rapidxml::xml_document<> doc;
  try {
    doc.parse<0>(body.data());
  } catch (const rapidxml::parse_error&) {
    return {"(not XML)", "", ""};
  }
  rapidxml::xml_node<>* root = doc.first_node();
  if (!root) return {"(empty)", "", ""};
  rapidxml::xml_node<>* first = root->first_node();
  if (!first || first->type() != rapidxml::node_element) return {root->name(), "", ""};
  RequestSummary summary{first->name(), "", ""};
  if (rapidxml::xml_node<>* screen = first->first_node("screen")) {
    if (rapidxml::xml_node<>* name = screen->first_node("name")) summary.kind += " " + std::string(name->value());
  }
  if (summary.kind == "allocate-resource") {
    if (rapidxml::xml_node<>* id = first->first_node("resource-id")) summary.desktop = id->value();
    if (rapidxml::xml_node<>* info = first->first_node("client-info"))
      if (rapidxml::xml_node<>* zone = info->first_node("time-zone-windows")) summary.time_zone = zone->value();
  }
  return summary;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool help = false;
  if (!parse(argc, argv, options, help)) return usage(std::cerr, 2);
  if (help) return usage(std::cout, 0);
  if (!options.hello.empty() && options.kind != "kovra") {
    std::cerr << "demo_broker: --hello needs --kind kovra\n";
    return 2;
  }
  if (options.password_expired && options.kind != "brivane") {
    std::cerr << "demo_broker: --password-expired needs --kind brivane\n";
    return 2;
  }

  struct sigaction action {};
  action.sa_handler = on_signal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);

  const std::string password = make_secret(12);
  const std::string session_id = options.session_id.empty() ? make_secret(16) : options.session_id;
  using test_support::CertKind;

  std::unique_ptr<test_support::KovraBrokerDouble> kovra;
  std::unique_ptr<test_support::BrivaneBrokerDouble> brivane;
  std::unique_ptr<test_support::LoopbackTlsServer> direct;
  test_support::HttpsBrokerDouble* http = nullptr;
  std::string product;
  std::vector<std::string> desktop_names = {"Engineering", "Finance", "Design Lab"};
  try {
    if (options.kind == "kovra") {
      kovra = std::make_unique<test_support::KovraBrokerDouble>(test_support::KovraBrokerDouble::Mode::kKovra,
                                                                CertKind::kSelfSigned, options.port,
                                                                options.listen);
      kovra->set_account(kUser, password, kDomain);
      kovra->set_domains({kDomain});
      kovra->set_desktops({{"desktop-eng", desktop_names[0]},
                           {"desktop-fin", desktop_names[1]},
                           {"desktop-lab", desktop_names[2]}});
      kovra->set_target("127.0.0.1", "4172", session_id, make_secret(8));
      if (options.hello == "error") {
        kovra->override_every("hello", test_support::KovraBrokerDouble::error_reply("SERVICE_UNAVAILABLE",
                                                                                    "The broker is out of order"));
      } else if (options.hello == "silent") {
        kovra->override_every("hello", test_support::ScriptedReply::stalled());
      }
      http = &kovra->http();
      product = "Kovra broker";
    } else {
      test_support::BrivaneBrokerScript script;
      script.user_name = kUser;
      script.password = password;
      script.domain = kDomain;
      script.domains = {kDomain};
      if (options.password_expired) script.further_screens = {"windows-password-expired"};
      script.desktops = {{"desktop-eng", desktop_names[0], false, false},
                         {"desktop-fin", desktop_names[1], false, false},
                         {"desktop-lab", desktop_names[2], true, false}};
      script.address = "127.0.0.1";
      script.port = "4172";
      script.token = session_id;
      script.cookie_value = make_secret(16);
      brivane = std::make_unique<test_support::BrivaneBrokerDouble>(script, CertKind::kSelfSigned, options.port,
                                                                    options.listen);
      http = &brivane->https();
      product = "Brivane connection server";
    }
    if (!options.direct_host.empty()) {
      test_support::LoopbackTlsServer::Options direct_options;
      direct_options.cert_file = test_support::CertFactory::shared().cert_file(CertKind::kSelfSigned);
      direct_options.key_file = test_support::CertFactory::shared().key_file(CertKind::kSelfSigned);
      direct_options.host = options.direct_host;
      direct_options.port = kDirectPort;
      direct = std::make_unique<test_support::LoopbackTlsServer>(direct_options);
    }
  } catch (const std::exception& e) {
    std::cerr << "demo_broker: " << e.what() << "\n";
    return 1;
  }

  if (options.idle_close_ms > 0) http->close_idle_connections(std::chrono::milliseconds(options.idle_close_ms));

  std::cout << "Demo " << product << " ready.\n"
            << "  address:  " << http->address() << "   (give this to desk_client)\n"
            << "  user:     " << kUser << "\n"
            << "  password: " << password << "\n"
            << "  domain:   " << kDomain << "\n"
            << "  desktops:";
  for (size_t i = 0; i < desktop_names.size(); ++i) std::cout << (i ? ", " : " ") << desktop_names[i];
  std::cout << "\n";
  if (direct) std::cout << "  direct host: " << direct->address() << "\n";
  std::cout << "Press Ctrl+C to stop." << std::endl;

  size_t logged = 0;
  int direct_logged = 0;
  int idle_logged = 0;
  while (!g_stop) {
    if (http->wait_for_requests(logged + 1, std::chrono::milliseconds(200))) {
      const std::vector<test_support::RecordedRequest> requests = http->requests();
      for (; logged < requests.size(); ++logged) {
        const test_support::RecordedRequest& r = requests[logged];
        const RequestSummary summary = summarize(r);
        std::cout << "request " << logged + 1 << ": " << r.method << " " << r.path << " " << summary.kind << std::endl;
        if (!summary.desktop.empty()) {
          std::cout << "  desktop: " << summary.desktop << std::endl;
          std::cout << "  time zone: " << summary.time_zone << std::endl;
        }
      }
    }
    for (const int closed = http->idle_closes(); idle_logged < closed; ++idle_logged) {
      std::cout << "idle connection closed (" << idle_logged + 1 << " so far)" << std::endl;
    }
    for (; direct && direct_logged < direct->accepted(); ++direct_logged) {
      std::cout << "direct connection " << direct_logged + 1 << " accepted on " << direct->address() << std::endl;
    }
  }
  std::cout << "demo_broker: stopping after " << logged << " requests" << std::endl;
  return 0;
}
