// One host under two spellings is one host to the certificate store: an IP
// address written another way ("0::1" for "::1", "127.1" or "0x7f.0.0.1" for
// "127.0.0.1", an IPv4 address mapped into IPv6), a name in other letter
// case. A store that earlier clients wrote under any spelling still pins
// the host, and gains no second entry for it.
#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <memory>
#include <string>

#include "cert_factory.h"
#include "certificate_store.h"
#include "full_store.h"
#include "host_spellings.h"
#include "temp_home.h"

// Named: the unity build puts the test programs' files side by side.
namespace store_spelling_test {

using test_support::CertFactory;
using test_support::CertKind;
using test_support::HostSpelling;

struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using CertPtr = std::unique_ptr<X509, CertDeleter>;

CertPtr cert(CertKind kind) { return CertPtr(test_support::load_cert_file(CertFactory::shared().cert_file(kind))); }

class StoreSpelling : public ::testing::TestWithParam<HostSpelling> {
 protected:
  // The store as earlier clients wrote it: the first spelling as it was
  // typed, pinning the first certificate unverified.
  void write_earlier_store() const {
    transport_test::write_earlier_store(m_home.path() + "/.cert_store", GetParam().first, m_pinned.get());
  }

  // A client that finds the host under the second spelling: the first
  // certificate is the pinned one, another differs from it (for another
  // host nothing is pinned); it adds the other certificate under that
  // spelling. Gives the store as the next client loads it.
  Security::certificate_store::Map then_add_the_other() const {
    const HostSpelling& row = GetParam();
    Security::certificate_store store;
    EXPECT_TRUE(store.load());
    EXPECT_EQ(store.check_certificate(row.then, m_pinned.get()), row.one_host() ? 1 : 4);
    EXPECT_EQ(store.check_certificate(row.then, m_other.get()), row.one_host() ? 3 : 4);
    store.add_certificate(row.then, m_other.get(), false);
    EXPECT_TRUE(store.store());
    Security::certificate_store again;
    EXPECT_TRUE(again.load());
    return again.entries();
  }

  test_support::TempHome m_home;
  const CertPtr m_pinned = cert(CertKind::kSelfSigned);
  const CertPtr m_other = cert(CertKind::kSelfSignedOther);
};

TEST_P(StoreSpelling, IsOneHostWhenPinnedByThisClient) {
  const HostSpelling& row = GetParam();
  {
    Security::certificate_store store;
    store.add_certificate(row.first, m_pinned.get(), false);
    ASSERT_TRUE(store.store());
  }
  const Security::certificate_store::Map entries = then_add_the_other();
  if (!row.one_host()) {
    EXPECT_EQ(entries.size(), 2u);
  } else {
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.begin()->first, row.key);
  }
}

TEST_P(StoreSpelling, EarlierStoreUnderTheFirstSpellingStillPins) {
  const HostSpelling& row = GetParam();
  write_earlier_store();
  const Security::certificate_store::Map entries = then_add_the_other();
  EXPECT_EQ(entries.size(), row.one_host() ? 1u : 2u);
  // The entry stays under the spelling it was written with.
  EXPECT_EQ(entries.count(row.first), 1u);
}

// Two clients at once, each adding the host under its own spelling: the
// store keeps the entry that reached the file first, once.
TEST_P(StoreSpelling, ClientsAddingTogetherKeepOneEntry) {
  const HostSpelling& row = GetParam();
  Security::certificate_store first, second;
  first.load();
  second.load();
  first.add_certificate(row.first, m_pinned.get(), false);
  ASSERT_TRUE(first.store());
  second.add_certificate(row.then, m_other.get(), false);
  ASSERT_TRUE(second.store());

  Security::certificate_store again;
  ASSERT_TRUE(again.load());
  EXPECT_EQ(again.entries().size(), row.one_host() ? 1u : 2u);
  EXPECT_EQ(again.check_certificate(row.then, m_pinned.get()), row.one_host() ? 1 : 3);
  EXPECT_EQ(again.check_certificate(row.then, m_other.get()), row.one_host() ? 3 : 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, StoreSpelling, ::testing::ValuesIn(test_support::host_spellings()),
                         [](const ::testing::TestParamInfo<HostSpelling>& info) { return std::string(info.param.name); });

}  // namespace store_spelling_test
