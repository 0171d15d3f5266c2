// The start of a run: saved connections, the address dialog, the probe, and
// the named connection written at the end.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>

#include "pre_session_machine.h"
#include "settings_manager.h"
#include "state_run.h"

namespace states_test {
namespace {

// Builds a saved record with a fixed user "bob", domain "LAB" and desktop "d1". direct picks the
// host type over the brokered one, so the rows only vary the name and the address.
SavedConnectionInfo saved(const std::string& name, const std::string& url, bool direct = false) {
  SavedConnectionInfo c;
  c.nice_name_ = name;
  c.broker_url_ = url;
  c.user_name_ = "bob";
  c.domain_ = "LAB";
  c.desktop_id_ = "d1";
  c.connection_type_ = direct ? SavedConnectionInfo::kHardHost : SavedConnectionInfo::kBrokered;
  return c;
}

void store(const std::vector<SavedConnectionInfo>& connections) {
  // Each call goes through a fresh SettingsManager under the connection application's key, so what
  // a row stores is exactly what the run under test reads back.
  SettingsManager().save_connection_info(connections, SettingsManager::kConnectionApplication);
}

std::vector<SavedConnectionInfo> stored() {
  // Reads the list back from settings as the run left it, in stored order.
  return SettingsManager().get_saved_connection_info(SettingsManager::kConnectionApplication);
}

std::vector<std::string> names(const std::vector<SavedConnectionInfo>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.nice_name_);
  return out;
}

// The whole brokered run after the probe: connected, authenticated, one
// desktop connected.
void succeeds(StateRun& r) {
  r.hello(auth(AuthResult::Value_Authenticated));
  r.desktop_connected();
}

Answer address(const std::string& url, const std::string& name = "", bool direct = false) {
  // An accepted address-dialog answer that carries the address, an optional connection name (empty
  // means nothing is saved) and the direct-connection flag.
  return accept().with_address(url).with_connection_name(name).with_direct(direct);
}

Answer choose(const std::string& name) { return accept().with_saved_connection(name); }

// The broker operations of a brokered run that connects, authenticates and connects one desktop,
// as driven by succeeds().
const std::vector<std::string> kWholeRun = ops({kConnected, kDesktop});

class OuterStates : public ::testing::TestWithParam<Row> {};
// Each Row gives a name, the scripted setup, the value the run must return (1 after a desktop
// connects, 0 otherwise), the expected broker operations, two lists of expected texts and an
// optional check. play() runs the row and compares them.
TEST_P(OuterStates, Table) { play(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Rows, OuterStates,
    ::testing::Values(
        Row{"address_from_the_dialog",
            [](StateRun& r) {
              // Emptying the preset address forces the address dialog. Because no
              // saved-connections page came first, the dialog is shown with back disabled.
              r.options.initServerUrl("");
              r.ui().script(Kind::kBrokerUrl, address("broker.example"));
              succeeds(r);
            },
            1, kWholeRun, {}, {"Entered GettingUrl state", "Direct Connection checkbox was not selected",
                               "Detected a brokered connection, setting connection type to 'brokered'"},
            [](StateRun& r) {
              EXPECT_FALSE(r.ui().presets().back_enabled);
              EXPECT_EQ(r.broker().last("connect_to_broker").args[0], "broker.example");
              EXPECT_TRUE(stored().empty());  // no name, nothing saved
            }},
        Row{"preset_address_skips_the_dialog", succeeds, 1, kWholeRun, {}, {},
            [](StateRun& r) { EXPECT_EQ(r.shown_count(Kind::kBrokerUrl), 0); }},
        Row{"probe_finds_no_broker",
            [](StateRun& r) {
              // The probe cannot tell what answers at the preset address. The user is told no
              // broker was found and the address dialog reopens, which the row then cancels so
              // that the run ends with 0.
              r.probe_finds = QueryBrokerClient::BROKER_TYPE_UNDETERMINED;
              r.address_dialog_cancelled();
            },
            0, {}, {"Unable to find connection broker. Please enter a new name or IP address."},
            {"No ConnectionBrokerClient client instantiated!!!"},
            [](StateRun& r) {
              // The dialog comes back with the address that failed.
              EXPECT_EQ(r.ui().presets().broker_url, "broker.example");
              EXPECT_FALSE(r.ui().presets().direct);
            }},
        Row{"a_broker_not_found_is_not_handed_to_an_address_dialog_for_hosts_alone",
            [](StateRun& r) {
              // The address dialog here accepts host addresses only, so the broker address that
              // failed is not put back into it and the field comes back empty.
              r.ui().takes_brokers = false;
              r.probe_finds = QueryBrokerClient::BROKER_TYPE_UNDETERMINED;
              r.address_dialog_cancelled();
            },
            0, {}, {"Unable to find connection broker. Please enter a new name or IP address."}, {},
            [](StateRun& r) { EXPECT_EQ(r.ui().presets().broker_url, ""); }},
        Row{"back_from_a_brokered_login_to_the_saved_connections_with_an_address_dialog_for_hosts_alone",
            [](StateRun& r) {
              // The run began on the saved connections, went on to a new
              // connection with the address given at start, and backs out
              // of that broker's login.
              store({saved("Office", "office.example")});
              // Starting on the saved list and backing out of the broker's login returns to that
              // list rather than to the address dialog, because the dialog cannot take a broker
              // address. The list shows twice and the dialog never.
              r.options.initShowSavedConnections(true);
              r.ui().takes_brokers = false;
              r.ui().script(Kind::kConnectionManager, Answer(Interaction::kAlternative));
              r.hello(auth(AuthResult::Value_WindowsPassword, {"LAB"}));
              r.ui().script(Kind::kDomainLogin, back());
              r.broker().answer_logout(Result());
              r.ui().script(Kind::kConnectionManager, reject());
            },
            0, ops({kConnected, {"send_do_logout", "disconnect_from_broker"}}), {}, {},
            [](StateRun& r) {
              EXPECT_EQ(r.shown_count(Kind::kConnectionManager), 2);
              EXPECT_EQ(r.shown_count(Kind::kBrokerUrl), 0);
            }},
        Row{"direct_host_does_not_answer",
            [](StateRun& r) {
              // For a direct connection a connection error gives the host-card message instead of
              // the broker one, and the dialog comes back with the direct box still ticked.
              r.options.initIsDirectConnection(true).initServerUrl("host.example");
              r.probe_finds = QueryBrokerClient::BROKER_TYPE_CONNECTION_ERROR;
              r.address_dialog_cancelled();
            },
            0, {}, {"Unable to establish a connection to the host card. Please enter a new name or IP address."}, {},
            [](StateRun& r) { EXPECT_TRUE(r.ui().presets().direct); }},
        Row{"back_in_the_address_dialog_without_saved_connections_ends_the_run",
            [](StateRun& r) {
              // Back in the address dialog with no saved list to return to ends the run with 0.
              // The log names GettingUrl as the state the run was in.
              r.options.initServerUrl("");
              r.ui().script(Kind::kBrokerUrl, back());
            },
            0, {}, {}, {"State machine is currently in the following state(s): GettingUrl."}},
        Row{"saved_connection_chosen",
            [](StateRun& r) {
              // The list offered keeps the stored order. Choosing "Office" uses that record's
              // address, user and domain, and the run counts as a saved connection.
              store({saved("Lab", "lab.example"), saved("Office", "office.example")});
              r.options.initServerUrl("").initShowSavedConnections(true);
              r.ui().script(Kind::kConnectionManager, choose("Office"));
              succeeds(r);
            },
            1, kWholeRun, {}, {},
            [](StateRun& r) {
              EXPECT_EQ(r.ui().presets().saved_connection_names, (std::vector<std::string>{"Lab", "Office"}));
              EXPECT_EQ(r.broker().last("connect_to_broker").args[0], "office.example");
              EXPECT_EQ(r.controller->machine().get_username(), "bob");
              EXPECT_EQ(r.controller->machine().get_domain(), "LAB");
              EXPECT_TRUE(r.controller->machine().isSavedConnection());
              EXPECT_EQ(r.shown_count(Kind::kBrokerUrl), 0);
            }},
        // A list written by hand holds two connections of one name: the one
        // chosen is used, not the first of the name.
        Row{"saved_connection_of_a_repeated_name_chosen_by_its_rank",
            [](StateRun& r) {
              // Rank 1 counts only entries of the chosen name from 0: the first "Twin" is rank 0,
              // so rank 1 is the one at second.example even though "Lab" lies between them.
              store({saved("Twin", "first.example"), saved("Lab", "lab.example"), saved("Twin", "second.example")});
              r.options.initServerUrl("").initShowSavedConnections(true);
              r.ui().script(Kind::kConnectionManager, accept().with_saved_connection("Twin", 1));
              succeeds(r);
            },
            1, kWholeRun, {}, {},
            [](StateRun& r) { EXPECT_EQ(r.broker().last("connect_to_broker").args[0], "second.example"); }},
        Row{"saved_connection_of_a_repeated_name_gone_is_never_another_of_the_name",
            [](StateRun& r) {
              // Only rank 0 of "Twin" exists, so asking for rank 1 must report not found rather
              // than fall back to rank 0. The list is then offered again and rejected.
              store({saved("Twin", "first.example")});
              r.options.initServerUrl("").initShowSavedConnections(true);
              r.ui().script(Kind::kConnectionManager, accept().with_saved_connection("Twin", 1));
              r.ui().script(Kind::kConnectionManager, reject());
            },
            0, {}, {"The saved connection could not be found. (\u2068Twin\u2069)"},
            {"Saved connection \"Twin\" not found"},
            [](StateRun& r) { EXPECT_EQ(r.shown_count(Kind::kConnectionManager), 2); }},
        Row{"saved_connection_missing_says_so_and_offers_the_list_again",
            [](StateRun& r) {
              store({saved("Office", "office.example")});
              r.options.initServerUrl("").initShowSavedConnections(true);
              r.ui().script(Kind::kConnectionManager, choose("Deleted meanwhile"));
              r.ui().script(Kind::kConnectionManager, reject());
            },
            0, {}, {"The saved connection could not be found. (\u2068Deleted meanwhile\u2069)"},
            {"Saved connection \"Deleted meanwhile\" not found"},
            [](StateRun& r) { EXPECT_EQ(r.shown_count(Kind::kConnectionManager), 2); }},
        Row{"saved_connection_renamed_on_the_page",
            [](StateRun& r) {
              store({saved("Office", "office.example")});
              r.options.initServerUrl("").initShowSavedConnections(true);
              // The page renames the entry before the user picks it.
              r.ui().on_update([] {
                if (stored().size() == 1 && stored()[0].nice_name_ == "Office")
                  store({saved("Head office", "office.example")});
              });
              r.ui().script(Kind::kConnectionManager, choose("Head office").after(2));
              succeeds(r);
            },
            1, kWholeRun, {}, {}},
        Row{"new_connection_from_the_saved_connections",
            [](StateRun& r) {
              store({saved("Office", "office.example")});
              r.options.initServerUrl("").initShowSavedConnections(true);
              // The alternative answer on the saved list means a new connection. The address
              // dialog that follows has back enabled, since it can return to the list.
              r.ui().script(Kind::kConnectionManager, Answer(Interaction::kAlternative));
              r.ui().script(Kind::kBrokerUrl, address("broker.example"));
              succeeds(r);
            },
            1, kWholeRun, {}, {},
            [](StateRun& r) { EXPECT_TRUE(r.ui().presets().back_enabled); }},
        Row{"back_from_the_address_dialog_to_the_saved_connections",
            [](StateRun& r) {
              store({saved("Office", "office.example")});
              r.options.initServerUrl("").initShowSavedConnections(true);
              r.ui().script(Kind::kConnectionManager, Answer(Interaction::kAlternative));
              // Back from the address dialog shows the saved list a second time, and the reject
              // that follows ends the run with 0.
              r.ui().script(Kind::kBrokerUrl, back());
              r.ui().script(Kind::kConnectionManager, reject());
            },
            0, {}, {}, {},
            [](StateRun& r) { EXPECT_EQ(r.shown_count(Kind::kConnectionManager), 2); }},
        Row{"no_saved_connections_go_straight_to_the_dialog",
            [](StateRun& r) {
              // Showing saved connections is asked for, but none are stored, so the list page is
              // skipped and the address dialog opens with back disabled.
              r.options.initServerUrl("").initShowSavedConnections(true);
              r.address_dialog_cancelled();
            },
            0, {}, {}, {},
            [](StateRun& r) {
              EXPECT_EQ(r.shown_count(Kind::kConnectionManager), 0);
              EXPECT_FALSE(r.ui().presets().back_enabled);
            }}),
    row_name);

// The named connection is written once the session is established.
class NamedConnection : public ::testing::Test {
 protected:
  // Presets the user, password and domain so the password step is answered without a dialog. It
  // names the connection in the address dialog, authenticates, connects a desktop and returns what
  // the run returned.
  int run_named(const std::string& name) {
    r.options.initServerUrl("").initUserName(kUser).initPassWord(kPassword).initDomain(kDomain);
    r.ui().script(Kind::kBrokerUrl, address("broker.example", name));
    r.hello(auth(AuthResult::Value_WindowsPassword, {kDomain}));
    r.broker().answer_auth(Result(), auth(AuthResult::Value_Authenticated));
    r.desktop_connected();
    return r.run();
  }
  StateRun r;
};

TEST_F(NamedConnection, IsWrittenOnceWithoutThePassword) {
  ASSERT_EQ(run_named("Office"), 1);
  const std::vector<SavedConnectionInfo> list = stored();
  ASSERT_EQ(names(list), std::vector<std::string>{"Office"});
  EXPECT_EQ(list[0].broker_url_, "broker.example");
  EXPECT_EQ(list[0].user_name_, kUser);
  EXPECT_EQ(list[0].domain_, kDomain);
  EXPECT_EQ(list[0].desktop_id_, "d1");
  EXPECT_EQ(list[0].connection_type_, SavedConnectionInfo::kBrokered);
  r.expect_no_secret_logged();
  std::string settings_text;
  // Reads every file under the run's home directory, hidden ones and subdirectories included, so
  // the check below covers whatever file the settings were written to.
  QDirIterator files(QString::fromStdString(r.home_path()), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    if (file.open(QIODevice::ReadOnly)) settings_text += file.readAll().toStdString();
  }
  EXPECT_NE(settings_text.find("Office"), std::string::npos);
  // The name must appear in those files, but neither the password nor the session id may appear in
  // them.
  for (const char* secret : {kPassword, kSessionId}) EXPECT_EQ(settings_text.find(secret), std::string::npos);
}

TEST_F(NamedConnection, ReplacesTheRecordOfTheSameName) {
  store({saved("Office", "old.example"), saved("Lab", "lab.example")});
  ASSERT_EQ(run_named("Office"), 1);
  const std::vector<SavedConnectionInfo> list = stored();
  // The new record under an existing name replaces the old one and goes to the end, so "Lab" comes
  // first and "Office" now holds the new address.
  EXPECT_EQ(names(list), (std::vector<std::string>{"Lab", "Office"}));
  EXPECT_EQ(list[1].broker_url_, "broker.example");
}

TEST_F(NamedConnection, AtTheLimitTheOldestGivesWay) {
  std::vector<SavedConnectionInfo> full;
  // Twenty stored records fill the list. Saving one more drops the oldest, "c0", so the size stays
  // 20 with "c1" first and "New" last.
  for (int i = 0; i < 20; ++i) full.push_back(saved("c" + std::to_string(i), "host" + std::to_string(i)));
  store(full);
  ASSERT_EQ(run_named("New"), 1);
  const std::vector<SavedConnectionInfo> list = stored();
  ASSERT_EQ(list.size(), 20u);
  EXPECT_EQ(list.front().nice_name_, "c1");
  EXPECT_EQ(list.back().nice_name_, "New");
}

}  // namespace
}  // namespace states_test
