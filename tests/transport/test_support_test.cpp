// The shared TLS test support itself: the generated certificates verify as
// their kinds promise, and the broker double records and answers requests
// over one kept-alive TLS connection.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>
#include <unistd.h>

#include "cert_factory.h"
#include "https_broker_double.h"
#include "loopback_tls_server.h"

namespace {

using test_support::CertFactory;
using test_support::CertKind;

// One row per certificate kind: the chain check's first error for that kind, read by verify_error,
// is what the row promises.
struct VerifyRow {
  const char* name;
  CertKind kind;
  int expected_error;  // X509_V_OK or the first error the chain check reports
};
void PrintTo(const VerifyRow& row, std::ostream* os) { *os << row.name; }

// Builds a store holding only the test authority, checks the kind's certificate against it and the
// host name "localhost", and returns the error the context kept; X509_verify_cert's own return is
// not looked at, so X509_V_OK means no error was recorded.
int verify_error(CertKind kind) {
  const CertFactory& certs = CertFactory::shared();
  X509* cert = test_support::load_cert_file(certs.cert_file(kind));
  X509* ca = test_support::load_cert_file(certs.ca_file());
  X509_STORE* store = X509_STORE_new();
  X509_STORE_add_cert(store, ca);
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  X509_STORE_CTX_init(ctx, store, cert, nullptr);
  // With the host set, the wrong_host kind is expected to fail on its name, so any kind expected
  // to pass has to name localhost.
  X509_VERIFY_PARAM_set1_host(X509_STORE_CTX_get0_param(ctx), "localhost", 0);
  X509_verify_cert(ctx);
  int error = X509_STORE_CTX_get_error(ctx);
  X509_STORE_CTX_free(ctx);
  X509_STORE_free(store);
  X509_free(ca);
  X509_free(cert);
  return error;
}

class CertKinds : public ::testing::TestWithParam<VerifyRow> {};

TEST_P(CertKinds, VerifyAsPromised) {
  EXPECT_EQ(verify_error(GetParam().kind), GetParam().expected_error);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CertKinds,
    ::testing::Values(VerifyRow{"server", CertKind::kServer, X509_V_OK},
                      VerifyRow{"self_signed", CertKind::kSelfSigned,
                                X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT},
                      VerifyRow{"self_signed_other", CertKind::kSelfSignedOther,
                                X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT},
                      VerifyRow{"expired", CertKind::kExpired, X509_V_ERR_CERT_HAS_EXPIRED},
                      VerifyRow{"not_yet_valid", CertKind::kNotYetValid,
                                X509_V_ERR_CERT_NOT_YET_VALID},
                      VerifyRow{"wrong_host", CertKind::kWrongHost,
                                X509_V_ERR_HOSTNAME_MISMATCH},
                      VerifyRow{"untrusted_issuer", CertKind::kUntrustedIssuer,
                                X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY}),
    [](const ::testing::TestParamInfo<VerifyRow>& info) { return std::string(info.param.name); });

// A blocking TLS client for the double, trusting the test authority.
class RawClient {
 public:
  explicit RawClient(unsigned short port) {
    m_ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_load_verify_locations(m_ctx, CertFactory::shared().ca_file().c_str(), nullptr);
    SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    m_ssl = SSL_new(m_ctx);
    SSL_set_fd(m_ssl, m_fd);
    // The && skips SSL_connect when the TCP connect failed, so connected() is false for either
    // failure while the SSL object and socket still exist for the destructor.
    m_connected = m_connected && SSL_connect(m_ssl) == 1;
  }
  ~RawClient() {
    SSL_free(m_ssl);
    ::close(m_fd);
    SSL_CTX_free(m_ctx);
  }
  bool connected() const { return m_connected; }
  void send(const std::string& bytes) { SSL_write(m_ssl, bytes.data(), static_cast<int>(bytes.size())); }
  // Reads until the needle appears anywhere in what has arrived; a closed or failed read stops
  // early and returns the data without it, but a peer that stays silent blocks here.
  std::string receive_until(const std::string& needle) {
    std::string in;
    char buf[4096];
    while (in.find(needle) == std::string::npos) {
      int n = SSL_read(m_ssl, buf, sizeof buf);
      if (n <= 0) break;
      in.append(buf, static_cast<std::size_t>(n));
    }
    return in;
  }

 private:
  SSL_CTX* m_ctx;
  SSL* m_ssl;
  int m_fd;
  bool m_connected = false;
};

TEST(HttpsBrokerDouble, RecordsRequestsAndPlaysRepliesOnOneConnection) {
  test_support::HttpsBrokerDouble broker;
  broker.push_reply(test_support::ScriptedReply::ok("<broker>one</broker>"));
  broker.push_reply(test_support::ScriptedReply::ok_chunked("<broker>two</broker>", {3, 4}));
  RawClient client(broker.port());
  ASSERT_TRUE(client.connected());
  const std::string first = "POST /broker/xml HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello";
  client.send(first);
  // 20 is the length of "<broker>one</broker>": 8 + 3 + 9 bytes.
  EXPECT_NE(client.receive_until("</broker>").find("Content-Length: 20\r\n\r\n<broker>one</broker>"),
            std::string::npos);
  // The header name is in lower case, yet the body "hi" is expected, so the double has to match
  // Content-Length in any letter case.
  client.send("POST /other HTTP/1.1\r\ncontent-length: 2\r\n\r\nhi");
  // "0\r\n\r\n" is the last, empty chunk, so this reads the whole chunked reply.
  std::string second = client.receive_until("0\r\n\r\n");
  // The first chunks carry 3 and 4 bytes, "<br" and "oker", as the sizes given to ok_chunked say.
  EXPECT_NE(second.find("3\r\n<br\r\n4\r\noker\r\n"), std::string::npos);
  ASSERT_TRUE(broker.wait_for_requests(2));
  auto requests = broker.requests();
  EXPECT_EQ(requests[0].raw, first);
  EXPECT_EQ(requests[0].path, "/broker/xml");
  EXPECT_EQ(requests[1].body, "hi");
  EXPECT_EQ(requests[1].path, "/other");
  // Both requests came over connection 0, and connections() confirms only one was opened.
  EXPECT_EQ(requests[1].connection, 0);
  EXPECT_EQ(broker.connections(), 1);
}

// A silent listener accepts the TCP connection but sends nothing.
TEST(LoopbackTlsServer, SilentListenerNeverAnswersAndStopsPromptly) {
  test_support::LoopbackTlsServer server({test_support::LoopbackTlsServer::Mode::kSilent, "", "", {}});
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(server.port());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // A 0.2 s receive timeout lets recv return instead of blocking forever.
  timeval tv{0, 200000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char c;
  // Less than 1 allows a timeout (-1) or a close (0), but not a byte.
  EXPECT_LT(::recv(fd, &c, 1, 0), 1);
  server.stop();
  ::close(fd);
  // The connection counts as accepted even though nothing was answered.
  EXPECT_EQ(server.accepted(), 1);
}

}  // namespace
