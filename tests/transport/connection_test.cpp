// The secure connection over real TLS on loopback: the verdict of every
// verification mode for every kind of certificate, what the pinned store
// holds afterwards, and the ways a connection fails.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <future>

#include "cert_factory.h"
#include "certificate_store.h"
#include "client_pump.h"
#include "full_store.h"
#include "https_xml_client.h"
#include "log_capture.h"
#include "loopback_tls_server.h"
#include "temp_home.h"
#include "wrapped_port.h"

namespace {

using test_support::CertFactory;
using test_support::CertKind;
using test_support::LoopbackTlsServer;
using transport_test::ConnectResults;
using transport_test::pump_for;
using transport_test::pump_until;

// Passed as the time-out when no deadline is wanted; the client logs it as "with timeout 0ms",
// which AddressForms expects.
const boost::posix_time::time_duration kNoTimeout = boost::posix_time::not_a_date_time;

// The three outcomes pin_for can report for a host: no store entry, an entry marked verified, or
// an entry marked unverified.
enum class Pin { kNone, kVerified, kUnverified };

// Turns a Pin into a short name, so a failing comparison prints "verified" or "none" rather than a
// bare enum value.
const char* pin_name(Pin pin) {
  switch (pin) {
    case Pin::kNone: return "none";
    case Pin::kVerified: return "verified";
    case Pin::kUnverified: return "unverified";
  }
  // Reached only for a value outside the three enumerators, since each case above returns.
  return "?";
}

// Returns the raw SHA-1 digest bytes of the certificate in the file (20 bytes for SHA-1, the count
// X509_digest writes to n), as a binary string in the same form pin_for builds from a store
// entry's digest.
std::string sha1_of_file(const std::string& path) {
  X509* cert = test_support::load_cert_file(path);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  X509_digest(cert, EVP_sha1(), digest, &n);
  X509_free(cert);
  return std::string(reinterpret_cast<char*>(digest), n);
}

// Each test gets its own TempHome, so the certificate store the client writes and pin_for reads
// starts fresh and is not shared between tests; the FullStore test writes its store file under
// m_home.path().
class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { zorv_event::set_log_file(std::string()); }

  // A fresh client whose SSL context trusts the factory's CA file, so a kServer certificate
  // verifies (strict_server connects verified) while the other kinds fail in their own ways.
  std::shared_ptr<HttpsXmlClient> trusting_client() {
    auto client = std::make_shared<HttpsXmlClient>();
    client->get_ssl_context().load_verify_file(CertFactory::shared().ca_file());
    return client;
  }

  // Connects once and waits for the first result; then polls a little longer
  // so that a second result would be seen.
  ConnectResults connect(HttpsXmlClient& client, const std::string& url, Security::Modes mode,
                         boost::posix_time::time_duration timeout = kNoTimeout) {
    ConnectResults results;
    // "443" is the default port, used only when the url names none.
    client.connect(url, mode, results.handler(), timeout, "443");
    // EXPECT rather than ASSERT, so a client that never answers still returns whatever was
    // collected and the caller's size check reports it.
    EXPECT_TRUE(pump_until(client, [&] { return results.size() > 0; }));
    // This extra pump is what lets callers assert exactly one result: a second result arriving
    // within 50 ms would be counted.
    pump_for(client, std::chrono::milliseconds(50));
    return results;
  }

  // Connects to a text that is not an address: its one result is the refusal
  // before any look-up, naming the text as it was typed.
  void expect_refused_as_no_address(const std::string& url) {
    // Every url passed here is refused under kVerifiedOnly with the same look-up error title,
    // whatever form the text takes.
    auto client = trusting_client();
    ConnectResults results = connect(*client, url, Security::kVerifiedOnly);
    ASSERT_EQ(results.size(), 1u);
    // 1 is the error code, the same one that ConnectFailures expects for failed look-ups and
    // refused connections.
    EXPECT_EQ(results[0].value, 1);
    EXPECT_EQ(results[0].typ_msg, "Error looking up Brivane Connection Server");
    // The url appears quoted exactly as given, scheme and brackets included, e.g. "\"[::1]:x\" is
    // not a valid server address".
    EXPECT_EQ(results[0].err_msg, "\"" + url + "\" is not a valid server address");
  }

  // The store's verdict for a host, and whether it pins this certificate.
  Pin pin_for(const std::string& host, const std::string& cert_file, bool* same = nullptr) {
    // Loads a new store for each query, so it shows what the client wrote during the connection;
    // entries are keyed by the host text, e.g. "localhost" or "::1" rather than a resolved
    // address.
    Security::certificate_store store;
    store.load();
    auto it = store.entries().find(host);
    if (it == store.entries().end()) return Pin::kNone;
    // same is written only when an entry exists, so callers start it at false; it compares the
    // entry's first length digest bytes with the file's SHA-1.
    if (same) {
      *same = std::string(reinterpret_cast<const char*>(it->second.digest), it->second.length) ==
              sha1_of_file(cert_file);
    }
    return it->second.verified ? Pin::kVerified : Pin::kUnverified;
  }

  // Lives for the whole test, so the store stays in place across several connections within one
  // test.
  test_support::TempHome m_home;
};

struct ModeRow {
  const char* name;
  Security::Modes mode;
  CertKind kind;
  int code;
  bool overridable;
  bool verified;
  // Compared with err_msg whatever the code, so rows that connect expect an empty string.
  const char* message;  // err_msg
  Pin pin;
};
// Lets gtest print a row by its name in failure output instead of as raw bytes.
void PrintTo(const ModeRow& row, std::ostream* os) { *os << row.name; }

class ModeTable : public ConnectionTest, public ::testing::WithParamInterface<ModeRow> {};

// The loopback server presents the row's certificate and key, and each row expects exactly one
// result from a single connection.
TEST_P(ModeTable, VerdictAndPin) {
  const ModeRow& row = GetParam();
  const CertFactory& certs = CertFactory::shared();
  LoopbackTlsServer server({LoopbackTlsServer::Mode::kTls, certs.cert_file(row.kind),
                            certs.key_file(row.kind), {}});
  auto client = trusting_client();
  ConnectResults results = connect(*client, "https://" + server.address(), row.mode);
  ASSERT_EQ(results.size(), 1u);
  const auto& r = results[0];
  EXPECT_EQ(r.value, row.code);
  EXPECT_EQ(r.overridable, row.overridable);
  EXPECT_EQ(r.verified, row.verified);
  EXPECT_EQ(r.err_msg, row.message);
  // Only a certificate problem carries handshake context: the host as typed and the presented
  // certificate's subject CN, which is "wrong-host.invalid" for the wrong-host kind and
  // "localhost" for every other kind.
  if (row.code == 4) {
    EXPECT_EQ(r.typ_msg, "SSL handshake");
    EXPECT_EQ(r.host, "127.0.0.1");
    EXPECT_EQ(r.cert_info.subject_cn, row.kind == CertKind::kWrongHost ? "wrong-host.invalid"
                                                                       : "localhost");
  } else {
    // Any other result has an empty title and no certificate details, shown by the "<Unknown>"
    // fingerprint.
    EXPECT_EQ(r.typ_msg, "");
    EXPECT_EQ(r.cert_info.sha1_fingerprint, "<Unknown>");
  }
  bool same = false;
  // Compared by name so a failing row prints readable states; same is filled in only when an entry
  // exists.
  EXPECT_EQ(pin_name(pin_for("127.0.0.1", certs.cert_file(row.kind), &same)), pin_name(row.pin));
  // A pinned entry must hold this very certificate and not some other; with no pin there is
  // nothing to compare.
  if (row.pin != Pin::kNone) {
    EXPECT_TRUE(same);
  }
}

// Expected err_msg texts; a single constant serves the rows of several modes that report the same
// problem.
const char kSelfSignedText[] = "self-signed certificate";
const char kExpiredText[] = "certificate has expired";
const char kNotYetValidText[] = "certificate is not yet valid";
const char kUnknownIssuerText[] = "unable to get local issuer certificate";
const char kHostText[] = "the host name on the certificate is invalid or does not match.";

// Reading the table: a wrong-host certificate is never pinned in any mode; under kVerifiedOnly a
// self-signed certificate is still pinned unverified, while expired and not-yet-valid ones leave
// no pin; an untrusted issuer is pinned unverified only under kAcceptAll; and a self-signed,
// expired certificate under override reports the expired text, is not overridable, and is still
// pinned unverified.
const ModeRow kModeRows[] = {
    // No verification: everything connects, nothing is pinned or checked.
    {"probe_server", Security::kNoVerification, CertKind::kServer, 0, false, false, "", Pin::kNone},
    {"probe_self_signed_expired", Security::kNoVerification, CertKind::kSelfSignedExpired, 0,
     false, false, "", Pin::kNone},
    {"probe_wrong_host", Security::kNoVerification, CertKind::kWrongHost, 0, false, false, "",
     Pin::kNone},
    // Accept all: connected, verified only when nothing failed.
    {"all_server", Security::kAcceptAll, CertKind::kServer, 0, false, true, "", Pin::kVerified},
    {"all_self_signed", Security::kAcceptAll, CertKind::kSelfSigned, 0, false, false, "",
     Pin::kUnverified},
    {"all_expired", Security::kAcceptAll, CertKind::kExpired, 0, false, false, "",
     Pin::kUnverified},
    {"all_not_yet_valid", Security::kAcceptAll, CertKind::kNotYetValid, 0, false, false, "",
     Pin::kUnverified},
    {"all_wrong_host", Security::kAcceptAll, CertKind::kWrongHost, 0, false, false, "",
     Pin::kNone},
    {"all_untrusted_issuer", Security::kAcceptAll, CertKind::kUntrustedIssuer, 0, false, false,
     "", Pin::kUnverified},
    // Allow user override: self-issued or out of date alone may be accepted.
    {"override_server", Security::kAllowUserOverride, CertKind::kServer, 0, false, true, "",
     Pin::kVerified},
    {"override_self_signed", Security::kAllowUserOverride, CertKind::kSelfSigned, 4, true, false,
     kSelfSignedText, Pin::kUnverified},
    {"override_expired", Security::kAllowUserOverride, CertKind::kExpired, 4, true, false,
     kExpiredText, Pin::kUnverified},
    {"override_not_yet_valid", Security::kAllowUserOverride, CertKind::kNotYetValid, 4, true,
     false, kNotYetValidText, Pin::kUnverified},
    {"override_wrong_host", Security::kAllowUserOverride, CertKind::kWrongHost, 4, false, false,
     kHostText, Pin::kNone},
    {"override_self_signed_expired", Security::kAllowUserOverride, CertKind::kSelfSignedExpired,
     4, false, false, kExpiredText, Pin::kUnverified},
    {"override_untrusted_issuer", Security::kAllowUserOverride, CertKind::kUntrustedIssuer, 4,
     false, false, kUnknownIssuerText, Pin::kNone},
    // Verified only.
    {"strict_server", Security::kVerifiedOnly, CertKind::kServer, 0, false, true, "",
     Pin::kVerified},
    {"strict_self_signed", Security::kVerifiedOnly, CertKind::kSelfSigned, 4, false, false,
     kSelfSignedText, Pin::kUnverified},
    {"strict_expired", Security::kVerifiedOnly, CertKind::kExpired, 4, false, false, kExpiredText,
     Pin::kNone},
    {"strict_not_yet_valid", Security::kVerifiedOnly, CertKind::kNotYetValid, 4, false, false,
     kNotYetValidText, Pin::kNone},
    {"strict_wrong_host", Security::kVerifiedOnly, CertKind::kWrongHost, 4, false, false,
     kHostText, Pin::kNone},
    {"strict_untrusted_issuer", Security::kVerifiedOnly, CertKind::kUntrustedIssuer, 4, false,
     false, kUnknownIssuerText, Pin::kNone},
    // The settings' "ask" value behaves as verified only in the transport.
    {"ask_settings_self_signed", Security::kAskSettings, CertKind::kSelfSigned, 4, false, false,
     kSelfSignedText, Pin::kUnverified},
};

// The name generator makes each row's name part of the test name (e.g.
// Rows/ModeTable.VerdictAndPin/strict_expired), so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, ModeTable, ::testing::ValuesIn(kModeRows),
                         [](const ::testing::TestParamInfo<ModeRow>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

namespace {

// A pin that changes between two connections to the same host.
TEST_F(ConnectionTest, DifferentSelfSignedCertificateIsOverridableAndKeepsFirstPin) {
  const CertFactory& certs = CertFactory::shared();
  {
    // Scoped, so the first server and client are gone before the second starts; this attempt pins
    // kSelfSigned as unverified, as the override_self_signed row shows.
    LoopbackTlsServer a({LoopbackTlsServer::Mode::kTls, certs.cert_file(CertKind::kSelfSigned),
                         certs.key_file(CertKind::kSelfSigned), {}});
    auto client = trusting_client();
    ASSERT_EQ(connect(*client, "https://" + a.address(), Security::kAllowUserOverride)[0].value, 4);
  }
  LoopbackTlsServer b({LoopbackTlsServer::Mode::kTls, certs.cert_file(CertKind::kSelfSignedOther),
                       certs.key_file(CertKind::kSelfSignedOther), {}});
  auto client = trusting_client();
  ConnectResults results = connect(*client, "https://" + b.address(), Security::kAllowUserOverride);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].value, 4);
  EXPECT_TRUE(results[0].overridable);
  // The differing certificate is reported by its own text rather than "self-signed certificate",
  // and it stays overridable.
  EXPECT_EQ(results[0].err_msg,
            "the certificate is unverifiable and differs from the earlier unverifiable "
            "certificate.");
  bool same = false;
  // The earlier pin is kept: the new certificate does not replace it.
  EXPECT_EQ(pin_for("127.0.0.1", certs.cert_file(CertKind::kSelfSigned), &same), Pin::kUnverified);
  EXPECT_TRUE(same);
}

// A certificate already pinned as unverified is asked about again, not accepted silently: each
// fresh client reports the same overridable problem, and only the store on disk carries over
// between attempts.
TEST_F(ConnectionTest, SameSelfSignedCertificateIsAskedAgain) {
  const CertFactory& certs = CertFactory::shared();
  LoopbackTlsServer server({LoopbackTlsServer::Mode::kTls, certs.cert_file(CertKind::kSelfSigned),
                            certs.key_file(CertKind::kSelfSigned), {}});
  for (int i = 0; i < 2; ++i) {
    auto client = trusting_client();
    ConnectResults results =
        connect(*client, "https://" + server.address(), Security::kAllowUserOverride);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].value, 4) << "attempt " << i;
    EXPECT_TRUE(results[0].overridable) << "attempt " << i;
    EXPECT_EQ(results[0].err_msg, "self-signed certificate") << "attempt " << i;
  }
}

// A new self-signed certificate that a full store has no room for: the
// user, who decides on it, is told that it will not be remembered.
TEST_F(ConnectionTest, FullStoreTellsTheUserTheCertificateIsNotRemembered) {
  // Fills the temporary home's store file before any connection; the returned count must be above
  // zero for the test to mean anything.
  ASSERT_GT(transport_test::write_full_store(m_home.path() + "/.cert_store"), 0u);
  const CertFactory& certs = CertFactory::shared();
  LoopbackTlsServer server({LoopbackTlsServer::Mode::kTls,
                            certs.cert_file(CertKind::kSelfSigned),
                            certs.key_file(CertKind::kSelfSigned),
                            {}});
  auto client = trusting_client();
  ConnectResults results =
      connect(*client, "https://" + server.address(), Security::kAllowUserOverride);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].value, 4);
  EXPECT_TRUE(results[0].overridable);
  // The usual err_msg comes first, then a blank line, then the note that the store is full.
  EXPECT_EQ(results[0].err_msg,
            "self-signed certificate\n\nThe certificate store is full: if you connect, this "
            "certificate will "
            "not be remembered, and you will be asked again next time.");
  // Nothing is pinned, matching what the user was told.
  EXPECT_EQ(pin_for("127.0.0.1", certs.cert_file(CertKind::kSelfSigned)), Pin::kNone);
}

// A host pinned as verified makes a later self-signed certificate not overridable, even under
// kAllowUserOverride, where a new host's self-signed certificate is overridable.
TEST_F(ConnectionTest, SelfSignedCertificateForVerifiedHostIsRejected) {
  const CertFactory& certs = CertFactory::shared();
  {
    LoopbackTlsServer good({LoopbackTlsServer::Mode::kTls, certs.cert_file(CertKind::kServer),
                            certs.key_file(CertKind::kServer), {}});
    auto client = trusting_client();
    ASSERT_EQ(connect(*client, "https://" + good.address(), Security::kVerifiedOnly)[0].value, 0);
  }
  LoopbackTlsServer bad({LoopbackTlsServer::Mode::kTls, certs.cert_file(CertKind::kSelfSigned),
                         certs.key_file(CertKind::kSelfSigned), {}});
  auto client = trusting_client();
  ConnectResults results =
      connect(*client, "https://" + bad.address(), Security::kAllowUserOverride);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].value, 4);
  EXPECT_FALSE(results[0].overridable);
  bool same = false;
  // The verified pin survives the rejected attempt and still holds kServer's digest.
  EXPECT_EQ(pin_for("127.0.0.1", certs.cert_file(CertKind::kServer), &same), Pin::kVerified);
  EXPECT_TRUE(same);
}

// Connection failures.

unsigned short closed_port() {
  // Binding to port 0 lets the system pick a free loopback port; after close nothing listens
  // there, so a connection to it is refused.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  // getsockname returned the port in network byte order.
  return ntohs(addr.sin_port);
}

struct FailureRow {
  const char* name;
  std::string url;
  std::string default_port;
  // Expected title of the single error result.
  const char* typ_msg;
  // A lookup failure disarms the time-out; a refused connection leaves it
  // armed (it bounds the whole attempt), so only lookups get one here. It is
  // generous (a loaded machine may take seconds over a lookup); the test then
  // moves the transport clock past it instead of waiting.
  bool with_timeout;
};
void PrintTo(const FailureRow& row, std::ostream* os) { *os << row.name; }

class ConnectFailures : public ConnectionTest, public ::testing::WithParamInterface<FailureRow> {};

// Every url here fails under kVerifiedOnly with exactly one error result, even after the clock
// passes any time-out.
TEST_P(ConnectFailures, GiveOneErrorResult) {
  const FailureRow& row = GetParam();
  auto client = trusting_client();
  ConnectResults results;
  // Calls connect directly because the time-out and default port vary by row.
  client->connect(row.url, Security::kVerifiedOnly, results.handler(),
                  row.with_timeout ? boost::posix_time::seconds(60) : kNoTimeout,
                  row.default_port);
  ASSERT_TRUE(pump_until(*client, [&] { return results.size() > 0; }));
  // Past the time-out: nothing follows the failure.
  TransportClock::advance(std::chrono::seconds(61));
  pump_for(*client, std::chrono::milliseconds(50));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].value, 1);
  EXPECT_EQ(results[0].typ_msg, row.typ_msg);
  // Only a non-empty reason is required, not particular text.
  EXPECT_FALSE(results[0].err_msg.empty());
  // An error result must never be marked verified.
  EXPECT_FALSE(results[0].verified);
}

// A name longer than any DNS name is refused by the local resolver before a
// query is made, so the lookup fails without anything leaving the machine.
std::string unresolvable_name() {
  // Twenty labels of 60 'x' and a dot give 1220 characters, plus "invalid" 1227; each label is
  // within the 63-character label limit, so only the total length, far beyond 253, makes the name
  // invalid.
  std::string name;
  for (int i = 0; i < 20; ++i) name += std::string(60, 'x') + ".";
  return name + "invalid";
}
// Built once during static initialization, before the rows that use it.
const std::string kUnresolvable = unresolvable_name();

// closed_port is the only row that gets as far as a connect error; unknown_service gives a port
// name as the default, and the other rows put broken text after the host.
INSTANTIATE_TEST_SUITE_P(
    Rows, ConnectFailures,
    ::testing::Values(
        FailureRow{"closed_port", "https://127.0.0.1:" + std::to_string(closed_port()), "443",
                   "Error connecting to Brivane Connection Server", false},
        FailureRow{"unresolvable_name", "https://" + kUnresolvable, "443",
                   "Error looking up Brivane Connection Server", true},
        FailureRow{"unknown_service", "127.0.0.1", "no-such-service",
                   "Error looking up Brivane Connection Server", true},
        FailureRow{"second_colon", "https://127.0.0.1:1:2", "443",
                   "Error looking up Brivane Connection Server", true},
        FailureRow{"letters_after_colon", "https://localhost:port", "443",
                   "Error looking up Brivane Connection Server", true},
        FailureRow{"no_host", "https://:443", "443",
                   "Error looking up Brivane Connection Server", true}),
    [](const ::testing::TestParamInfo<FailureRow>& info) { return std::string(info.param.name); });

// A client that already has a good server url, given a bad one to connect to, must fail and not
// fall back to the earlier url: the listener accepts no connection.
TEST_F(ConnectionTest, BadAddressNeverFallsBackToTheEarlierHost) {
  const CertFactory& certs = CertFactory::shared();
  LoopbackTlsServer server({LoopbackTlsServer::Mode::kTls, certs.cert_file(CertKind::kServer),
                            certs.key_file(CertKind::kServer), {}});
  auto client = trusting_client();
  // The url set here names the working listener, so a fallback would connect successfully.
  ASSERT_TRUE(client->set_server_url("https://" + server.address(), "443"));
  ConnectResults results = connect(*client, "https://127.0.0.1:x", Security::kVerifiedOnly);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].value, 1);
  EXPECT_EQ(server.accepted(), 0);
}

// The silent listener accepts the TCP connection but never answers the handshake.
TEST_F(ConnectionTest, SilentListenerTimesOutExactlyOnce) {
  LoopbackTlsServer silent({LoopbackTlsServer::Mode::kSilent, "", "", {}});
  auto client = trusting_client();
  ConnectResults results;
  client->connect("https://" + silent.address(), Security::kVerifiedOnly, results.handler(),
                  boost::posix_time::seconds(60), "443");
  // With the clock untouched, a short pump must yield nothing.
  pump_for(*client, std::chrono::milliseconds(50));
  EXPECT_EQ(results.size(), 0u) << "nothing before the deadline";
  TransportClock::advance(std::chrono::seconds(61));
  ASSERT_TRUE(pump_until(*client, [&] { return results.size() > 0; }));
  // 3 is the time-out result, and it carries no title.
  EXPECT_EQ(results[0].value, 3);
  EXPECT_EQ(results[0].typ_msg, "");
  // The attempt is over: the handshake that is still open reports nothing.
  silent.stop();
  pump_for(*client, std::chrono::milliseconds(500));
  EXPECT_EQ(results.size(), 1u);
}

// The deadline stays armed after a successful connect: advancing the clock past it produces a
// time-out result after the 0 result, and nothing after that.
TEST_F(ConnectionTest, TimeOutStillBoundsAConnectedAttempt) {
  const CertFactory& certs = CertFactory::shared();
  LoopbackTlsServer server({LoopbackTlsServer::Mode::kTls, certs.cert_file(CertKind::kServer),
                            certs.key_file(CertKind::kServer), {}});
  auto client = trusting_client();
  ConnectResults results;
  client->connect("https://" + server.address(), Security::kVerifiedOnly, results.handler(),
                  boost::posix_time::seconds(60), "443");
  ASSERT_TRUE(pump_until(*client, [&] { return results.size() > 0; }));
  TransportClock::advance(std::chrono::seconds(61));
  ASSERT_TRUE(pump_until(*client, [&] { return results.size() >= 2; }));
  EXPECT_EQ(results[0].value, 0);
  EXPECT_EQ(results[1].value, 3);
  // A third result would mean the deadline fired twice.
  pump_for(*client, std::chrono::milliseconds(300));
  EXPECT_EQ(results.size(), 2u);
}

// A caller that blocks in update(true), as the keep-alive worker does, sees
// the deadline on time even when the server never answers.
TEST_F(ConnectionTest, BlockingUpdateEndsAtTheConnectDeadline) {
  LoopbackTlsServer silent({LoopbackTlsServer::Mode::kSilent, "", "", {}});
  auto client = trusting_client();
  ConnectResults results;
  auto blocked = std::async(std::launch::async, [&] {
    client->connect("https://" + silent.address(), Security::kVerifiedOnly, results.handler(),
                    boost::posix_time::milliseconds(200), "443");
    client->update(true);
  });
  // Only a hang fails here (the server is then stopped to free the thread).
  const bool returned = blocked.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  if (!returned) silent.stop();
  // Must wait even after a hang, because the lambda holds references to client and results on this
  // stack.
  blocked.wait();
  ASSERT_TRUE(returned) << "update(true) blocked past the connect deadline";
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].value, 3);
}

// A listener that speaks no TLS still counts as connected when nothing is verified: the handshake
// error is ignored and logged rather than reported.
TEST_F(ConnectionTest, PlainListenerWithoutVerificationCountsAsAnswer) {
  test_support::LogCapture log;
  LoopbackTlsServer plain({LoopbackTlsServer::Mode::kPlain, "", "", {}});
  auto client = trusting_client();
  ConnectResults results = connect(*client, "https://" + plain.address(), Security::kNoVerification);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].value, 0);
  EXPECT_FALSE(results[0].verified);
  bool logged = false;
  // Looks for the handshake handler's note that it ignored the error.
  for (const std::string& line : log.texts(134, 2)) {
    if (line.find("handle_handshake") != std::string::npos &&
        line.find("Ignoring error: e.category=") != std::string::npos) {
      logged = true;
    }
  }
  EXPECT_TRUE(logged);
}

// The same listener under kVerifiedOnly gives error code 1 with the secure-connection title.
TEST_F(ConnectionTest, PlainListenerWithVerificationIsAnError) {
  LoopbackTlsServer plain({LoopbackTlsServer::Mode::kPlain, "", "", {}});
  auto client = trusting_client();
  ConnectResults results = connect(*client, "https://" + plain.address(), Security::kVerifiedOnly);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].value, 1);
  EXPECT_EQ(results[0].typ_msg,
            "Error making a secure connection to the Brivane Connection Server");
  EXPECT_FALSE(results[0].err_msg.empty());
}

// Aborting straight after connect, before the client has been pumped once, gives the aborted
// result 2 and leaves the client closed.
TEST_F(ConnectionTest, AbortDuringHandshakeGivesAbortedAndCloses) {
  const CertFactory& certs = CertFactory::shared();
  LoopbackTlsServer server({LoopbackTlsServer::Mode::kTls, certs.cert_file(CertKind::kServer),
                            certs.key_file(CertKind::kServer), {}});
  auto client = trusting_client();
  ConnectResults results;
  client->connect("https://" + server.address(), Security::kVerifiedOnly, results.handler(),
                  kNoTimeout, "443");
  client->abort_connection();
  ASSERT_TRUE(pump_until(*client, [&] { return results.size() > 0; }));
  pump_for(*client, std::chrono::milliseconds(50));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].value, 2);
  // Closed: a post now fails at once.
  transport_test::PostResults posts;
  // With the connection closed, the post reports an error without reaching the server.
  client->http_post("<broker/>", posts.handler());
  ASSERT_TRUE(pump_until(*client, [&] { return posts.size() > 0; }));
  EXPECT_TRUE(posts[0].error);
  EXPECT_EQ(posts[0].context, "communicating with connection server");
}

// A client released while a step is still pending must run nothing afterwards and keep no copy of
// the handler.
TEST_F(ConnectionTest, ReleasedClientWithPendingStepsRunsNothing) {
  LoopbackTlsServer silent({LoopbackTlsServer::Mode::kSilent, "", "", {}});
  ConnectResults results;
  {
    auto client = trusting_client();
    client->connect("https://" + silent.address(), Security::kVerifiedOnly, results.handler(),
                    kNoTimeout, "443");
    // Pumps until the listener has accepted, so the handshake is waiting when the client goes out
    // of scope.
    pump_until(*client, [&] { return silent.accepted() > 0; });
  }
  // The handler copy held by the pending handshake is gone with the client.
  EXPECT_EQ(results.results.use_count(), 1);
  EXPECT_EQ(results.size(), 0u);
}

}  // namespace

namespace {

// Besides connecting, the entry is pinned under "localhost", the name as typed, and not under a
// resolved address.
TEST_F(ConnectionTest, HostNameTriesEachAddressInTurn) {
  // The server listens on 127.0.0.1 only; "localhost" may also name ::1,
  // which refuses, and the next address is tried.
  const CertFactory& certs = CertFactory::shared();
  LoopbackTlsServer server({LoopbackTlsServer::Mode::kTls, certs.cert_file(CertKind::kServer),
                            certs.key_file(CertKind::kServer), {}});
  auto client = trusting_client();
  ConnectResults results = connect(*client, "https://localhost:" + std::to_string(server.port()),
                                   Security::kVerifiedOnly);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].value, 0);
  EXPECT_TRUE(results[0].verified);
  EXPECT_EQ(pin_for("localhost", certs.cert_file(CertKind::kServer)), Pin::kVerified);
}

// The address line names the port once: the one the address gives, or the
// default port when it gives none.
struct ConnectLogRow {
  const char* name;
  std::string url;           // "<port>" stands for the listener's port
  std::string default_port;  // likewise
  std::string logged;        // likewise
};
void PrintTo(const ConnectLogRow& row, std::ostream* os) { *os << row.name; }

class ConnectLog : public ConnectionTest, public ::testing::WithParamInterface<ConnectLogRow> {};

std::string with_port(std::string text, unsigned short port) {
  const std::string mark = "<port>";
  const std::size_t at = text.find(mark);
  if (at != std::string::npos) text.replace(at, mark.size(), std::to_string(port));
  return text;
}

// The silent listener never answers, and disconnect follows at once, so only the log lines from
// connect and disconnect are checked.
TEST_P(ConnectLog, ConnectAndDisconnectWriteTheirLogLines) {
  const ConnectLogRow& row = GetParam();
  test_support::LogCapture log;
  LoopbackTlsServer silent({LoopbackTlsServer::Mode::kSilent, "", "", {}});
  auto client = trusting_client();
  ConnectResults results;
  client->connect(with_port(row.url, silent.port()), Security::kAllowUserOverride, results.handler(),
                  boost::posix_time::milliseconds(1500), with_port(row.default_port, silent.port()));
  client->disconnect();
  // The entry and exit lines name connect by this full signature, so changing connect's parameters
  // changes the expected text.
  const std::string signature =
      "virtual void HttpsXmlClient::connect(const std::string&, Security::Modes, "
      "ConnectionHandler, const boost::posix_time::time_duration&, const std::string&)";
  // Each captured group is compared in full, so an extra or missing line fails; kAllowUserOverride
  // is logged as security_mode=1.
  EXPECT_EQ(log.texts(134, 3),
            (std::vector<std::string>{
                "ENTRY: " + signature + ", security_mode=1",
                "Connecting to " + with_port(row.logged, silent.port()) + " with timeout 1500ms"}));
  EXPECT_EQ(log.texts(134, 4),
            (std::vector<std::string>{"EXIT: " + signature,
                                      "EXIT: virtual void HttpsXmlClient::disconnect()"}));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ConnectLog,
    ::testing::Values(
        ConnectLogRow{"address_with_port", "127.0.0.1:<port>", "443", "127.0.0.1:<port>"},
        ConnectLogRow{"scheme_and_port", "https://127.0.0.1:<port>", "443", "https://127.0.0.1:<port>"},
        ConnectLogRow{"default_port", "127.0.0.1", "<port>", "127.0.0.1:<port>"},
        ConnectLogRow{"scheme_and_default_port", "https://127.0.0.1", "<port>", "https://127.0.0.1:<port>"},
        ConnectLogRow{"colon_without_port", "127.0.0.1:", "<port>", "127.0.0.1:<port>"},
        ConnectLogRow{"not_an_address", "127.0.0.1:x", "443", "127.0.0.1:x"}),
    [](const ::testing::TestParamInfo<ConnectLogRow>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Each form an address takes reaches the listener: over IPv4, by name, and
// over IPv6 with the address in brackets, on the port the address gives or
// the default one. The certificate is judged against the address typed (an
// IPv6 address as an IP address, without its brackets), and the log names
// the address as it was typed, with the port once.
struct AddressRow {
  const char* name;
  std::string listen;        // the listener's loopback address
  std::string url;           // "<port>" stands for the listener's port
  std::string default_port;  // likewise
  std::string logged;        // likewise
  // The certificate the listener presents.
  CertKind kind;
  int code;                  // 0 connected and verified, 4 a certificate problem
  std::string shown_host;    // the result's host, with code 4
  std::string pinned;        // the host the store pins the certificate under; empty: none
};
void PrintTo(const AddressRow& row, std::ostream* os) { *os << row.name; }

class AddressForms : public ConnectionTest, public ::testing::WithParamInterface<AddressRow> {};

// Each row connects once under kVerifiedOnly and expects one result, one accepted connection, its
// log line, and a pin under at most one host spelling.
TEST_P(AddressForms, ReachTheListenerOnTheirPort) {
  const AddressRow& row = GetParam();
  // IPv6 rows are skipped where the machine has no ::1.
  if (row.listen == "::1" && !test_support::ipv6_loopback_available()) GTEST_SKIP() << "no IPv6 loopback";
  test_support::LogCapture log;
  const CertFactory& certs = CertFactory::shared();
  LoopbackTlsServer::Options options;
  options.cert_file = certs.cert_file(row.kind);
  options.key_file = certs.key_file(row.kind);
  // Lets the listener bind ::1 for the IPv6 rows.
  options.host = row.listen;
  LoopbackTlsServer server(options);
  auto client = trusting_client();
  ConnectResults results;
  client->connect(with_port(row.url, server.port()), Security::kVerifiedOnly, results.handler(), kNoTimeout,
                  with_port(row.default_port, server.port()));
  ASSERT_TRUE(pump_until(*client, [&] { return results.size() > 0; }));
  pump_for(*client, std::chrono::milliseconds(50));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].value, row.code) << results[0].typ_msg << ": " << results[0].err_msg;
  // Exactly one TCP connection reaches the listener, whatever form the address takes.
  EXPECT_EQ(server.accepted(), 1);
  if (row.code == 0) {
    EXPECT_TRUE(results[0].verified);
  } else {
    // A wrong-host certificate shows the host with its brackets, e.g. "[::1]", although pins use
    // "::1".
    EXPECT_EQ(results[0].err_msg, kHostText);
    EXPECT_EQ(results[0].host, row.shown_host);
  }
  // No time-out was given, so the line reads 0ms.
  EXPECT_TRUE(log.contains("Connecting to " + with_port(row.logged, server.port()) + " with timeout 0ms"));
  // Checks all four spellings: only row.pinned may hold a verified entry, and "[::1]" is never a
  // key.
  for (const std::string host : {"127.0.0.1", "localhost", "::1", "[::1]"}) {
    EXPECT_EQ(std::string(pin_name(pin_for(host, certs.cert_file(row.kind)))),
              pin_name(host == row.pinned ? Pin::kVerified : Pin::kNone))
        << host;
  }
}

// In the wrong-host rows pinned is empty, so every spelling must show no entry.
INSTANTIATE_TEST_SUITE_P(
    Rows, AddressForms,
    ::testing::Values(
        AddressRow{"ipv4_with_port", "127.0.0.1", "127.0.0.1:<port>", "443", "127.0.0.1:<port>", CertKind::kServer, 0,
                   "", "127.0.0.1"},
        AddressRow{"ipv4_default_port", "127.0.0.1", "https://127.0.0.1", "<port>", "https://127.0.0.1:<port>",
                   CertKind::kServer, 0, "", "127.0.0.1"},
        AddressRow{"name_with_port", "127.0.0.1", "https://localhost:<port>", "443", "https://localhost:<port>",
                   CertKind::kServer, 0, "", "localhost"},
        AddressRow{"ipv4_wrong_host", "127.0.0.1", "127.0.0.1:<port>", "443", "127.0.0.1:<port>",
                   CertKind::kWrongHost, 4, "127.0.0.1", ""},
        AddressRow{"ipv6_with_port", "::1", "[::1]:<port>", "443", "[::1]:<port>", CertKind::kServer, 0, "", "::1"},
        AddressRow{"ipv6_scheme_and_port", "::1", "https://[::1]:<port>", "443", "https://[::1]:<port>",
                   CertKind::kServer, 0, "", "::1"},
        AddressRow{"ipv6_default_port", "::1", "[::1]", "<port>", "[::1]:<port>", CertKind::kServer, 0, "", "::1"},
        AddressRow{"ipv6_colon_without_port", "::1", "[::1]:", "<port>", "[::1]:<port>", CertKind::kServer, 0, "",
                   "::1"},
        AddressRow{"ipv6_wrong_host", "::1", "[::1]:<port>", "443", "[::1]:<port>", CertKind::kWrongHost, 4, "[::1]",
                   ""}),
    [](const ::testing::TestParamInfo<AddressRow>& info) { return std::string(info.param.name); });

// What is not an address is refused before anything is looked up, with the
// address in the reason as it was typed; a bare IPv6 address among them, as
// its colons cannot be told from the port's.
class NotAnAddress : public ConnectionTest, public ::testing::WithParamInterface<const char*> {};

// Each value is refused before any look-up, its title and quoted text as in
// expect_refused_as_no_address.
TEST_P(NotAnAddress, IsRefusedAsTyped) { expect_refused_as_no_address(GetParam()); }

// Among them: port zero, a signed port, leading zeros, brackets around an IPv4 address or a name,
// and bare IPv6 addresses.
INSTANTIATE_TEST_SUITE_P(Rows, NotAnAddress,
                         ::testing::Values("[::1", "[::1]x", "[::1]:x", "[::1]:8443:1", "[]", "[localhost]:443",
                                           "[127.0.0.1]:443", "::1", "2001:db8::5", "https://[::1", "127.0.0.1:0",
                                           "127.0.0.1:+443", "127.0.0.1:-1", "[::1]:000443"));

// A port above 65535 names no port. Given as the listener's own port plus
// 65536, which the system's look-up would take modulo 65536 and so reach
// the listener, it is refused as any other text that is not an address, and
// the listener sees no connection.
struct WrappedPortRow {
  const char* name;
  // Where the listener binds; IPv6 rows are skipped without ::1.
  std::string listen;
  std::string before;  // the address up to its port
  std::string after;   // and after it
};
void PrintTo(const WrappedPortRow& row, std::ostream* os) { *os << row.name; }

class WrappedPort : public ConnectionTest, public ::testing::WithParamInterface<WrappedPortRow> {};

// The listener is real, so a wrapped port that reached it would show up in accepted().
TEST_P(WrappedPort, IsRefusedBeforeAnythingConnects) {
  const WrappedPortRow& row = GetParam();
  if (row.listen == "::1" && !test_support::ipv6_loopback_available()) GTEST_SKIP() << "no IPv6 loopback";
  const CertFactory& certs = CertFactory::shared();
  LoopbackTlsServer::Options options;
  options.cert_file = certs.cert_file(CertKind::kServer);
  options.key_file = certs.key_file(CertKind::kServer);
  options.host = row.listen;
  LoopbackTlsServer server(options);
  // For a listener on 8443 the port text would be 73979 (8443 + 65536), which must be refused as
  // text that is not an address.
  expect_refused_as_no_address(row.before + test_support::wrapped_port(server.port()) + row.after);
  EXPECT_EQ(server.accepted(), 0);
}

// A path after the port does not change the refusal.
INSTANTIATE_TEST_SUITE_P(
    Rows, WrappedPort,
    ::testing::Values(WrappedPortRow{"ipv4", "127.0.0.1", "127.0.0.1:", ""},
                      WrappedPortRow{"ipv4_scheme_and_path", "127.0.0.1", "https://127.0.0.1:", "/kovra"},
                      WrappedPortRow{"ipv6", "::1", "[::1]:", ""}),
    [](const ::testing::TestParamInfo<WrappedPortRow>& info) { return std::string(info.param.name); });

}  // namespace
