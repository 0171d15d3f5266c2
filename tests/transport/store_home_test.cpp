// The certificate store lies in the user's home, and the home decides what
// the store's path names as much as the file's own modes: where another
// account may change the home, or the link through which HOME reaches it,
// the store is neither read nor made (not even its lock file), told once;
// the same home refuses the settings files too. Run as alice.
#include <gtest/gtest.h>

#include <openssl/x509.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "access_list.h"
#include "account_fixture.h"
#include "as_account.h"
#include "cert_factory.h"
#include "certificate_store.h"
#include "log_capture.h"
#include "replaced.h"
#include "temp_home.h"

// Named: the unity build puts the test programs' files side by side.
namespace store_home_test {

struct HomeRow {
  const char* name;
  enum Change { kNone, kOpenToAll, kBobsEntry, kLinkOfBob, kLinkOfAlice } change;
  bool store_there;    // else alice has no store yet
  const char* reason;  // the refusal's words after the store's name; "" where used
};
void PrintTo(const HomeRow& row, std::ostream* os) { *os << row.name; }

class StoreHome : public test_support::AccountFixture<::testing::TestWithParam<HomeRow>> {
 protected:
  // The names in the home that the store made, one after another.
  std::string made_in_home() const {
    std::string names;
    DIR* dir = ::opendir(m_home.path().c_str());
    if (!dir) return "?";
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.rfind(".cert_store", 0) == 0) found.push_back(name);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    for (const std::string& name : found) names += (names.empty() ? "" : " ") + name;
    return names;
  }
  test_support::TempHome m_home;
};

TEST_P(StoreHome, IsUsedOnlyWhenNoOneElseMayChangeTheWay) {
  const HomeRow& row = GetParam();
  const test_support::TwoAccounts accounts =
      test_support::two_accounts(test_support::GroupOfAlice::kPrivate);
  X509* cert = test_support::load_cert_file(
      test_support::CertFactory::shared().cert_file(test_support::CertKind::kServer));
  ASSERT_NE(cert, nullptr);
  if (row.store_there) {
    Security::certificate_store good;
    good.add_certificate("pinned", cert, true);
    ASSERT_TRUE(good.store());
    for (const char* name : {"/.cert_store", "/.cert_store.lock"}) {
      ASSERT_EQ(::chown((m_home.path() + name).c_str(), accounts.alice, accounts.alices_group), 0);
    }
  }
  // HOME names alice's home, or a link to it in a shared folder, which the
  // link's owner may replace.
  std::string home = m_home.path();
  ASSERT_EQ(::chown(home.c_str(), accounts.alice, accounts.alices_group), 0);
  ASSERT_EQ(::chmod(home.c_str(), 0755), 0);
  switch (row.change) {
    case HomeRow::kOpenToAll:
      ASSERT_EQ(::chmod(home.c_str(), 0777), 0);
      break;
    case HomeRow::kBobsEntry:
      ASSERT_EQ(test_support::set_access_list(home, {{test_support::AccessEntry::kUser, 4243, 7}}),
                "");
      break;
    case HomeRow::kLinkOfBob:
    case HomeRow::kLinkOfAlice: {
      const std::string shared = m_top + "/shared";
      ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
      ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
      const std::string link = shared + "/home";
      ASSERT_EQ(::symlink(home.c_str(), link.c_str()), 0);
      const uid_t owner = row.change == HomeRow::kLinkOfBob ? 4243 : accounts.alice;
      ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
      home = link;
      break;
    }
    default:
      break;
  }
  const std::string before = made_in_home();

  // What a load and a store give, then what is logged of the store.
  const test_support::AccountRun run = test_support::run_as_account(
      accounts.alice, accounts.alices_group, accounts.databases, [home, cert] {
        ::setenv("HOME", home.c_str(), 1);
        test_support::LogCapture log;
        Security::certificate_store store;
        std::string said =
            store.load() ? "read " + std::to_string(store.entries().size()) : "not read";
        store.add_certificate("mine", cert, false);
        said += store.store() ? ", stored" : ", not stored";
        for (const auto& entry : log.entries()) said += "\n" + entry.text;
        return said;
      });
  X509_free(cert);
  if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
  ASSERT_EQ(run.failed, "");

  const std::string path = home + "/.cert_store";
  if (!*row.reason) {
    EXPECT_EQ(run.result, row.store_there ? "read 1, stored" : "not read, stored");
    return;
  }
  const std::string reason = test_support::replaced(row.reason, "<home>", home);
  EXPECT_EQ(run.result, "not read, not stored\nCertificate store " + path + " cannot be used (" +
                            path + " " + reason +
                            "): it is left as it is, and certificates are judged as if no host "
                            "had been seen before");
  EXPECT_EQ(made_in_home(), before) << "what the store made in the home";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StoreHome,
    ::testing::Values(
        HomeRow{"no_store_in_a_home_open_to_all", HomeRow::kOpenToAll, false,
                "is in a folder that other users may change"},
        HomeRow{"no_store_in_a_home_with_an_entry_for_another_user", HomeRow::kBobsEntry, false,
                "is in a folder that other users may change: its access list lets bob write"},
        HomeRow{"store_in_a_home_reached_through_a_link_of_another_user", HomeRow::kLinkOfBob, true,
                "is reached through a link that belongs to another user: <home>"},
        HomeRow{"no_store_in_a_home_reached_through_a_link_of_another_user", HomeRow::kLinkOfBob,
                false, "is reached through a link that belongs to another user: <home>"},
        HomeRow{"store_in_a_home_reached_through_a_link_of_the_user", HomeRow::kLinkOfAlice, true,
                ""},
        HomeRow{"no_store_in_alices_own_home", HomeRow::kNone, false, ""}),
    [](const ::testing::TestParamInfo<HomeRow>& info) { return std::string(info.param.name); });

}  // namespace store_home_test
