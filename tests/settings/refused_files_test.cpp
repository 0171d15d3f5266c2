// Settings files that nobody but the user may have put there: anything else
// (a FIFO, a link, a file others may change or that belongs to another user,
// a file in a folder others may change, a file far larger than the client
// ever writes) is refused. The settings then take their defaults, one log
// line names the file and the reason, and the file is never written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "access_list.h"
#include "as_account.h"
#include "log_capture.h"
#include "replaced.h"
#include "settings_manager.h"
#include "temp_home.h"

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

enum class Place { kProgram, kConnection, kSystemProgram };

struct RefusedRow {
  enum Kind { kFifo, kLink, kOthersMayWrite, kAnotherUser, kFolderOthersMayChange, kLarger, kOwn };
  const char* name;
  Place place;
  Kind kind;
};
void PrintTo(const RefusedRow& row, std::ostream* os) { *os << row.name; }

// What each file says, if it were read: certificate checks off, the window
// not maximised, a recently used server.
const char kProgramText[] = "[General]\nsecurity_mode=0\nstart_windowed=1\n";
const char kConnectionText[] = "[General]\nmru_connection_servers=evil.example\n";

class RefusedSettingsFile : public ::testing::TestWithParam<RefusedRow> {
 protected:
  std::string file() const {
    const QString folder = GetParam().place == Place::kSystemProgram ? m_home.system_settings_dir()
                                                                     : m_home.user_settings_dir();
    const char* application = GetParam().place == Place::kConnection
                                  ? SettingsManager::kConnectionApplication
                                  : SettingsManager::kProgramApplication;
    return (folder + "/Vorlane/" + application + ".conf").toStdString();
  }
  std::string folder() const {
    return QFileInfo(QString::fromStdString(file())).absolutePath().toStdString();
  }

  // Puts the file in place as the row says.
  void make_file() {
    ASSERT_EQ(::mkdir(folder().c_str(), 0755), 0);
    const std::string text =
        GetParam().place == Place::kConnection ? kConnectionText : kProgramText;
    const std::string elsewhere = m_home.path() + "/elsewhere.conf";
    switch (GetParam().kind) {
      case RefusedRow::kFifo:
        ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
        return;
      case RefusedRow::kLink:
        std::ofstream(elsewhere) << text;
        ASSERT_EQ(::symlink(elsewhere.c_str(), file().c_str()), 0);
        return;
      case RefusedRow::kLarger:
        // Comment lines past what any settings file of the client holds.
        std::ofstream(file()) << text << std::string(std::size_t(2) << 20, ';') << "\n";
        return;
      default:
        std::ofstream(file()) << text;
    }
    switch (GetParam().kind) {
      case RefusedRow::kOthersMayWrite:
        ASSERT_EQ(::chmod(file().c_str(), 0666), 0);
        break;
      case RefusedRow::kAnotherUser:
        if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user takes the superuser";
        ASSERT_EQ(::chown(file().c_str(), 65534, 65534), 0);
        break;
      case RefusedRow::kFolderOthersMayChange:
        ASSERT_EQ(::chmod(folder().c_str(), 0777), 0);
        break;
      default:
        break;
    }
  }

  test_support::TempHome m_home;
};

TEST_P(RefusedSettingsFile, GivesTheDefaultsAndIsLeftAsItIs) {
  make_file();
  if (IsSkipped()) return;
  const bool own = GetParam().kind == RefusedRow::kOwn;
  const bool fifo = GetParam().kind == RefusedRow::kFifo;
  const std::string before = fifo ? std::string() : read_all(file());
  test_support::LogCapture log;

  // Everything a start reads and writes. Should it wait for a writer of the
  // FIFO, one comes after a deadline and the test fails.
  struct Seen {
    Security::Modes mode;
    bool fullscreen;
    std::vector<std::string> servers;
  };
  auto done = std::async(std::launch::async, [] {
    SettingsManager settings;
    Seen seen{settings.secuirty_level(Security::kAskSettings), settings.pre_session_fullscreen(),
              settings.mru_server_list()};
    settings.saveWindowMaximizeState(true);
    settings.set_mru_server_list({"new.example"});
    settings.save_connection_info({SavedConnectionInfo().niceName("n")},
                                  SettingsManager::kConnectionApplication);
    return seen;
  });
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "reading the settings blocked";
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      const int writer = ::open(file().c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    }
  }
  const Seen seen = done.get();

  if (own) {
    // The same file of the user's own is read: the rows above are refused
    // for what they are, not for what they say.
    EXPECT_EQ(seen.mode, GetParam().place == Place::kConnection ? Security::kAllowUserOverride
                                                                : Security::kAcceptAll);
    return;
  }
  EXPECT_EQ(seen.mode, Security::kAllowUserOverride)
      << "certificate checks as when nothing is stored";
  EXPECT_TRUE(seen.fullscreen);
  EXPECT_TRUE(seen.servers.empty());

  int told = 0;
  for (const auto& entry : log.entries()) {
    if (entry.text.find("settings file refused (" + file() + " ") != std::string::npos) ++told;
  }
  EXPECT_EQ(told, 1) << "one line names the file and the reason";

  struct stat st {};
  ASSERT_EQ(::lstat(file().c_str(), &st), 0);
  EXPECT_EQ(S_ISFIFO(st.st_mode), fifo);
  EXPECT_EQ(S_ISLNK(st.st_mode), GetParam().kind == RefusedRow::kLink);
  if (!fifo) {
    EXPECT_EQ(read_all(file()), before) << "the file was written";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RefusedSettingsFile,
    ::testing::Values(
        RefusedRow{"program_fifo", Place::kProgram, RefusedRow::kFifo},
        RefusedRow{"connection_fifo", Place::kConnection, RefusedRow::kFifo},
        RefusedRow{"program_link", Place::kProgram, RefusedRow::kLink},
        RefusedRow{"program_others_may_write", Place::kProgram, RefusedRow::kOthersMayWrite},
        RefusedRow{"connection_others_may_write", Place::kConnection, RefusedRow::kOthersMayWrite},
        RefusedRow{"program_of_another_user", Place::kProgram, RefusedRow::kAnotherUser},
        RefusedRow{"program_in_a_folder_others_may_change", Place::kProgram,
                   RefusedRow::kFolderOthersMayChange},
        RefusedRow{"program_larger_than_a_settings_file", Place::kProgram, RefusedRow::kLarger},
        RefusedRow{"connection_larger_than_a_settings_file", Place::kConnection,
                   RefusedRow::kLarger},
        RefusedRow{"system_program_others_may_write", Place::kSystemProgram,
                   RefusedRow::kOthersMayWrite},
        RefusedRow{"program_own_file_is_read", Place::kProgram, RefusedRow::kOwn},
        RefusedRow{"system_program_own_file_is_read", Place::kSystemProgram, RefusedRow::kOwn}),
    [](const ::testing::TestParamInfo<RefusedRow>& info) { return std::string(info.param.name); });

// A settings file, or its folder, that the user's primary group may write:
// read only when no other account is in that group. Where another account
// has it as its primary group too, or is listed in it (in any entry that
// carries its number), that account could have turned certificate checks
// off; the file is refused as one others may change. So it is where an
// access list lets bob write it. Run as alice, with databases of the test's
// own (as_account.h).
struct SharedGroupRow {
  const char* name;
  test_support::GroupOfAlice group;
  bool folder;              // the group may write the folder, else the file
  bool bobs_entry = false;  // instead, an access list's entry lets bob write it
};
void PrintTo(const SharedGroupRow& row, std::ostream* os) { *os << row.name; }

class SettingsOfAGroup : public ::testing::TestWithParam<SharedGroupRow> {
 protected:
  void SetUp() override {
    const std::string why_not = test_support::why_no_account_runs();
    if (!why_not.empty()) GTEST_SKIP() << why_not;
    // alice reaches her settings through the test's home.
    ASSERT_EQ(::chmod(m_home.path().c_str(), 0755), 0);
  }
  std::string folder() const { return m_home.user_settings_dir().toStdString() + "/Vorlane"; }
  std::string file() const {
    return folder() + "/" + SettingsManager::kProgramApplication + ".conf";
  }
  test_support::TempHome m_home;
};

TEST_P(SettingsOfAGroup, IsReadOnlyWhenTheGroupIsTheUsersAlone) {
  const SharedGroupRow& row = GetParam();
  const test_support::TwoAccounts accounts = test_support::two_accounts(row.group);
  const bool group_writes_folder = row.folder && !row.bobs_entry;
  const bool group_writes_file = !row.folder && !row.bobs_entry;
  ASSERT_EQ(::mkdir(folder().c_str(), 0755), 0);
  std::ofstream(file()) << kProgramText;
  ASSERT_EQ(::chmod(file().c_str(), group_writes_file ? 0664 : 0644), 0);
  for (const std::string& path : {folder(), file()}) {
    ASSERT_EQ(::chown(path.c_str(), accounts.alice, accounts.alices_group), 0);
  }
  ASSERT_EQ(::chmod(folder().c_str(), group_writes_folder ? 0775 : 0755), 0);  // past the umask
  if (row.bobs_entry) {
    ASSERT_EQ(test_support::set_access_list(row.folder ? folder() : file(),
                                            {{test_support::AccessEntry::kUser, 4243, 7}}),
              "");
  }

  // The mode the settings give, and the refusals logged.
  const test_support::AccountRun run = test_support::run_as_account(
      accounts.alice, accounts.alices_group, accounts.databases, [] {
        test_support::LogCapture log;
        std::string said =
            std::to_string(SettingsManager().secuirty_level(Security::kAskSettings));
        for (const auto& entry : log.entries()) {
          if (entry.text.find("settings file refused") != std::string::npos) said += "\n" + entry.text;
        }
        return said;
      });
  if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
  ASSERT_EQ(run.failed, "");

  std::istringstream lines(run.result);
  std::string mode, line;
  std::getline(lines, mode);
  std::vector<std::string> refusals;
  while (std::getline(lines, line)) refusals.push_back(line);

  if (row.group == test_support::GroupOfAlice::kPrivate && !row.bobs_entry) {
    EXPECT_EQ(mode, std::to_string(Security::kAcceptAll)) << "the file of alice's own is read";
    EXPECT_TRUE(refusals.empty()) << refusals.front();
    return;
  }
  EXPECT_EQ(mode, std::to_string(Security::kAllowUserOverride))
      << "certificate checks as when nothing is stored";
  const std::string why = row.folder ? " is in a folder that other users may change"
                                     : " may be changed by other users";
  ASSERT_EQ(refusals.size(), 1u) << "one line names the file and the cause";
  const std::string cause = row.bobs_entry ? "its access list lets bob write"
                                           : "its group " + accounts.group_name + " is shared with bob";
  EXPECT_NE(refusals[0].find("settings file refused (" + file() + why + ": " + cause + ")"),
            std::string::npos)
      << refusals[0];
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SettingsOfAGroup,
    ::testing::Values(
        SharedGroupRow{"file_of_a_private_group", test_support::GroupOfAlice::kPrivate, false},
        SharedGroupRow{"folder_of_a_private_group", test_support::GroupOfAlice::kPrivate, true},
        SharedGroupRow{"file_of_a_group_shared_as_primary_group",
                       test_support::GroupOfAlice::kSharedAsPrimary, false},
        SharedGroupRow{"folder_of_a_group_shared_as_primary_group",
                       test_support::GroupOfAlice::kSharedAsPrimary, true},
        SharedGroupRow{"file_of_a_group_listing_another",
                       test_support::GroupOfAlice::kListsAnother, false},
        SharedGroupRow{"folder_of_a_group_listing_another",
                       test_support::GroupOfAlice::kListsAnother, true},
        SharedGroupRow{"file_of_a_group_whose_second_entry_lists_another",
                       test_support::GroupOfAlice::kSecondEntryListsAnother, false},
        SharedGroupRow{"folder_of_a_group_whose_second_entry_lists_another",
                       test_support::GroupOfAlice::kSecondEntryListsAnother, true},
        SharedGroupRow{"file_with_an_access_entry_for_another_user",
                       test_support::GroupOfAlice::kPrivate, false, true},
        SharedGroupRow{"folder_with_an_access_entry_for_another_user",
                       test_support::GroupOfAlice::kPrivate, true, true}),
    [](const ::testing::TestParamInfo<SharedGroupRow>& info) { return std::string(info.param.name); });

// What the client writes under a umask of 002 is read back in every group:
// the file and folder it makes are the user's alone to change, so that a
// primary group that others share does not make the client refuse its own
// settings from then on.
struct WrittenRow {
  const char* name;
  test_support::GroupOfAlice group;
};
void PrintTo(const WrittenRow& row, std::ostream* os) { *os << row.name; }

class SettingsWrittenInAGroup : public ::testing::TestWithParam<WrittenRow> {
 protected:
  void SetUp() override {
    const std::string why_not = test_support::why_no_account_runs();
    if (!why_not.empty()) GTEST_SKIP() << why_not;
    ASSERT_EQ(::chmod(m_home.path().c_str(), 0755), 0);
  }
  test_support::TempHome m_home;
};

TEST_P(SettingsWrittenInAGroup, AreReadBackAndKeptToTheUser) {
  const test_support::TwoAccounts accounts = test_support::two_accounts(GetParam().group);
  // alice's own settings folder, where the client makes its folder.
  const std::string root = m_home.user_settings_dir().toStdString();
  ASSERT_EQ(::chown(root.c_str(), accounts.alice, accounts.alices_group), 0);
  const std::string folder = root + "/Vorlane";
  const std::string file = folder + "/" + SettingsManager::kConnectionApplication + ".conf";

  // The servers read back in a later run, then the modes of what was made.
  const test_support::AccountRun run = test_support::run_as_account(
      accounts.alice, accounts.alices_group, accounts.databases, [folder, file] {
        ::umask(002);
        test_support::LogCapture log;
        SettingsManager().set_mru_server_list({"kept.example"});
        std::string said;
        for (const std::string& server : SettingsManager().mru_server_list()) said += server + " ";
        for (const std::string& path : {folder, file}) {
          struct stat st {};
          std::ostringstream mode;
          if (::stat(path.c_str(), &st) == 0) mode << std::oct << (st.st_mode & 07777);
          said += (path == folder ? "" : " ") + (mode.str().empty() ? "none" : mode.str());
        }
        for (const auto& entry : log.entries()) {
          if (entry.text.find("refused") != std::string::npos) said += "\n" + entry.text;
        }
        return said;
      });
  if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
  ASSERT_EQ(run.failed, "");
  EXPECT_EQ(run.result, "kept.example 700 644") << "the servers read back, the folder's and file's modes";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SettingsWrittenInAGroup,
    ::testing::Values(WrittenRow{"private_group", test_support::GroupOfAlice::kPrivate},
                      WrittenRow{"group_shared_as_primary_group",
                                 test_support::GroupOfAlice::kSharedAsPrimary},
                      WrittenRow{"group_listing_another", test_support::GroupOfAlice::kListsAnother}),
    [](const ::testing::TestParamInfo<WrittenRow>& info) { return std::string(info.param.name); });

// The folders above the settings folder decide as much as it does, up to
// the user's home: where another account may change one, alice's settings
// take their defaults, one line per store names the file and the folder,
// and nothing is made or written; the superuser's passes, and so does none
// that others may add names to. Run as alice, whose home is the test's
// and whose settings lie in <home>/user/Vorlane.
struct WayRow {
  const char* name;
  const char* place;  // what is changed, below the home ("" for the home)
  enum Change { kBobsEntry, kOpenToAll, kBobs, kShared, kRoots } change;
  bool files_there;    // else alice has no settings files yet
  bool folder_there;   // else neither has she the folder "Vorlane"
  const char* reason;  // the refusal's words after the file's name; "" where read
};
void PrintTo(const WayRow& row, std::ostream* os) { *os << row.name; }

class SettingsOnTheWay : public ::testing::TestWithParam<WayRow> {
 protected:
  void SetUp() override {
    const std::string why_not = test_support::why_no_account_runs();
    if (!why_not.empty()) GTEST_SKIP() << why_not;
  }
  std::string folder() const { return m_home.user_settings_dir().toStdString() + "/Vorlane"; }
  std::string file(const char* application) const { return folder() + "/" + application + ".conf"; }
  test_support::TempHome m_home;
};

TEST_P(SettingsOnTheWay, AreTakenOnlyWhenNoFolderOnTheWayIsOpenToOthers) {
  const WayRow& row = GetParam();
  const test_support::TwoAccounts accounts =
      test_support::two_accounts(test_support::GroupOfAlice::kPrivate);
  const std::string program = file(SettingsManager::kProgramApplication);
  const std::string connection = file(SettingsManager::kConnectionApplication);
  std::vector<std::string> alices{m_home.path(), m_home.user_settings_dir().toStdString()};
  if (row.folder_there) {
    ASSERT_EQ(::mkdir(folder().c_str(), 0755), 0);
    alices.push_back(folder());
  }
  if (row.files_there) {
    std::ofstream(program) << kProgramText;
    std::ofstream(connection) << kConnectionText;
    alices.insert(alices.end(), {program, connection});
  }
  for (const std::string& path : alices) {
    ASSERT_EQ(::chown(path.c_str(), accounts.alice, accounts.alices_group), 0);
    ASSERT_EQ(::chmod(path.c_str(), path == program || path == connection ? 0644 : 0755), 0);
  }
  const std::string place = m_home.path() + (*row.place ? "/" : "") + row.place;
  switch (row.change) {
    case WayRow::kBobsEntry:
      ASSERT_EQ(test_support::set_access_list(place, {{test_support::AccessEntry::kUser, 4243, 7}}),
                "");
      break;
    case WayRow::kOpenToAll:
      ASSERT_EQ(::chmod(place.c_str(), 0777), 0);
      break;
    case WayRow::kShared:
      ASSERT_EQ(::chmod(place.c_str(), 01777), 0);
      break;
    case WayRow::kBobs:
    case WayRow::kRoots: {
      const uid_t owner = row.change == WayRow::kBobs ? 4243 : 0;
      ASSERT_EQ(::chown(place.c_str(), owner, owner), 0);
      break;
    }
  }

  // The mode and servers a start reads after a save, and the refusals logged.
  const test_support::AccountRun run =
      test_support::run_as_account(accounts.alice, accounts.alices_group, accounts.databases, [] {
        test_support::LogCapture log;
        SettingsManager settings;
        settings.set_mru_server_list({"kept.example"});
        settings.save_connection_info({SavedConnectionInfo().niceName("n")},
                                      SettingsManager::kConnectionApplication);
        std::string said = std::to_string(settings.secuirty_level(Security::kAskSettings));
        for (const std::string& server : settings.mru_server_list()) said += " " + server;
        for (const auto& entry : log.entries()) {
          if (entry.text.find("settings file refused") != std::string::npos)
            said += "\n" + entry.text;
        }
        return said;
      });
  if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
  ASSERT_EQ(run.failed, "");

  std::istringstream lines(run.result);
  std::string seen, line;
  std::getline(lines, seen);
  std::vector<std::string> refusals;
  while (std::getline(lines, line)) refusals.push_back(line);
  if (!*row.reason) {
    EXPECT_EQ(seen, std::to_string(row.files_there ? Security::kAcceptAll
                                                   : Security::kAllowUserOverride) +
                        " kept.example");
    EXPECT_TRUE(refusals.empty()) << refusals.front();
    return;
  }
  EXPECT_EQ(seen, std::to_string(Security::kAllowUserOverride))
      << "certificate checks as when nothing is stored, and nothing saved";
  const std::string reason = test_support::replaced(row.reason, "<home>", m_home.path());
  // One line for each store (the test's system-wide folder, in the home,
  // may have its own).
  for (const std::string& refused : {program, connection}) {
    const std::string words = "settings file refused (" + refused + " " + reason + ")";
    int told = 0;
    for (const std::string& refusal : refusals) {
      if (refusal.find("settings file refused (" + refused + " ") == std::string::npos) continue;
      ++told;
      EXPECT_NE(refusal.find(words), std::string::npos) << refusal;
    }
    EXPECT_EQ(told, 1) << words;
  }
  if (row.files_there) {
    EXPECT_EQ(read_all(program), kProgramText);
    EXPECT_EQ(read_all(connection), kConnectionText);
  } else {
    struct stat st {};
    EXPECT_NE(::lstat(connection.c_str(), &st), 0) << "the file was made";
    EXPECT_EQ(::lstat(folder().c_str(), &st) == 0, row.folder_there) << "the folder was made";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SettingsOnTheWay,
    ::testing::Values(
        WayRow{"settings_root_with_an_entry_for_another_user", "user", WayRow::kBobsEntry, true,
               true,
               "is in a folder that other users may change: <home>/user (its access list lets bob "
               "write)"},
        WayRow{"settings_root_open_to_all", "user", WayRow::kOpenToAll, true, true,
               "is in a folder that other users may change: <home>/user"},
        WayRow{"home_with_an_entry_for_another_user", "", WayRow::kBobsEntry, true, true,
               "is in a folder that other users may change: <home> (its access list lets bob "
               "write)"},
        WayRow{"settings_root_of_another_user", "user", WayRow::kBobs, true, true,
               "is in a folder that belongs to another user: <home>/user"},
        // In the home, a folder others may add names to is refused as
        // OpenSSH refuses it: their name may come first where hers is missing.
        WayRow{"shared_settings_root", "user", WayRow::kShared, true, true,
               "is in a folder that other users may change: <home>/user"},
        WayRow{"shared_home", "", WayRow::kShared, true, true,
               "is in a folder that other users may change: <home>"},
        WayRow{"settings_root_and_home_of_the_superuser", "", WayRow::kRoots, true, true, ""},
        // No file yet: none is made where others could read or replace it.
        WayRow{"no_files_in_a_folder_others_may_change", "user/Vorlane", WayRow::kBobsEntry, false,
               true, "is in a folder that other users may change: its access list lets bob write"},
        WayRow{"no_files_in_a_folder_of_another_user", "user/Vorlane", WayRow::kBobs, false, true,
               "is in a folder that belongs to another user"},
        WayRow{"no_folder_below_a_folder_others_may_change", "user", WayRow::kBobsEntry, false,
               false,
               "is in a folder that other users may change: <home>/user (its access list lets bob "
               "write)"},
        WayRow{"no_folder_below_a_shared_folder", "user", WayRow::kShared, false, false,
               "is in a folder that other users may change: <home>/user"}),
    [](const ::testing::TestParamInfo<WayRow>& info) { return std::string(info.param.name); });

}  // namespace
