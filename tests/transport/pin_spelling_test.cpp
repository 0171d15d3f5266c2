// A server reached under one spelling of its address, then with another
// self-signed certificate under another spelling ("[::1]" then "[0::1]",
// "127.0.0.1" then "127.1" or "[::ffff:127.0.0.1]", a name in other letter
// case), over real TLS on loopback: the second certificate differs from the
// one pinned, it is not a first use, and the store holds the host once. A
// store an earlier client wrote under the first spelling pins the host as
// well.
#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <fstream>
#include <iterator>
#include <string>

#include "cert_factory.h"
#include "certificate_store.h"
#include "client_pump.h"
#include "full_store.h"
#include "host_spellings.h"
#include "https_xml_client.h"
#include "loopback_tls_server.h"
#include "temp_home.h"
#include "zorv_event.h"

// Named: the unity build puts the test programs' files side by side.
namespace pin_spelling_test {

using test_support::CertFactory;
using test_support::CertKind;
using test_support::HostSpelling;
using test_support::LoopbackTlsServer;

bool mapped(const std::string& host) { return host.rfind("::ffff:", 0) == 0; }

class PinSpelling : public ::testing::TestWithParam<HostSpelling> {
 protected:
  void SetUp() override {
    zorv_event::set_log_file(std::string());
    if (test_support::loopback_listen(GetParam()) == "::1" && !test_support::ipv6_loopback_available()) {
      GTEST_SKIP() << "no IPv6 loopback";
    }
  }

  // A client on this machine reaches the loopback server under the spelling.
  bool reachable(const std::string& host) const {
    return !mapped(host) || test_support::ipv4_mapped_loopback_available();
  }

  // Connects to the server, serving the certificate, as `host` (an IPv6
  // address in brackets) on its port.
  IHttpsXmlClient::Result connect(const std::string& host, CertKind kind) {
    const CertFactory& certs = CertFactory::shared();
    LoopbackTlsServer::Options options;
    options.cert_file = certs.cert_file(kind);
    options.key_file = certs.key_file(kind);
    options.host = test_support::loopback_listen(GetParam());
    LoopbackTlsServer server(options);
    HttpsXmlClient client;
    client.get_ssl_context().load_verify_file(certs.ca_file());
    const std::string typed = host.find(':') == std::string::npos ? host : "[" + host + "]";
    return transport_test::connect_once(client, "https://" + typed + ":" + std::to_string(server.port()),
                                        Security::kAllowUserOverride);
  }

  std::string store_path() const { return m_home.path() + "/.cert_store"; }
  std::string read_store() const {
    std::ifstream in(store_path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Reaches the host under the second spelling with the other certificate:
  // it differs from the one pinned, and the host stays pinned once, to the
  // first certificate.
  void then_the_other_differs() {
    const HostSpelling& row = GetParam();
    const IHttpsXmlClient::Result then = connect(row.then, CertKind::kSelfSignedOther);
    EXPECT_EQ(then.value, 4);
    EXPECT_TRUE(then.overridable);
    EXPECT_EQ(then.err_msg,
              "the certificate is unverifiable and differs from the earlier unverifiable certificate.");

    Security::certificate_store store;
    ASSERT_TRUE(store.load());
    EXPECT_EQ(store.entries().size(), 1u);
    X509* pinned = test_support::load_cert_file(CertFactory::shared().cert_file(CertKind::kSelfSigned));
    EXPECT_EQ(store.check_certificate(row.then, pinned), 1);
    X509_free(pinned);
  }

  test_support::TempHome m_home;
};

TEST_P(PinSpelling, ChangedCertificateUnderAnotherSpellingDiffers) {
  const HostSpelling& row = GetParam();
  if (!reachable(row.first) || !reachable(row.then)) GTEST_SKIP() << "no IPv6 socket reaches 127.0.0.1 mapped";
  const IHttpsXmlClient::Result first = connect(row.first, CertKind::kSelfSigned);
  ASSERT_EQ(first.value, 4);
  ASSERT_EQ(first.err_msg, "self-signed certificate");
  then_the_other_differs();
}

TEST_P(PinSpelling, EarlierStoreUnderTheFirstSpellingStillPins) {
  const HostSpelling& row = GetParam();
  if (!reachable(row.then)) GTEST_SKIP() << "no IPv6 socket reaches 127.0.0.1 mapped";
  X509* pinned = test_support::load_cert_file(CertFactory::shared().cert_file(CertKind::kSelfSigned));
  transport_test::write_earlier_store(store_path(), row.first, pinned);
  X509_free(pinned);
  const std::string store_before = read_store();
  then_the_other_differs();
  // The earlier client's entry stays as it was written.
  EXPECT_EQ(read_store(), store_before);
}

INSTANTIATE_TEST_SUITE_P(Rows, PinSpelling, ::testing::ValuesIn(test_support::loopback_host_spellings()),
                         [](const ::testing::TestParamInfo<HostSpelling>& info) { return std::string(info.param.name); });

}  // namespace pin_spelling_test
