// One host under two spellings is one host to the certificate store: an IP
// address written another way ("0::1" for "::1", "127.1" or "0x7f.0.0.1" for
// "127.0.0.1", an IPv4 address mapped into IPv6), a name in other letter
// case. A store that earlier clients wrote under any spelling still pins
// the host, and gains no second entry for it.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "cert_factory.h"
#include "certificate_store.h"
#include "full_store.h"
#include "temp_home.h"

// Named: the unity build puts the test programs' files side by side.
namespace store_spelling_test {

using test_support::CertFactory;
using test_support::CertKind;

struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using CertPtr = std::unique_ptr<X509, CertDeleter>;

CertPtr cert(CertKind kind) { return CertPtr(test_support::load_cert_file(CertFactory::shared().cert_file(kind))); }

struct SpellingRow {
  const char* name;
  std::string first;  // the spelling the host is pinned under first
  std::string then;   // the spelling it is asked for next
  std::string key;    // the one entry both make; empty: two hosts
};
void PrintTo(const SpellingRow& row, std::ostream* os) { *os << row.name; }

class StoreSpelling : public ::testing::TestWithParam<SpellingRow> {
 protected:
  // The store as earlier clients wrote it: the first spelling as it was
  // typed, pinning the first certificate unverified.
  void write_earlier_store() const {
    Security::certificate_store::SHA_cert_hash record;
    record.length = 20;
    unsigned int length = 0;
    X509_digest(m_pinned.get(), EVP_sha1(), record.digest, &length);
    Security::certificate_store::Map map;
    map[GetParam().first] = record;
    const std::string path = m_home.path() + "/.cert_store";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << transport_test::archived(map);
    ::chmod(path.c_str(), 0600);
  }

  // A client that finds the host under the second spelling: the first
  // certificate is the pinned one, another differs from it (for another
  // host nothing is pinned); it adds the other certificate under that
  // spelling. Gives the store as the next client loads it.
  Security::certificate_store::Map then_add_the_other() const {
    const SpellingRow& row = GetParam();
    Security::certificate_store store;
    EXPECT_TRUE(store.load());
    EXPECT_EQ(store.check_certificate(row.then, m_pinned.get()), row.key.empty() ? 4 : 1);
    EXPECT_EQ(store.check_certificate(row.then, m_other.get()), row.key.empty() ? 4 : 3);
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
  const SpellingRow& row = GetParam();
  {
    Security::certificate_store store;
    store.add_certificate(row.first, m_pinned.get(), false);
    ASSERT_TRUE(store.store());
  }
  const Security::certificate_store::Map entries = then_add_the_other();
  if (row.key.empty()) {
    EXPECT_EQ(entries.size(), 2u);
  } else {
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.begin()->first, row.key);
  }
}

TEST_P(StoreSpelling, EarlierStoreUnderTheFirstSpellingStillPins) {
  const SpellingRow& row = GetParam();
  write_earlier_store();
  const Security::certificate_store::Map entries = then_add_the_other();
  EXPECT_EQ(entries.size(), row.key.empty() ? 2u : 1u);
  // The entry stays under the spelling it was written with.
  EXPECT_EQ(entries.count(row.first), 1u);
}

// Two clients at once, each adding the host under its own spelling: the
// store keeps the entry that reached the file first, once.
TEST_P(StoreSpelling, ClientsAddingTogetherKeepOneEntry) {
  const SpellingRow& row = GetParam();
  Security::certificate_store first, second;
  first.load();
  second.load();
  first.add_certificate(row.first, m_pinned.get(), false);
  ASSERT_TRUE(first.store());
  second.add_certificate(row.then, m_other.get(), false);
  ASSERT_TRUE(second.store());

  Security::certificate_store again;
  ASSERT_TRUE(again.load());
  EXPECT_EQ(again.entries().size(), row.key.empty() ? 2u : 1u);
  EXPECT_EQ(again.check_certificate(row.then, m_pinned.get()), row.key.empty() ? 3 : 1);
  EXPECT_EQ(again.check_certificate(row.then, m_other.get()), row.key.empty() ? 1 : 3);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StoreSpelling,
    ::testing::Values(SpellingRow{"ipv6_zero_group", "0::1", "::1", "::1"},
                      SpellingRow{"ipv6_every_group", "0:0:0:0:0:0:0:1", "0::1", "::1"},
                      SpellingRow{"ipv6_capitals_and_leading_zeros", "FD00:0:0::00AB", "fd00::ab", "fd00::ab"},
                      SpellingRow{"name_in_capitals", "Broker.Example.COM", "broker.example.com",
                                  "broker.example.com"},
                      SpellingRow{"name_in_other_capitals", "broker.EXAMPLE.com", "BROKER.example.COM",
                                  "broker.example.com"},
                      SpellingRow{"ipv4_mapped_into_ipv6", "127.0.0.1", "::ffff:127.0.0.1", "127.0.0.1"},
                      SpellingRow{"ipv4_mapped_into_ipv6_first", "::ffff:127.0.0.1", "127.0.0.1", "127.0.0.1"},
                      SpellingRow{"ipv4_in_two_parts", "127.0.0.1", "127.1", "127.0.0.1"},
                      SpellingRow{"ipv4_as_one_number", "2130706433", "127.0.0.1", "127.0.0.1"},
                      SpellingRow{"ipv4_leading_zeros", "127.0.0.1", "127.000.000.001", "127.0.0.1"},
                      SpellingRow{"ipv4_in_hex", "0x7f.0.0.1", "127.0.0.1", "127.0.0.1"},
                      SpellingRow{"another_ipv6_address", "::1", "::2", ""},
                      SpellingRow{"another_ipv4_address", "127.0.0.1", "127.0.0.2", ""},
                      SpellingRow{"another_name", "broker.example", "broker.example.com", ""}),
    [](const ::testing::TestParamInfo<SpellingRow>& info) { return std::string(info.param.name); });

}  // namespace store_spelling_test
