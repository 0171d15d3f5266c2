// Every folder on the way to a trusted file decides what the path names, not
// only the file's own: from the file's folder up to the user's home, every
// folder and every link followed must be alice's (or the superuser's) and
// closed to changes by others. Run as alice, whose home is
// <top>/home and whose settings lie in <home>/.config/Vorlane, with one
// place on the way changed per row.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "access_list.h"
#include "account_fixture.h"
#include "as_account.h"
#include "own_file.h"
#include "replaced.h"

// Named: the unity build puts the test programs' files side by side.
namespace folder_chain_test {

constexpr uid_t kAlice = 4242, kBob = 4243;

enum class Change {
  kNone,
  kOpenToAll,    // mode 0777, no sticky bit
  kBobsEntry,    // an access-list entry lets bob write
  kShared,       // mode 01777: others may add names but replace none
  kRoots,        // the superuser's, 0755
  kBobs,         // bob's, 0755
  kLinkOfBob,    // the way goes through a link of bob's in a shared folder
  kLinkOfAlice,  // through a link of alice's there
};

struct ChainRow {
  const char* name;
  const char* place;  // below the top: "home", "home/.config", "" for the top itself
  Change change;
  bool file_there;      // else the file, and its folder "Vorlane", are missing
  const char* verdict;  // "usable", "missing", or the refusal after the file's name
};
void PrintTo(const ChainRow& row, std::ostream* os) { *os << row.name; }

class FolderChain : public test_support::AccountFixture<::testing::TestWithParam<ChainRow>> {
 protected:
  // Makes `folder` below the top, alice's, 0755.
  void make_alices(const std::string& folder) {
    const std::string path = m_top + "/" + folder;
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
    ASSERT_EQ(::chown(path.c_str(), kAlice, kAlice), 0);
  }
};

TEST_P(FolderChain, DecidesWhetherTheFileIsAlicesAlone) {
  const ChainRow& row = GetParam();
  const std::string place = m_top + "/" + row.place;
  make_alices("home");
  make_alices("home/.config");
  std::string file = m_top + "/home/.config/Vorlane/settings.conf";
  if (row.change == Change::kLinkOfBob || row.change == Change::kLinkOfAlice) {
    // alice's folder reached through a link in a shared folder, which the
    // link's owner may replace.
    ASSERT_EQ(::mkdir((m_top + "/shared").c_str(), 01777), 0);
    ASSERT_EQ(::chmod((m_top + "/shared").c_str(), 01777), 0);
    ASSERT_EQ(::symlink((m_top + "/home/.config").c_str(), place.c_str()), 0);
    const uid_t owner = row.change == Change::kLinkOfBob ? kBob : kAlice;
    ASSERT_EQ(::lchown(place.c_str(), owner, owner), 0);
    file = place + "/Vorlane/settings.conf";
  }
  if (row.file_there) {
    make_alices("home/.config/Vorlane");
    const std::string real = m_top + "/home/.config/Vorlane/settings.conf";
    std::ofstream(real) << "[General]\nsecurity_mode=0\n";
    ASSERT_EQ(::chown(real.c_str(), kAlice, kAlice), 0);
    ASSERT_EQ(::chmod(real.c_str(), 0644), 0);
  }
  switch (row.change) {
    case Change::kOpenToAll:
      ASSERT_EQ(::chmod(place.c_str(), 0777), 0);
      break;
    case Change::kBobsEntry: {
      const std::string listed =
          test_support::set_access_list(place, {{test_support::AccessEntry::kUser, kBob, 7}});
      if (listed.find(std::strerror(ENOTSUP)) != std::string::npos) {
        GTEST_SKIP() << "no access lists on this file system: " << listed;
      }
      ASSERT_EQ(listed, "");
      break;
    }
    case Change::kShared:
      ASSERT_EQ(::chmod(place.c_str(), 01777), 0);
      break;
    case Change::kRoots:
    case Change::kBobs: {
      const uid_t owner = row.change == Change::kRoots ? 0 : kBob;
      ASSERT_EQ(::chown(place.c_str(), owner, owner), 0);
      break;
    }
    default:
      break;
  }

  // What a read and a making of the file give alice.
  const std::string home = m_top + "/home";
  const test_support::AccountRun run = test_support::run_as_account(
      kAlice, kAlice, test_support::two_accounts(test_support::GroupOfAlice::kPrivate).databases,
      [home, file] {
        ::setenv("HOME", home.c_str(), 1);
        std::string content;
        const own_file::Verdict read = own_file::read(file, 1 << 20, content);
        const own_file::Verdict folders = own_file::check_folders(file);
        std::string said = read.outcome == own_file::Outcome::kUsable    ? "usable"
                           : read.outcome == own_file::Outcome::kMissing ? "missing"
                                                                         : read.reason;
        // Making is refused exactly where reading is.
        if ((folders.outcome == own_file::Outcome::kRefused) !=
            (read.outcome == own_file::Outcome::kRefused)) {
          said += "\nbut the folders: " + folders.reason;
        }
        return said;
      });
  if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
  ASSERT_EQ(run.failed, "");
  // The rows name places below the top as "<top>".
  std::string wanted = test_support::replaced(row.verdict, "<top>", m_top);
  if (wanted != "usable" && wanted != "missing") wanted = file + " " + wanted;
  EXPECT_EQ(run.result, wanted);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FolderChain,
    ::testing::Values(
        ChainRow{"alices_own_way", "home", Change::kNone, true, "usable"},
        ChainRow{"folder_above_open_to_all", "home/.config", Change::kOpenToAll, true,
                 "is in a folder that other users may change: <top>/home/.config"},
        ChainRow{"folder_above_with_an_entry_for_another_user", "home/.config", Change::kBobsEntry,
                 true,
                 "is in a folder that other users may change: <top>/home/.config (its access "
                 "list lets bob write)"},
        ChainRow{"home_with_an_entry_for_another_user", "home", Change::kBobsEntry, true,
                 "is in a folder that other users may change: <top>/home (its access list lets "
                 "bob write)"},
        ChainRow{"home_open_to_all", "home", Change::kOpenToAll, true,
                 "is in a folder that other users may change: <top>/home"},
        ChainRow{"folder_above_owned_by_another_user", "home/.config", Change::kBobs, true,
                 "is in a folder that belongs to another user: <top>/home/.config"},
        // In the home, not even a folder where others may only add names
        // (the sticky bit): where alice's is missing, theirs may come first.
        ChainRow{"shared_folder_above", "home/.config", Change::kShared, true,
                 "is in a folder that other users may change: <top>/home/.config"},
        ChainRow{"shared_home", "home", Change::kShared, true,
                 "is in a folder that other users may change: <top>/home"},
        ChainRow{"missing_file_below_a_shared_folder", "home/.config", Change::kShared, false,
                 "is in a folder that other users may change: <top>/home/.config"},
        ChainRow{"folder_above_of_the_superuser", "home/.config", Change::kRoots, true, "usable"},
        // Above the home nothing is judged: its folders are the system's.
        ChainRow{"folder_above_the_home_open_to_all", "", Change::kOpenToAll, true, "usable"},
        ChainRow{"folder_on_the_way_a_link_of_another_user", "shared/link", Change::kLinkOfBob,
                 true, "is reached through a link that belongs to another user: <top>/shared/link"},
        ChainRow{"folder_on_the_way_a_link_of_the_user", "shared/link", Change::kLinkOfAlice, true,
                 "usable"},
        // A missing file and folder: the nearest folder there decides.
        ChainRow{"missing_file_below_a_folder_others_may_change", "home/.config",
                 Change::kBobsEntry, false,
                 "is in a folder that other users may change: <top>/home/.config (its access "
                 "list lets bob write)"},
        ChainRow{"missing_file_below_a_folder_of_another_user", "home/.config", Change::kBobs,
                 false, "is in a folder that belongs to another user: <top>/home/.config"},
        ChainRow{"missing_file_below_alices_own_folders", "home", Change::kNone, false, "missing"}),
    [](const ::testing::TestParamInfo<ChainRow>& info) { return std::string(info.param.name); });

}  // namespace folder_chain_test
