// The platform's trusted certificates (OpenSSL's default bundle, here named
// by SSL_CERT_FILE and made in the run): every client that verifies trusts
// exactly what the bundle holds, a changed bundle is trusted as it now is,
// what one client was told to trust stays its own, and the bundle is read
// once however many clients connect, ahead of the first connection.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "cert_factory.h"
#include "client_pump.h"
#include "eventually.h"
#include "https_xml_client.h"
#include "loopback_tls_server.h"
#include "scoped_environment.h"
#include "temp_home.h"
#include "zorv_event.h"

namespace {

using test_support::CertFactory;
using test_support::CertKind;
using test_support::LoopbackTlsServer;
using transport_test::ConnectResults;
using transport_test::pump_until;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Points SSL_CERT_FILE and SSL_CERT_DIR at a bundle and an empty folder of
// the test's own (so nothing of the machine's is trusted), and puts them
// back afterwards.
class SystemTrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zorv_event::set_log_file(std::string());
    m_bundle = m_home.path() + "/bundle.pem";
    m_empty_dir = m_home.path() + "/no-certs";
    ASSERT_EQ(::mkdir(m_empty_dir.c_str(), 0700), 0);
    m_env.set("SSL_CERT_FILE", m_bundle);
    m_env.set("SSL_CERT_DIR", m_empty_dir);
    write_bundle({CertKind::kCa});
  }

  // Replaces the bundle (a new file, as a package update would).
  void write_bundle(std::initializer_list<CertKind> kinds) {
    const std::string next = m_bundle + ".new";
    {
      std::ofstream out(next, std::ios::binary);
      for (CertKind kind : kinds) out << read_file(CertFactory::shared().cert_file(kind));
    }
    ASSERT_EQ(std::rename(next.c_str(), m_bundle.c_str()), 0);
  }

  IHttpsXmlClient::Result connect(HttpsXmlClient& client, const LoopbackTlsServer& server) {
    ConnectResults results;
    client.connect("https://" + server.address(), Security::kVerifiedOnly, results.handler(),
                   boost::posix_time::not_a_date_time, "443");
    EXPECT_TRUE(pump_until(client, [&] { return results.size() > 0; }));
    return results.size() > 0 ? results[0] : IHttpsXmlClient::Result();
  }

  static std::unique_ptr<LoopbackTlsServer> server() {
    const CertFactory& certs = CertFactory::shared();
    return std::make_unique<LoopbackTlsServer>(LoopbackTlsServer::Options{
        LoopbackTlsServer::Mode::kTls, certs.cert_file(CertKind::kServer), certs.key_file(CertKind::kServer), {}});
  }

  test_support::TempHome m_home;
  test_support::ScopedEnvironment m_env;
  std::string m_bundle;
  std::string m_empty_dir;
};

// Counts the times a file is opened from the moment it is made. The kernel
// merges equal events that were not read yet, so read it after each step.
class OpenCounter {
 public:
  explicit OpenCounter(const std::string& path)
      : m_fd(inotify_init1(IN_NONBLOCK)), m_watch(inotify_add_watch(m_fd, path.c_str(), IN_OPEN)) {}
  ~OpenCounter() { close(m_fd); }
  bool watching() const { return m_fd >= 0 && m_watch >= 0; }
  int opens() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = read(m_fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & IN_OPEN) ++m_opens;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return m_opens;
  }

 private:
  int m_fd;
  int m_watch;
  int m_opens = 0;
};

// First in the file: the reading ahead happens once per process, for the
// first client made (each test runs in a process of its own under CTest).
TEST_F(SystemTrustTest, TheBundleIsReadAheadWhenTheFirstClientIsMade) {
  OpenCounter counter(m_bundle);
  ASSERT_TRUE(counter.watching());
  auto probe = std::make_shared<HttpsXmlClient>();
  EXPECT_TRUE(test_support::eventually([&] { return counter.opens() == 1; }));

  auto tls = server();
  auto client = std::make_shared<HttpsXmlClient>();
  const IHttpsXmlClient::Result result = connect(*client, *tls);
  EXPECT_EQ(result.value, 0) << result.err_msg;
  EXPECT_TRUE(result.verified);
  EXPECT_EQ(counter.opens(), 1);
}

TEST_F(SystemTrustTest, EveryClientTrustsTheBundleWhichIsReadOnce) {
  auto tls = server();
  OpenCounter counter(m_bundle);
  ASSERT_TRUE(counter.watching());
  for (int i = 0; i < 3; ++i) {
    auto client = std::make_shared<HttpsXmlClient>();
    const IHttpsXmlClient::Result result = connect(*client, *tls);
    EXPECT_EQ(result.value, 0) << "client " << i << ": " << result.err_msg;
    EXPECT_TRUE(result.verified) << "client " << i;
    EXPECT_EQ(counter.opens(), 1) << "after client " << i;
  }
}

TEST_F(SystemTrustTest, AChangedBundleIsTrustedAsItNowIs) {
  auto tls = server();
  auto first = std::make_shared<HttpsXmlClient>();
  const IHttpsXmlClient::Result trusted = connect(*first, *tls);
  EXPECT_EQ(trusted.value, 0) << trusted.err_msg;
  EXPECT_TRUE(trusted.verified);

  // The authority leaves the bundle: the next client no longer trusts it.
  write_bundle({CertKind::kSelfSignedOther});
  auto second = std::make_shared<HttpsXmlClient>();
  const IHttpsXmlClient::Result untrusted = connect(*second, *tls);
  EXPECT_EQ(untrusted.value, 4);
  EXPECT_FALSE(untrusted.overridable);
  EXPECT_FALSE(untrusted.verified);
  EXPECT_EQ(untrusted.err_msg, "unable to get local issuer certificate");

  // And back.
  write_bundle({CertKind::kSelfSignedOther, CertKind::kCa});
  auto third = std::make_shared<HttpsXmlClient>();
  const IHttpsXmlClient::Result again = connect(*third, *tls);
  EXPECT_EQ(again.value, 0) << again.err_msg;
  EXPECT_TRUE(again.verified);
}

TEST_F(SystemTrustTest, WhatOneClientWasToldToTrustStaysItsOwn) {
  write_bundle({CertKind::kSelfSignedOther});
  auto tls = server();
  auto told = std::make_shared<HttpsXmlClient>();
  told->get_ssl_context().load_verify_file(CertFactory::shared().ca_file());
  const IHttpsXmlClient::Result trusted = connect(*told, *tls);
  EXPECT_EQ(trusted.value, 0) << trusted.err_msg;
  EXPECT_TRUE(trusted.verified);

  auto other = std::make_shared<HttpsXmlClient>();
  const IHttpsXmlClient::Result untrusted = connect(*other, *tls);
  EXPECT_EQ(untrusted.value, 4);
  EXPECT_FALSE(untrusted.verified);
}

}  // namespace
