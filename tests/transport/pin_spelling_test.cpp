// A server reached under one spelling of its address, then with another
// self-signed certificate under another spelling ("[::1]" then "[0::1]",
// "127.0.0.1" then "127.1" or "[::ffff:127.0.0.1]", a name in other letter
// case), over real TLS on loopback: the second
// certificate differs from the one pinned, it is not a first use, and the
// store holds the host once. A store an earlier client wrote under another
// spelling pins the host as well.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>

#include "cert_factory.h"
#include "certificate_store.h"
#include "client_pump.h"
#include "full_store.h"
#include "https_xml_client.h"
#include "loopback_tls_server.h"
#include "temp_home.h"
#include "zorv_event.h"

// Named: the unity build puts the test programs' files side by side.
namespace pin_spelling_test {

using test_support::CertFactory;
using test_support::CertKind;
using test_support::LoopbackTlsServer;

struct SpellingRow {
  const char* name;
  std::string listen;   // the server's loopback address
  std::string earlier;  // the store an earlier client left, pinning the first certificate under this
                        // spelling; empty: this client pins it, reached as `first`
  std::string first;    // the host as typed for the first certificate
  std::string then;     // the host as typed for the second
};
void PrintTo(const SpellingRow& row, std::ostream* os) { *os << row.name; }

class PinSpelling : public ::testing::TestWithParam<SpellingRow> {
 protected:
  void SetUp() override {
    zorv_event::set_log_file(std::string());
    if (GetParam().listen == "::1" && !test_support::ipv6_loopback_available()) GTEST_SKIP() << "no IPv6 loopback";
    if (GetParam().then.rfind("[::ffff:", 0) == 0 && !test_support::ipv4_mapped_loopback_available()) {
      GTEST_SKIP() << "no IPv6 socket reaches 127.0.0.1 as ::ffff:127.0.0.1";
    }
  }

  // Connects to the server, serving the certificate, as `host` on its port.
  IHttpsXmlClient::Result connect(const std::string& host, CertKind kind) {
    const CertFactory& certs = CertFactory::shared();
    LoopbackTlsServer::Options options;
    options.cert_file = certs.cert_file(kind);
    options.key_file = certs.key_file(kind);
    options.host = GetParam().listen;
    LoopbackTlsServer server(options);
    HttpsXmlClient client;
    client.get_ssl_context().load_verify_file(certs.ca_file());
    return transport_test::connect_once(client, "https://" + host + ":" + std::to_string(server.port()),
                                        Security::kAllowUserOverride);
  }

  std::string store_path() const { return m_home.path() + "/.cert_store"; }
  std::string read_store() const {
    std::ifstream in(store_path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The store as an earlier client wrote it: the host as it was typed.
  void write_earlier_store(const std::string& host, CertKind kind) const {
    X509* cert = test_support::load_cert_file(CertFactory::shared().cert_file(kind));
    Security::certificate_store::SHA_cert_hash record;
    record.length = 20;
    unsigned int length = 0;
    X509_digest(cert, EVP_sha1(), record.digest, &length);
    X509_free(cert);
    Security::certificate_store::Map map;
    map[host] = record;
    std::ofstream(store_path(), std::ios::binary | std::ios::trunc) << transport_test::archived(map);
    ::chmod(store_path().c_str(), 0600);
  }

  test_support::TempHome m_home;
};

TEST_P(PinSpelling, ChangedCertificateUnderAnotherSpellingDiffers) {
  const SpellingRow& row = GetParam();
  if (row.earlier.empty()) {
    const IHttpsXmlClient::Result first = connect(row.first, CertKind::kSelfSigned);
    ASSERT_EQ(first.value, 4);
    ASSERT_EQ(first.err_msg, "self-signed certificate");
  } else {
    write_earlier_store(row.earlier, CertKind::kSelfSigned);
  }
  const std::string store_before = read_store();

  const IHttpsXmlClient::Result then = connect(row.then, CertKind::kSelfSignedOther);
  EXPECT_EQ(then.value, 4);
  EXPECT_TRUE(then.overridable);
  EXPECT_EQ(then.err_msg,
            "the certificate is unverifiable and differs from the earlier unverifiable certificate.");

  // The host stays pinned once, to the first certificate.
  Security::certificate_store store;
  ASSERT_TRUE(store.load());
  EXPECT_EQ(store.entries().size(), 1u);
  X509* pinned = test_support::load_cert_file(CertFactory::shared().cert_file(CertKind::kSelfSigned));
  // The client pins an IPv6 address without the brackets it was typed in.
  std::string host = row.then;
  if (host.front() == '[') host = host.substr(1, host.size() - 2);
  EXPECT_EQ(store.check_certificate(host, pinned), 1);
  X509_free(pinned);
  // An earlier client's entry stays as it was written.
  if (!row.earlier.empty()) {
    EXPECT_EQ(read_store(), store_before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PinSpelling,
    ::testing::Values(SpellingRow{"ipv6_zero_group", "::1", "", "[::1]", "[0::1]"},
                      SpellingRow{"ipv6_every_group", "::1", "", "[0::1]", "[0:0:0:0:0:0:0:1]"},
                      SpellingRow{"name_in_capitals", "127.0.0.1", "", "localhost", "LocalHost"},
                      SpellingRow{"ipv4_in_two_parts", "127.0.0.1", "", "127.0.0.1", "127.1"},
                      SpellingRow{"ipv4_mapped_into_ipv6", "127.0.0.1", "", "127.0.0.1", "[::ffff:127.0.0.1]"},
                      SpellingRow{"earlier_ipv6_every_group", "::1", "0:0:0:0:0:0:0:1", "", "[::1]"},
                      SpellingRow{"earlier_ipv4_mapped_into_ipv6", "127.0.0.1", "::ffff:127.0.0.1", "", "127.0.0.1"},
                      SpellingRow{"earlier_name_in_capitals", "127.0.0.1", "LOCALHOST", "", "localhost"}),
    [](const ::testing::TestParamInfo<SpellingRow>& info) { return std::string(info.param.name); });

}  // namespace pin_spelling_test
