// One client connected twice, to two servers one after the other: the second
// verdict must be the one a new client would reach, whatever the first
// server's certificate was.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "cert_factory.h"
#include "client_pump.h"
#include "https_xml_client.h"
#include "log_capture.h"
#include "loopback_tls_server.h"
#include "temp_home.h"

namespace {

using test_support::CertFactory;
using test_support::CertKind;
using test_support::LoopbackTlsServer;
using transport_test::pump_until;

struct PairRow {
  Security::Modes mode;
  CertKind first;
  CertKind second;
};
void PrintTo(const PairRow& row, std::ostream* os) {
  *os << static_cast<int>(row.mode) << " " << test_support::cert_kind_name(row.first) << " then "
      << test_support::cert_kind_name(row.second);
}

class SecondConnectStore : public ::testing::Test {
 protected:
  void SetUp() override { zorv_event::set_log_file(std::string()); }

  static std::shared_ptr<HttpsXmlClient> trusting_client() {
    auto client = std::make_shared<HttpsXmlClient>();
    client->get_ssl_context().load_verify_file(CertFactory::shared().ca_file());
    return client;
  }

  static std::unique_ptr<LoopbackTlsServer> server_with(CertKind kind) {
    const CertFactory& certs = CertFactory::shared();
    return std::make_unique<LoopbackTlsServer>(LoopbackTlsServer::Options{
        LoopbackTlsServer::Mode::kTls, certs.cert_file(kind), certs.key_file(kind), {}});
  }

  static IHttpsXmlClient::Result connect(HttpsXmlClient& client, const LoopbackTlsServer& server,
                                         Security::Modes mode) {
    return transport_test::connect_once(client, "https://" + server.address(), mode);
  }

  // The pinned-certificate file, to put the store back as it was.
  std::string store_path() const { return m_home.path() + "/.cert_store"; }
  std::string read_store() const {
    std::ifstream in(store_path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void write_store(const std::string& content) const {
    if (content.empty()) {
      std::remove(store_path().c_str());
      return;
    }
    std::ofstream(store_path(), std::ios::binary | std::ios::trunc) << content;
  }

  test_support::TempHome m_home;
};

class SecondConnect : public SecondConnectStore, public ::testing::WithParamInterface<PairRow> {};

TEST_P(SecondConnect, GivesTheVerdictOfANewClient) {
  const PairRow& row = GetParam();
  auto first_server = server_with(row.first);
  auto second_server = server_with(row.second);

  auto client = trusting_client();
  connect(*client, *first_server, row.mode);
  // The new client sees the store as the reused one will.
  const std::string store_after_first = read_store();
  const IHttpsXmlClient::Result expected = connect(*trusting_client(), *second_server, row.mode);
  write_store(store_after_first);

  const IHttpsXmlClient::Result second = connect(*client, *second_server, row.mode);
  EXPECT_EQ(second.value, expected.value);
  EXPECT_EQ(second.typ_msg, expected.typ_msg);
  EXPECT_EQ(second.err_msg, expected.err_msg);
  EXPECT_EQ(second.verified, expected.verified);
  EXPECT_EQ(second.overridable, expected.overridable);
  EXPECT_EQ(second.cert_info.sha1_fingerprint, expected.cert_info.sha1_fingerprint);
  EXPECT_EQ(second.host, expected.host);
  // And the second server saw a handshake of its own.
  EXPECT_TRUE(pump_until(*client, [&] {
    return second_server->handshakes_completed() + second_server->handshakes_failed() >= 2;
  }, std::chrono::seconds(10)));
}

// A host pinned with a verified certificate, then a store that can no
// longer be read: nothing is known of the host, so a self-signed certificate
// is put to the user rather than refused on what the client remembered.
TEST_F(SecondConnectStore, UnreadableStoreMeansTheUserIsAsked) {
  auto verified = server_with(CertKind::kServer);
  auto self_signed = server_with(CertKind::kSelfSigned);
  auto client = trusting_client();
  ASSERT_EQ(connect(*client, *verified, Security::kAllowUserOverride).value, 0);
  std::string text = read_store();
  ASSERT_FALSE(text.empty());
  write_store(text.substr(0, text.size() / 2));

  const IHttpsXmlClient::Result second =
      connect(*client, *self_signed, Security::kAllowUserOverride);
  EXPECT_EQ(second.value, 4);
  EXPECT_TRUE(second.overridable);
  EXPECT_EQ(read_store(), text.substr(0, text.size() / 2));
}

std::vector<PairRow> pair_rows() {
  const CertKind kinds[] = {CertKind::kServer, CertKind::kSelfSigned, CertKind::kExpired,
                            CertKind::kWrongHost, CertKind::kUntrustedIssuer};
  std::vector<PairRow> rows;
  for (Security::Modes mode : {Security::kAllowUserOverride, Security::kVerifiedOnly}) {
    for (CertKind first : kinds) {
      for (CertKind second : kinds) {
        if (first != second) rows.push_back({mode, first, second});
      }
    }
  }
  // The same server twice: the answer does not change either.
  rows.push_back({Security::kVerifiedOnly, CertKind::kServer, CertKind::kServer});
  rows.push_back({Security::kAcceptAll, CertKind::kSelfSigned, CertKind::kServer});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Pairs, SecondConnect, ::testing::ValuesIn(pair_rows()),
                         [](const ::testing::TestParamInfo<PairRow>& info) {
                           const PairRow& row = info.param;
                           const char* mode = row.mode == Security::kVerifiedOnly ? "strict"
                                              : row.mode == Security::kAcceptAll  ? "all"
                                                                                  : "override";
                           return std::string(mode) + "_" +
                                  test_support::cert_kind_name(row.first) + "_then_" +
                                  test_support::cert_kind_name(row.second);
                         });

}  // namespace
