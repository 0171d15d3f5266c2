// A group may write the user's trusted files only when it is the user's
// alone: the rule on the databases' entries, one row per way a group is
// shared or not, and the rule on real files and folders whose group is
// shared, read as another account with databases of the test's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "access_list.h"
#include "as_account.h"
#include "open_folder.h"
#include "own_file.h"

namespace {

using own_file::Account;
using own_file::GroupShare;

constexpr uid_t kAlice = 4242, kBob = 4243;
constexpr gid_t kAlicesGroup = 4242, kBobsGroup = 4243, kUsers = 4200;

struct ShareRow {
  const char* name;
  gid_t group;
  std::vector<std::string> listed;
  std::vector<Account> accounts;
  GroupShare::Answer answer;
  const char* other;
};
void PrintTo(const ShareRow& row, std::ostream* os) { *os << row.name; }

class ShareOfGroup : public ::testing::TestWithParam<ShareRow> {};

TEST_P(ShareOfGroup, IsTheUsersAloneOnlyWhenNoOtherAccountIsInIt) {
  const GroupShare share =
      own_file::share_of_group(kAlice, GetParam().group, GetParam().listed, GetParam().accounts);
  EXPECT_EQ(share.answer, GetParam().answer);
  EXPECT_EQ(share.other, GetParam().other);
}

const Account alice{"alice", kAlice, kAlicesGroup};
const Account alice_in_users{"alice", kAlice, kUsers};
const Account bob{"bob", kBob, kBobsGroup};
const Account bob_in_users{"bob", kBob, kUsers};

INSTANTIATE_TEST_SUITE_P(
    Rows, ShareOfGroup,
    ::testing::Values(
        ShareRow{"private_group", kAlicesGroup, {}, {alice, bob}, GroupShare::kUsersAlone, ""},
        ShareRow{"private_group_listing_the_user", kAlicesGroup, {"alice"}, {alice, bob},
                 GroupShare::kUsersAlone, ""},
        // Two names of one uid are one user.
        ShareRow{"second_name_of_the_user", kAlicesGroup, {"alice2"},
                 {alice, bob, Account{"alice2", kAlice, kBobsGroup}}, GroupShare::kUsersAlone, ""},
        ShareRow{"shared_as_primary_group", kUsers, {}, {alice_in_users, bob_in_users},
                 GroupShare::kShared, "bob"},
        ShareRow{"shared_as_primary_group_listed_first", kUsers, {}, {bob_in_users, alice_in_users},
                 GroupShare::kShared, "bob"},
        ShareRow{"shared_by_listed_membership", kAlicesGroup, {"bob"}, {alice, bob},
                 GroupShare::kShared, "bob"},
        ShareRow{"listed_with_the_user", kAlicesGroup, {"alice", "bob"}, {alice, bob},
                 GroupShare::kShared, "bob"},
        // A name the user database does not give may be an account all the same.
        ShareRow{"listed_name_of_no_known_account", kAlicesGroup, {"carol"}, {alice, bob},
                 GroupShare::kShared, "carol"},
        // Another account of the same primary group as the user's, under
        // another name, with the user's group as its own.
        ShareRow{"shared_by_a_system_account", kAlicesGroup, {},
                 {alice, Account{"daemon", 1, kAlicesGroup}}, GroupShare::kShared, "daemon"},
        ShareRow{"user_not_in_the_user_database", kAlicesGroup, {}, {bob}, GroupShare::kUnknown, ""},
        ShareRow{"empty_user_database", kAlicesGroup, {}, {}, GroupShare::kUnknown, ""}),
    [](const ::testing::TestParamInfo<ShareRow>& info) { return std::string(info.param.name); });

// The rule on a real file and folder, as alice.
enum class Place { kFile, kFolder, kStickyFolder };

struct SystemRow {
  const char* name;
  Place place;          // what the group may write
  gid_t alices_group;   // alice's primary group
  const char* group;    // the group database
  const char* passwd;   // the user database
  bool usable;
  const char* reason;   // the refusal's words after the file's name
};
void PrintTo(const SystemRow& row, std::ostream* os) { *os << row.name; }

const char kPrivatePasswd[] =
    "root:x:0:0:root:/root:/bin/sh\n"
    "alice:x:4242:4242::/nonexistent:/usr/sbin/nologin\n"
    "bob:x:4243:4243::/nonexistent:/usr/sbin/nologin\n";
const char kSharedPasswd[] =
    "root:x:0:0:root:/root:/bin/sh\n"
    "alice:x:4242:4200::/nonexistent:/usr/sbin/nologin\n"
    "bob:x:4243:4200::/nonexistent:/usr/sbin/nologin\n";
const char kPrivateGroups[] = "root:x:0:\nalice:x:4242:\nbob:x:4243:\nusers:x:4200:\n";
const char kListedGroups[] = "root:x:0:\nalice:x:4242:bob\nbob:x:4243:\nusers:x:4200:\n";
// A second entry with alice's group's number, after hers, lists bob: a
// login gives bob the group, a look-up by number gives alice's entry alone.
const char kSecondEntryGroups[] =
    "root:x:0:\nalice:x:4242:\nbob:x:4243:\nusers:x:4200:\nalias:x:4242:bob\n";
const char kSecondEntryAloneGroups[] =
    "root:x:0:\nalice:x:4242:\nbob:x:4243:\nusers:x:4200:\nalias:x:4242:alice\n";

// alice's folder and file, in a folder that alice may reach.
class AlicesFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why_not = test_support::why_no_account_runs();
    if (!why_not.empty()) GTEST_SKIP() << why_not;
    ASSERT_EQ(m_top.error(), "");
    m_folder = m_top.path() + "/alice";
    ASSERT_EQ(::mkdir(m_folder.c_str(), 0755), 0);
  }
  std::string file() const { return m_folder + "/settings.conf"; }

  // What a read of the file gives alice: "usable", or the refusal's words.
  test_support::AccountRun read_as_alice(gid_t alices_group,
                                         const test_support::AccountDatabases& databases) const {
    const std::string path = file();
    return test_support::run_as_account(kAlice, alices_group, databases, [path] {
      std::string content;
      const own_file::Verdict verdict = own_file::read(path, 1 << 20, content);
      return verdict.outcome == own_file::Outcome::kUsable ? std::string("usable") : verdict.reason;
    });
  }

  test_support::OpenFolder m_top;  // alice reaches her folder through it
  std::string m_folder;
};

class SharedGroupOnDisk : public AlicesFolder, public ::testing::WithParamInterface<SystemRow> {};

TEST_P(SharedGroupOnDisk, IsUsableOnlyWhenTheGroupIsAlicesAlone) {
  const SystemRow& row = GetParam();
  std::ofstream(file()) << "[General]\nsecurity_mode=0\n";
  const mode_t file_mode = row.place == Place::kFile ? 0664 : 0644;
  const mode_t folder_mode =
      row.place == Place::kFile ? 0755 : row.place == Place::kFolder ? 0775 : 01775;
  ASSERT_EQ(::chown(file().c_str(), kAlice, row.alices_group), 0);
  ASSERT_EQ(::chmod(file().c_str(), file_mode), 0);
  ASSERT_EQ(::chown(m_folder.c_str(), kAlice, row.alices_group), 0);
  ASSERT_EQ(::chmod(m_folder.c_str(), folder_mode), 0);

  const test_support::AccountRun run = read_as_alice(row.alices_group, {row.passwd, row.group});
  if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
  ASSERT_EQ(run.failed, "");
  EXPECT_EQ(run.result, row.usable ? std::string("usable") : file() + " " + row.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SharedGroupOnDisk,
    ::testing::Values(
        SystemRow{"file_of_a_private_group", Place::kFile, kAlicesGroup, kPrivateGroups,
                  kPrivatePasswd, true, ""},
        SystemRow{"folder_of_a_private_group", Place::kFolder, kAlicesGroup, kPrivateGroups,
                  kPrivatePasswd, true, ""},
        SystemRow{"file_of_a_shared_primary_group", Place::kFile, kUsers, kPrivateGroups,
                  kSharedPasswd, false,
                  "may be changed by other users: its group users is shared with bob"},
        SystemRow{"folder_of_a_shared_primary_group", Place::kFolder, kUsers, kPrivateGroups,
                  kSharedPasswd, false,
                  "is in a folder that other users may change: its group users is shared with bob"},
        // Others may add names to a sticky folder but not replace alice's file.
        SystemRow{"sticky_folder_of_a_shared_primary_group", Place::kStickyFolder, kUsers,
                  kPrivateGroups, kSharedPasswd, true, ""},
        SystemRow{"file_of_a_group_listing_another", Place::kFile, kAlicesGroup, kListedGroups,
                  kPrivatePasswd, false,
                  "may be changed by other users: its group alice is shared with bob"},
        SystemRow{"folder_of_a_group_listing_another", Place::kFolder, kAlicesGroup, kListedGroups,
                  kPrivatePasswd, false,
                  "is in a folder that other users may change: its group alice is shared with bob"},
        SystemRow{"file_of_a_group_whose_second_entry_lists_another", Place::kFile, kAlicesGroup,
                  kSecondEntryGroups, kPrivatePasswd, false,
                  "may be changed by other users: its group alice is shared with bob"},
        SystemRow{"folder_of_a_group_whose_second_entry_lists_another", Place::kFolder,
                  kAlicesGroup, kSecondEntryGroups, kPrivatePasswd, false,
                  "is in a folder that other users may change: its group alice is shared with bob"},
        SystemRow{"file_of_a_group_whose_second_entry_lists_the_user", Place::kFile, kAlicesGroup,
                  kSecondEntryAloneGroups, kPrivatePasswd, true, ""},
        // Databases that do not tell: refused, saying so.
        SystemRow{"file_of_a_group_not_in_the_group_database", Place::kFile, kAlicesGroup,
                  "root:x:0:\nbob:x:4243:\n", kPrivatePasswd, false,
                  "may be changed by other users: who else is in its group 4242 cannot be told "
                  "(the group database has no group 4242)"},
        SystemRow{"file_when_the_user_database_lists_not_the_user", Place::kFile, kAlicesGroup,
                  kPrivateGroups, "root:x:0:0:root:/root:/bin/sh\n", false,
                  "may be changed by other users: who else is in its group alice cannot be told "
                  "(the user database does not list the user's account)"},
        SystemRow{"folder_when_the_user_database_is_empty", Place::kFolder, kAlicesGroup,
                  kPrivateGroups, "", false,
                  "is in a folder that other users may change: who else is in its group alice "
                  "cannot be told (the user database does not list the user's account)"}),
    [](const ::testing::TestParamInfo<SystemRow>& info) { return std::string(info.param.name); });

// An extended access list on alice's file or folder (whose modes, 0644 and
// 0755 before the list, give no one else write access): every entry that
// may write under the list's mask counts, as the mode's bits do.
struct AccessRow {
  const char* name;
  bool folder;                                   // the list is the folder's, else the file's
  std::vector<test_support::AccessEntry> entries;
  int mask;                                      // -1: lets every entry through
  bool for_new_files;                            // the folder's list for new files
  gid_t alices_group;
  const char* passwd;
  bool usable;
  const char* reason;
};
void PrintTo(const AccessRow& row, std::ostream* os) { *os << row.name; }

class AccessListOnDisk : public AlicesFolder, public ::testing::WithParamInterface<AccessRow> {};

TEST_P(AccessListOnDisk, CountsEveryEntryThatMayWrite) {
  const AccessRow& row = GetParam();
  std::ofstream(file()) << "[General]\nsecurity_mode=0\n";
  ASSERT_EQ(::chown(file().c_str(), kAlice, row.alices_group), 0);
  ASSERT_EQ(::chmod(file().c_str(), 0644), 0);
  ASSERT_EQ(::chown(m_folder.c_str(), kAlice, row.alices_group), 0);
  ASSERT_EQ(::chmod(m_folder.c_str(), 0755), 0);
  const std::string listed = test_support::set_access_list(
      row.folder ? m_folder : file(), row.entries, row.mask, row.for_new_files);
  if (listed.find(std::strerror(ENOTSUP)) != std::string::npos) {
    GTEST_SKIP() << "no access lists on this file system: " << listed;
  }
  ASSERT_EQ(listed, "");

  const test_support::AccountRun run = read_as_alice(row.alices_group, {row.passwd, kPrivateGroups});
  if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
  ASSERT_EQ(run.failed, "");
  EXPECT_EQ(run.result, row.usable ? std::string("usable") : file() + " " + row.reason);
}

using Entry = test_support::AccessEntry;
const Entry kBobWrites{Entry::kUser, kBob, 6}, kBobReads{Entry::kUser, kBob, 4};

INSTANTIATE_TEST_SUITE_P(
    Rows, AccessListOnDisk,
    ::testing::Values(
        // The file shows 0664 with alice's private group: the mask, not the group.
        AccessRow{"file_with_an_entry_for_another_user_that_writes", false, {kBobWrites}, -1, false,
                  kAlicesGroup, kPrivatePasswd, false,
                  "may be changed by other users: its access list lets bob write"},
        AccessRow{"folder_with_an_entry_for_another_user_that_writes", true,
                  {{Entry::kUser, kBob, 7}}, -1, false, kAlicesGroup, kPrivatePasswd, false,
                  "is in a folder that other users may change: its access list lets bob write"},
        AccessRow{"file_with_an_entry_for_a_shared_group_that_writes", false,
                  {{Entry::kGroup, kUsers, 6}}, -1, false, kAlicesGroup, kPrivatePasswd, false,
                  "may be changed by other users: its access list lets group users write"},
        AccessRow{"folder_with_an_entry_for_another_users_group", true,
                  {{Entry::kGroup, kBobsGroup, 3}}, -1, false, kAlicesGroup, kPrivatePasswd, false,
                  "is in a folder that other users may change: its access list lets group bob write"},
        // What lets no one else write passes: a reader, an entry the mask
        // holds back, the user's own entries, a list for new files only.
        AccessRow{"file_with_an_entry_for_another_user_that_reads", false, {kBobReads}, -1, false,
                  kAlicesGroup, kPrivatePasswd, true, ""},
        AccessRow{"file_with_a_writing_entry_the_mask_holds_back", false, {kBobWrites}, 4, false,
                  kAlicesGroup, kPrivatePasswd, true, ""},
        AccessRow{"file_with_entries_for_the_user_and_her_private_group", false,
                  {{Entry::kUser, kAlice, 6}, {Entry::kGroup, kAlicesGroup, 6}}, -1, false,
                  kAlicesGroup, kPrivatePasswd, true, ""},
        // The mode shows the mask (0664); the shared group itself only reads.
        AccessRow{"file_of_a_shared_group_whose_mask_alone_writes", false, {{Entry::kUser, kAlice, 6}},
                  -1, false, kUsers, kSharedPasswd, true, ""},
        AccessRow{"folder_with_a_list_for_new_files_only", true, {{Entry::kUser, kBob, 7}}, -1, true,
                  kAlicesGroup, kPrivatePasswd, true, ""}),
    [](const ::testing::TestParamInfo<AccessRow>& info) { return std::string(info.param.name); });

}  // namespace
