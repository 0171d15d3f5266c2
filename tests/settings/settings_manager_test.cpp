/*
 * Tests SettingsManager against real QSettings stores under a temporary home. The areas covered
 * are the defaults, the integer switches, the window state, the table for resolving the security
 * mode, the recent-server and login lists, the moving of recent-use keys at construction, and
 * stores that cannot be read. Each test first seeds the stores directly through store(), then
 * builds a SettingsManager and reads through it. Where needed it also checks the raw store or the
 * lines the fixture's LogCapture collected.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>

#include "log_capture.h"
#include "settings_manager.h"
#include "temp_home.h"

namespace {

// Opens the native-format store of `application` under the "Vorlane" organisation, in user scope
// unless the system-wide scope is asked for. It returns by value, which works because C++17 elides
// the copy, since QSettings cannot be copied.
QSettings store(const char* application, QSettings::Scope scope = QSettings::UserScope) {
  return QSettings(QSettings::NativeFormat, scope, "Vorlane", application);
}

// Members are built before each test body and destroyed after it, so every test gets a fresh home
// and sees only the log lines written during it.
class SettingsTest : public ::testing::Test {
 protected:
  test_support::TempHome home;
  test_support::LogCapture log;
};

TEST_F(SettingsTest, EmptyStoresGiveTheDefaults) {
  SettingsManager settings;
  EXPECT_FALSE(settings.zandrel_brivane_enabled());
  EXPECT_TRUE(settings.hardhost_connection_enabled());
  EXPECT_TRUE(settings.kovra_connection_manager_enabled());
  EXPECT_TRUE(settings.pre_session_fullscreen());
  EXPECT_TRUE(settings.mru_server_list().empty());
  domain_login_details details = settings.mru_domain_login_details();
  EXPECT_EQ(details.user_name, "");
  EXPECT_EQ(details.domain, "");
}

TEST_F(SettingsTest, SwitchesReadTheirIntegers) {
  {
    // The scoped QSettings is destroyed at the closing brace, which writes its values out before
    // the manager below reads the store.
    QSettings program = store(SettingsManager::kProgramApplication);
    program.setValue("enable_zandrel_brivane", 3);
    program.setValue("enable_hardhost_direct_connect", 0);
    program.setValue("enable_kovra_connection_manager", "not a number");  // reads as 0
  }
  SettingsManager settings;
  // A stored 3 reads as enabled, so any nonzero integer turns a switch on.
  EXPECT_TRUE(settings.zandrel_brivane_enabled());
  EXPECT_FALSE(settings.hardhost_connection_enabled());
  EXPECT_FALSE(settings.kovra_connection_manager_enabled());
}

TEST_F(SettingsTest, WindowStateRoundTrips) {
  SettingsManager settings;
  settings.saveWindowMaximizeState(false);
  EXPECT_FALSE(settings.pre_session_fullscreen());
  // The stored key is the inverse of the argument: saving "not maximized" writes start_windowed=1.
  EXPECT_EQ(store(SettingsManager::kProgramApplication).value("start_windowed").toInt(), 1);
  settings.saveWindowMaximizeState(true);
  EXPECT_TRUE(settings.pre_session_fullscreen());
}

// One row of the security-mode table: the system-wide and user values to store, the mode requested
// and the mode the manager must return.
struct ModeCase {
  const char* name;
  QVariant system_value;  // invalid QVariant: absent
  QVariant user_value;
  Security::Modes requested;
  Security::Modes expected;
};

class SecurityLevelTest : public SettingsTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(SecurityLevelTest, ResolvesTheMode) {
  const ModeCase& c = GetParam();
  // Only valid values are written, so a row with kAbsent leaves that scope's key unset rather than
  // storing an empty value.
  if (c.system_value.isValid())
    store(SettingsManager::kProgramApplication, QSettings::SystemScope).setValue("security_mode", c.system_value);
  if (c.user_value.isValid())
    store(SettingsManager::kProgramApplication).setValue("security_mode", c.user_value);
  SettingsManager settings;
  EXPECT_EQ(settings.secuirty_level(c.requested), c.expected);
}

// A default-constructed QVariant is invalid, which is what makes isValid() false for absent cells.
const QVariant kAbsent;
// The last argument names each generated test after its row's name, so names must be unique and
// usable as test identifiers.
INSTANTIATE_TEST_SUITE_P(
    Table, SecurityLevelTest,
    ::testing::Values(
        // Nothing valid stored: the user decides on unverifiable certificates.
        ModeCase{"NothingStoredAskSettings", kAbsent, kAbsent, Security::kAskSettings, Security::kAllowUserOverride},
        ModeCase{"UserOutOfRange", kAbsent, 5, Security::kAskSettings, Security::kAllowUserOverride},
        ModeCase{"UserNotANumber", kAbsent, "abc", Security::kAskSettings, Security::kAllowUserOverride},
        ModeCase{"UserNegative", kAbsent, -1, Security::kAskSettings, Security::kAllowUserOverride},
        // A stored 0 stays 0.
        ModeCase{"UserZero", kAbsent, 0, Security::kAskSettings, Security::kAcceptAll},
        ModeCase{"UserOne", kAbsent, 1, Security::kAskSettings, Security::kAllowUserOverride},
        ModeCase{"UserTwo", kAbsent, 2, Security::kAskSettings, Security::kVerifiedOnly},
        // The user value is read only for requests of -1.
        ModeCase{"UserOneRequestZero", kAbsent, 1, Security::kAcceptAll, Security::kAcceptAll},
        ModeCase{"RequestProbeUnchanged", kAbsent, 2, Security::kNoVerification, Security::kNoVerification},
        ModeCase{"RequestTwo", kAbsent, kAbsent, Security::kVerifiedOnly, Security::kVerifiedOnly},
        // A valid system value overrides every request.
        ModeCase{"SystemTwoOverAsk", 2, 0, Security::kAskSettings, Security::kVerifiedOnly},
        ModeCase{"SystemTwoOverZero", 2, kAbsent, Security::kAcceptAll, Security::kVerifiedOnly},
        ModeCase{"SystemTwoOverProbe", 2, kAbsent, Security::kNoVerification, Security::kVerifiedOnly},
        ModeCase{"SystemZeroStaysZero", 0, 2, Security::kAskSettings, Security::kAcceptAll},
        // An invalid system value is ignored.
        ModeCase{"SystemOutOfRange", 7, 2, Security::kAskSettings, Security::kVerifiedOnly},
        ModeCase{"SystemNotANumber", "x", kAbsent, Security::kAskSettings, Security::kAllowUserOverride}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// From seven servers, a.example to e.example are kept, both in what is read back and in the stored
// list. The first log line still reports the seven given.
TEST_F(SettingsTest, RecentServersKeepTheFirstFive) {
  SettingsManager settings;
  std::vector<std::string> seven = {"a.example", "b.example", "c.example", "d.example",
                                    "e.example", "f.example", "g.example"};
  settings.set_mru_server_list(seven);
  EXPECT_EQ(settings.mru_server_list(), std::vector<std::string>(seven.begin(), seven.begin() + 5));
  EXPECT_EQ(store(SettingsManager::kConnectionApplication).value("mru_connection_servers").toStringList().size(), 5);
  EXPECT_EQ(log.texts(0, 3).front(), "set_mru_server_list: in_servers has 7 elements");
}

// Six entries written by someone else are cut to "1" through "5" on read, while the log reports
// the six found.
TEST_F(SettingsTest, RecentServersStoredByOthersAreCutOnRead) {
  store(SettingsManager::kConnectionApplication)
      .setValue("mru_connection_servers", QStringList{"1", "2", "3", "4", "5", "6"});
  SettingsManager settings;
  EXPECT_EQ(settings.mru_server_list(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(log.texts(0, 3).front(), "mru_server_list: out_servers has 6 elements.");
}

// However long a list others stored, reading it logs two bounded lines: its
// length, then the entries kept.
TEST_F(SettingsTest, LongRecentServerListIsLoggedInOneBoundedLine) {
  QStringList many;
  // Each entry is zero-padded to five digits ("server-00000.example" upward), so the five kept are
  // 00000 to 00004.
  for (int i = 0; i < 20000; ++i) many << QString("server-%1.example").arg(i, 5, 10, QChar('0'));
  store(SettingsManager::kConnectionApplication).setValue("mru_connection_servers", many);
  SettingsManager settings;
  EXPECT_EQ(settings.mru_server_list().size(), 5u);
  const std::vector<std::string> lines = log.texts(0, 3);
  // Exactly two lines are logged even for 20000 entries: the count, then only the five kept.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "mru_server_list: out_servers has 20000 elements.");
  EXPECT_EQ(
      lines[1],
      "mru_server_list :    server-00000.example, server-00001.example, server-00002.example, "
      "server-00003.example, server-00004.example");

  // One very long entry is cut.
  log.clear();
  // A single entry of 100000 characters must still produce a second log line of at most 600
  // characters.
  settings.set_mru_server_list({std::string(100000, 'x')});
  const std::vector<std::string> written = log.texts(0, 3);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_LE(written[1].size(), 600u);
}

// A row for reading login details: the stored list and the user and domain expected from it.
struct LoginCase {
  const char* name;
  QStringList stored;
  std::string user;
  std::string domain;
};

class LoginDetailsTest : public SettingsTest, public ::testing::WithParamInterface<LoginCase> {};

// Item 0 is the user and item 1 the domain. A list of fewer than two items gives both empty, and
// items after the second are ignored.
TEST_P(LoginDetailsTest, ReadsTheFirstTwoItems) {
  store(SettingsManager::kConnectionApplication).setValue("mru_domain_login_details", GetParam().stored);
  domain_login_details details = SettingsManager().mru_domain_login_details();
  EXPECT_EQ(details.user_name, GetParam().user);
  EXPECT_EQ(details.domain, GetParam().domain);
}

INSTANTIATE_TEST_SUITE_P(Table, LoginDetailsTest,
                         ::testing::Values(LoginCase{"None", {}, "", ""},
                                           LoginCase{"OneItem", {"alice"}, "", ""},
                                           LoginCase{"TwoItems", {"alice", "CORP"}, "alice", "CORP"},
                                           LoginCase{"ThreeItems", {"bob", "LAB", "extra"}, "bob", "LAB"}),
                         [](const ::testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, LoginDetailsRoundTripWithUtf8) {
  SettingsManager settings;
  // The escaped bytes are multi-byte UTF-8 sequences, and the round trip must give them back byte
  // for byte.
  settings.set_mru_domain_login_details({"J\xC3\xBCrgen", "B\xC3\x9CRO"});
  domain_login_details details = settings.mru_domain_login_details();
  EXPECT_EQ(details.user_name, "J\xC3\xBCrgen");
  EXPECT_EQ(details.domain, "B\xC3\x9CRO");
}

// The recent-use keys in the program store move into the connection store, overwriting its own
// "replaced" list, and are removed from the program store. A second manager finds nothing to move
// and reads the value that was moved.
TEST_F(SettingsTest, ConstructionMovesRecentUseKeys) {
  {
    QSettings program = store(SettingsManager::kProgramApplication);
    program.setValue("mru_connection_servers", QStringList{"old.example"});
    program.setValue("mru_domain_login_details", QStringList{"carol", "HQ"});
    store(SettingsManager::kConnectionApplication).setValue("mru_connection_servers", QStringList{"replaced"});
  }
  SettingsManager settings;
  EXPECT_EQ(settings.mru_server_list(), std::vector<std::string>{"old.example"});
  EXPECT_EQ(settings.mru_domain_login_details().user_name, "carol");
  QSettings program = store(SettingsManager::kProgramApplication);
  EXPECT_FALSE(program.contains("mru_connection_servers"));
  EXPECT_FALSE(program.contains("mru_domain_login_details"));
  SettingsManager again;  // nothing left to move
  EXPECT_EQ(again.mru_server_list(), std::vector<std::string>{"old.example"});
}

// A recent-use key that only the system-wide program file holds is copied,
// but no file of the user's is made for nothing to be removed from it.
TEST_F(SettingsTest, ConstructionMakesNoProgramFileToRemoveASystemWideKey) {
  // Only the system-wide program store holds the key here.
  store(SettingsManager::kProgramApplication, QSettings::SystemScope)
      .setValue("mru_connection_servers", QStringList{"system.example"});
  // The path the user-scope program file would have, used to check that construction does not
  // create it.
  const QString file = store(SettingsManager::kProgramApplication).fileName();
  SettingsManager settings;
  EXPECT_EQ(settings.mru_server_list(), std::vector<std::string>{"system.example"});
  EXPECT_FALSE(QFile::exists(file));
}

TEST_F(SettingsTest, UnreadableStoreGivesDefaultsAndKeepsItsContent) {
  // The store's file is a folder here: it cannot be read, so the reads give
  // the defaults and the writes must leave it alone.
  QString file = store(SettingsManager::kConnectionApplication).fileName();
  // Making a folder at the file's path stands for an unreadable store.
  ASSERT_TRUE(QDir().mkpath(file));
  // A file inside the folder shows afterwards whether the writes below disturbed its content.
  ASSERT_TRUE(QFile(file + "/keep").open(QIODevice::WriteOnly));
  SettingsManager settings;
  EXPECT_TRUE(settings.mru_server_list().empty());
  settings.set_mru_server_list({"x.example"});
  // Saving connection info goes to the same unreadable store and must not write there either.
  settings.save_connection_info({SavedConnectionInfo().niceName("n")}, SettingsManager::kConnectionApplication);
  EXPECT_TRUE(QFile::exists(file + "/keep"));
  EXPECT_TRUE(log.contains("cannot be read; nothing written."));
}

}  // namespace
