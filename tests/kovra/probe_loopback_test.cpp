// The broker-type probe against real loopback endpoints.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "cert_factory.h"
#include "https_broker_double.h"
#include "kovra_broker_double.h"
#include "log_capture.h"
#include "eventually.h"
#include "loopback_tls_server.h"
#include "query_broker_client.h"
#include "temp_home.h"
#include "wrapped_port.h"

namespace {

using BT = QueryBrokerClient::BROKER_TYPE;
using test_support::LoopbackTlsServer;

// One time-out unit of the shortened table, for endpoints that never answer:
// the full sequence then waits 72 units instead of 72 seconds. Endpoints that
// do answer keep the real table, so a slow (sanitised) build still gets its
// answer within the first try.
const boost::posix_time::time_duration kShortUnit = boost::posix_time::milliseconds(40);

struct Probe {
  Probe(const std::string& url, BT type,
        boost::posix_time::time_duration unit = boost::posix_time::seconds(1))
      : probe(std::make_shared<QueryBrokerClient>(url, type)) {
    probe->set_timeout_unit(unit);
  }
  // Starts the probe and pumps it until it reports.
  int run() {
    probe->get_broker_type([this](BT t) { reports.push_back(static_cast<int>(t)); });
    EXPECT_TRUE(reports.empty()) << "never inside get_broker_type";
    EXPECT_TRUE(test_support::pump_until([this] { return !reports.empty(); }, std::chrono::seconds(60), [&] { probe->update(); }));
    // The owner may keep pumping a little; nothing more is reported.
    test_support::pump_for(std::chrono::milliseconds(150), [&] { probe->update(); });
    EXPECT_EQ(reports.size(), 1u);
    probe->disconnect_from_broker();
    return reports.empty() ? 99 : reports.front();
  }

  test_support::TempHome home;
  std::shared_ptr<QueryBrokerClient> probe;
  std::vector<int> reports;
};

std::vector<std::string> level2(const test_support::LogCapture& log) { return log.texts(134, 2); }

TEST(ProbeLoopback, KovraBrokerAfterOneTry) {
  test_support::KovraBrokerDouble broker;
  Probe p(broker.url(), QueryBrokerClient::BROKER_TYPE_UNDETERMINED);
  EXPECT_EQ(p.run(), 0);
  const auto requests = broker.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/kovra-broker/xml");
  EXPECT_EQ(requests[0].body, "<?xml version=\"1.0\"?>\r\n<broker version=\"1.0\">\r\n</broker>\r\n");
  EXPECT_EQ(broker.connections(), 1);
}

TEST(ProbeLoopback, BrivaneOnlyBrokerAfterTwoTries) {
  test_support::LogCapture log;
  test_support::KovraBrokerDouble broker(test_support::KovraBrokerDouble::Mode::kBrivaneOnly);
  Probe p(broker.url(), QueryBrokerClient::BROKER_TYPE_UNDETERMINED);
  EXPECT_EQ(p.run(), 1);
  const auto requests = broker.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/kovra-broker/xml");
  EXPECT_EQ(requests[1].path, "/broker/xml");
  EXPECT_EQ(broker.connections(), 2) << "each try on a new transport";
  EXPECT_TRUE(level2(log).empty());
}

// A port on which nothing listens.
unsigned short refused_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

TEST(ProbeLoopback, RefusedPortGivesConnectionErrorAtOnce) {
  test_support::LogCapture log;
  const std::string address = "127.0.0.1:" + std::to_string(refused_port());
  Probe p(address, QueryBrokerClient::BROKER_TYPE_UNDETERMINED);
  EXPECT_EQ(p.run(), -2);
  EXPECT_TRUE(level2(log).empty()) << "no abort message";
  // The address names its port, once; the default port is not added.
  std::vector<std::string> connecting;
  for (const std::string& line : log.texts(134, 3)) {
    if (line.rfind("Connecting to ", 0) == 0) connecting.push_back(line);
  }
  EXPECT_EQ(connecting, std::vector<std::string>{"Connecting to " + address + " with timeout 1000ms"});
}

TEST(ProbeLoopback, SilentListenerRunsEveryTryThenUndetermined) {
  test_support::LogCapture log;
  LoopbackTlsServer::Options options;
  options.mode = LoopbackTlsServer::Mode::kSilent;
  LoopbackTlsServer server(options);
  Probe p(server.address(), QueryBrokerClient::BROKER_TYPE_UNDETERMINED, kShortUnit);
  EXPECT_EQ(p.run(), -1);
  // Eight tries, each on a new transport (how many reached the listener
  // before their time-out depends on the machine's speed).
  std::size_t renewals = 0;
  for (const std::string& line : log.texts(134, 3)) {
    renewals += line == "ENTRY: void QueryBrokerClient::renew_https_xml_client()";
  }
  EXPECT_EQ(renewals, 8u);
  EXPECT_LE(server.accepted(), 8);
  EXPECT_EQ(level2(log),
            (std::vector<std::string>{"Cannot determine connection type.  Try longer timeout 5 sec per protocol...",
                                      "Cannot determine connection type.  Try longer timeout 10 sec per protocol...",
                                      "Cannot determine connection type.  Try longer timeout 20 sec per protocol...",
                                      "Cannot determine connection type.  Abort connection."}));
}

TEST(ProbeLoopback, ReplyThatNeverCompletesCountsAsUnanswered) {
  test_support::HttpsBrokerDouble broker;
  // Headers promise more body than ever comes.
  broker.set_responder([](const test_support::RecordedRequest&) {
    test_support::ScriptedReply reply = test_support::ScriptedReply::raw(
        "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 500\r\n\r\n<kovra-broker>");
    reply.stall = true;
    return reply;
  });
  // The try (20 units) must outlast the handshake and the request even in a
  // slow build; only the reply is cut short.
  Probe p(broker.url(), QueryBrokerClient::BROKER_TYPE_KOVRA, boost::posix_time::milliseconds(100));
  EXPECT_EQ(p.run(), -1);
  EXPECT_EQ(broker.request_count(), 1u);
}

struct DirectCase {
  const char* name;
  LoopbackTlsServer::Mode mode;
  std::string listen = "127.0.0.1";
};

void PrintTo(const DirectCase& c, std::ostream* os) { *os << c.name; }

class DirectHostProbeTest : public ::testing::TestWithParam<DirectCase> {};

TEST_P(DirectHostProbeTest, CompletedConnectionIsADirectHost) {
  if (GetParam().listen == "::1" && !test_support::ipv6_loopback_available()) GTEST_SKIP() << "no IPv6 loopback";
  LoopbackTlsServer::Options options;
  options.mode = GetParam().mode;
  options.host = GetParam().listen;
  options.cert_file = test_support::CertFactory::shared().cert_file(test_support::CertKind::kSelfSigned);
  options.key_file = test_support::CertFactory::shared().key_file(test_support::CertKind::kSelfSigned);
  options.handler = [](LoopbackTlsServer::Connection& c) {
    std::string in;
    while (c.read_some(in, std::chrono::milliseconds(200)) && !c.stopping()) {
    }
  };
  LoopbackTlsServer server(options);
  Probe p(server.address(), QueryBrokerClient::BROKER_TYPE_HARDHOST);
  EXPECT_EQ(p.run(), 3);
  EXPECT_EQ(server.accepted(), 1);
}

INSTANTIATE_TEST_SUITE_P(Probe, DirectHostProbeTest,
                         ::testing::Values(DirectCase{"tls_handshake_succeeds", LoopbackTlsServer::Mode::kTls},
                                           DirectCase{"plain_tcp_listener", LoopbackTlsServer::Mode::kPlain},
                                           DirectCase{"ipv6_tls_handshake_succeeds", LoopbackTlsServer::Mode::kTls,
                                                      "::1"},
                                           DirectCase{"ipv6_plain_tcp_listener", LoopbackTlsServer::Mode::kPlain,
                                                      "::1"}),
                         [](const ::testing::TestParamInfo<DirectCase>& info) { return std::string(info.param.name); });

TEST(ProbeLoopback, DirectHostRefusedGivesConnectionError) {
  Probe p("127.0.0.1:" + std::to_string(refused_port()), QueryBrokerClient::BROKER_TYPE_HARDHOST);
  EXPECT_EQ(p.run(), -2);
}

TEST(ProbeLoopback, DirectHostUsesPort4172ByDefault) {
  // Nothing is expected to listen on 4172 here; the probe must try that port
  // and end without waiting forever, whatever it finds.
  for (const std::string address : {"127.0.0.1", "[::1]"}) {
    if (address == "[::1]" && !test_support::ipv6_loopback_available()) continue;
    test_support::LogCapture log;
    Probe p(address, QueryBrokerClient::BROKER_TYPE_HARDHOST);
    const int type = p.run();
    EXPECT_TRUE(type == -2 || type == 3 || type == -1) << address << ": " << type;
    EXPECT_TRUE(log.contains("Connecting to " + address + ":4172 ")) << address;
  }
}

// A port above 65535 names no port, on the way to a broker and to a host
// reached directly alike. Given as the listener's own port plus 65536, which
// the system's look-up would take modulo 65536, the address is refused as
// one that is not an address, and the listener sees no connection.
struct WrappedPortCase {
  const char* name;
  BT type;
  std::string listen;
  std::string before;  // the address up to its port
};
void PrintTo(const WrappedPortCase& c, std::ostream* os) { *os << c.name; }

class WrappedPortProbe : public ::testing::TestWithParam<WrappedPortCase> {};

TEST_P(WrappedPortProbe, IsABadAddressAndConnectsNowhere) {
  const WrappedPortCase& c = GetParam();
  if (c.listen == "::1" && !test_support::ipv6_loopback_available()) GTEST_SKIP() << "no IPv6 loopback";
  test_support::LogCapture log;
  LoopbackTlsServer::Options options;
  options.host = c.listen;
  options.cert_file = test_support::CertFactory::shared().cert_file(test_support::CertKind::kSelfSigned);
  options.key_file = test_support::CertFactory::shared().key_file(test_support::CertKind::kSelfSigned);
  LoopbackTlsServer server(options);
  const std::string address = c.before + test_support::wrapped_port(server.port());
  Probe p(address, c.type, kShortUnit);
  EXPECT_EQ(p.run(), -2);
  EXPECT_EQ(server.accepted(), 0);
  bool refused = false;
  for (const std::string& line : log.texts(134, 3)) {
    refused = refused || line.find("\"" + address + "\" is not a valid server address") != std::string::npos;
  }
  EXPECT_TRUE(refused) << "the bad address is named in the probe's log";
}

INSTANTIATE_TEST_SUITE_P(
    Probe, WrappedPortProbe,
    ::testing::Values(WrappedPortCase{"broker_ipv4", QueryBrokerClient::BROKER_TYPE_UNDETERMINED, "127.0.0.1",
                                      "127.0.0.1:"},
                      WrappedPortCase{"broker_ipv6_with_scheme", QueryBrokerClient::BROKER_TYPE_UNDETERMINED, "::1",
                                      "https://[::1]:"},
                      WrappedPortCase{"direct_ipv4", QueryBrokerClient::BROKER_TYPE_HARDHOST, "127.0.0.1",
                                      "127.0.0.1:"},
                      WrappedPortCase{"direct_ipv6", QueryBrokerClient::BROKER_TYPE_HARDHOST, "::1", "[::1]:"}),
    [](const ::testing::TestParamInfo<WrappedPortCase>& info) { return std::string(info.param.name); });

// A broker at an IPv6 address in brackets is found as one at an IPv4 address.
TEST(ProbeLoopback, BrokersAtAnIpv6Address) {
  if (!test_support::ipv6_loopback_available()) GTEST_SKIP() << "no IPv6 loopback";
  struct Row {
    test_support::KovraBrokerDouble::Mode mode;
    int type;
  } rows[] = {{test_support::KovraBrokerDouble::Mode::kKovra, 0},
              {test_support::KovraBrokerDouble::Mode::kBrivaneOnly, 1}};
  for (const Row& row : rows) {
    test_support::KovraBrokerDouble broker(row.mode, test_support::CertKind::kServer, 0, "::1");
    ASSERT_EQ(broker.url().rfind("https://[::1]:", 0), 0u) << broker.url();
    Probe p(broker.url(), QueryBrokerClient::BROKER_TYPE_UNDETERMINED);
    EXPECT_EQ(p.run(), row.type);
    ASSERT_FALSE(broker.requests().empty());
    EXPECT_EQ(broker.requests().back().path, row.type == 0 ? "/kovra-broker/xml" : "/broker/xml");
  }
}

}  // namespace
