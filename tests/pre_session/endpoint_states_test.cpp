// From the authenticated broker (or a host reached directly) to the session
// details: the desktop list, the presets, the connect and its failures.
#include <gtest/gtest.h>

#include "pre_session_machine.h"
#include "state_run.h"

namespace states_test {
namespace {

const DesktopInfoList kDesktops = {desktop("d1", "Office"), desktop("d2", "Lab"), desktop("d3", "Lab")};

// Says hello with an already authenticated result and then answers the desktop list request with
// success; rows pass {} to get an empty list, and the default list holds "Lab" twice so name
// presets can hit a duplicate.
void authenticated(StateRun& r, DesktopInfoList desktops = kDesktops) {
  r.hello(auth(AuthResult::Value_Authenticated));
  r.broker().answer_desktops(Result(), std::move(desktops));
}

// Answers the pending connect request with success and the details from allocation(); it only
// makes sense after a desktop has been picked or preset, since the broker must already have been
// sent send_connect_to_desktop.
void connected(StateRun& r) { r.broker().answer_connect_to_desktop(Result(), allocation()); }

// Connect, then log out at once without waiting for the answer.
const std::vector<std::string> kConnectThenLogOut = {"send_connect_to_desktop", "send_do_logout", "disconnect_from_broker"};

// The brokered connect leaves the user and pool names empty, unlike the direct host test below,
// where they become "Workstation" and the address; the desktop id left on the machine must be the
// one that was sent.
void expect_connected_to(StateRun& r, const std::string& id) {
  EXPECT_EQ(r.broker().last("send_connect_to_desktop").args, std::vector<std::string>{id});
  EXPECT_TRUE(r.details_valid);
  EXPECT_EQ(r.address, "10.0.0.5");
  EXPECT_EQ(r.port, "4172");
  EXPECT_EQ(r.session_id, kSessionId);
  EXPECT_EQ(r.controller->get_username(), "");
  EXPECT_EQ(r.controller->get_poolname(), "");
  EXPECT_EQ(r.controller->machine().getDesktopId(), id);
}

class DesktopChoice : public ::testing::TestWithParam<Row> {};
// Each row is played by play(), which drives a run with the row's setup and compares the run's
// result, broker operations, shown messages and log lines before calling the row's own check, if
// it has one.
TEST_P(DesktopChoice, Table) { play(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Presets, DesktopChoice,
    ::testing::Values(
        Row{"chosen_from_the_list",
            [](StateRun& r) {
              authenticated(r);
              // The list dialog is answered by picking d2, so the connect must carry d2 and not
              // the first entry.
              r.ui().script(Kind::kVmList, accept().with_desktop_id("d2"));
              connected(r);
            },
            1,
            ops({kConnected, kListed, kConnectThenLogOut}),
            {},
            {"Entered GettingVmList state", "Desktop: name='Office d1'", "Desktop: name='Lab d3'"},
            [](StateRun& r) {
              expect_connected_to(r, "d2");
              // The presets passed to the list dialog keep the broker's order and keep d3 even
              // though its name repeats d2's.
              EXPECT_EQ(r.ui().presets().desktop_ids, (std::vector<std::string>{"d1", "d2", "d3"}));
              EXPECT_TRUE(contains(r.status_texts(), "Querying broker for available desktops"));
              EXPECT_TRUE(contains(r.status_texts(), "Connecting to remote desktop"));
            }},
        Row{"preset_id_found",
            [](StateRun& r) {
              // An id preset that is in the list skips the dialog: the check below expects the
              // list to be shown zero times.
              r.options.initDesktopId("d3");
              authenticated(r);
              connected(r);
            },
            1,
            ops({kConnected, kListed, kConnectThenLogOut}),
            {},
            {},
            [](StateRun& r) {
              EXPECT_EQ(r.shown_count(Kind::kVmList), 0);
              expect_connected_to(r, "d3");
            }},
        // A missing id ends the run even when the preset name would match.
        Row{"preset_id_missing",
            [](StateRun& r) {
              // The name "Office" matches d1, yet the run ends with result 0 and the message names
              // d9, so the id preset is tried on its own, without falling back to the name.
              r.options.initDesktopId("d9").initDesktopName("Office");
              authenticated(r);
            },
            0,
            ops({kConnected, kListed}),
            {"Could not connect to desktop \u2068d9\u2069"},
            {"Could not find desktop: d9"}},
        // Left by going back, the error ends the run all the same, after
        // logging out (and no hello is said again).
        Row{"preset_id_missing_back_from_the_error",
            [](StateRun& r) {
              r.options.initDesktopId("d9");
              authenticated(r);
              // The ops end with send_do_logout alone, with no disconnect_from_broker and no
              // send_hello, and the log adds "Logging out..".
              r.ui().script(Kind::kError, back());
              r.broker().answer_logout(Result());
            },
            0,
            ops({kConnected, kListed, {"send_do_logout"}}),
            {"Could not connect to desktop \u2068d9\u2069"},
            {"Could not find desktop: d9", "Logging out.."}},
        Row{"preset_name_found",
            [](StateRun& r) {
              r.options.initDesktopName("Office");
              authenticated(r);
              connected(r);
            },
            1,
            ops({kConnected, kListed, kConnectThenLogOut}),
            {},
            {},
            [](StateRun& r) { expect_connected_to(r, "d1"); }},
        Row{"preset_name_duplicates_take_the_first",
            [](StateRun& r) {
              // "Lab" matches both d2 and d3; the connect goes to d2, the earlier of the two in
              // the broker's list.
              r.options.initDesktopName("Lab");
              authenticated(r);
              connected(r);
            },
            1,
            ops({kConnected, kListed, kConnectThenLogOut}),
            {},
            {},
            [](StateRun& r) { expect_connected_to(r, "d2"); }},
        Row{"preset_name_is_case_sensitive",
            [](StateRun& r) {
              // Lower-case "lab" finds neither "Lab" entry, so the name comparison is exact.
              r.options.initDesktopName("lab");
              authenticated(r);
            },
            0,
            ops({kConnected, kListed}),
            {"Could not connect to desktop \u2068lab\u2069"},
            {"Could not find desktop: lab"}},
        // A name from outside cannot turn the message's own words.
        Row{"preset_name_with_an_override",
            [](StateRun& r) {
              // U+202E is a right-to-left override; the shown message drops it and keeps the name
              // inside the U+2068/U+2069 isolate pair, while the log line keeps the raw name.
              r.options.initDesktopName("\u202eLab");
              authenticated(r);
            },
            0,
            ops({kConnected, kListed}),
            {"Could not connect to desktop \u2068Lab\u2069"},
            {"Could not find desktop: \u202eLab"}},
        Row{"empty_list_with_preset",
            [](StateRun& r) {
              r.options.initDesktopId("d1");
              // With an empty list the preset cannot match; the shown message names the preset but
              // no log line is expected.
              authenticated(r, {});
            },
            0,
            ops({kConnected, kListed}),
            {"Could not connect to desktop \u2068d1\u2069"},
            {}},
        Row{"list_request_fails",
            [](StateRun& r) {
              r.hello(auth(AuthResult::Value_Authenticated));
              // A failed list request is reported to the user as a lost broker connection, while
              // the log keeps the context and the reason under a [CATASTROPHIC] prefix.
              r.broker().answer_desktops(failure("parsing get-resource-list-resp", "could not find result tag"));
            },
            0,
            ops({kConnected, kListed}),
            {"Connection to the broker lost."},
            {"[CATASTROPHIC] parsing get-resource-list-resp: could not find result tag"}},
        Row{"list_cancelled",
            [](StateRun& r) {
              authenticated(r);
              // Rejecting the list ends the run with result 0, showing nothing and logging nothing
              // the row checks for.
              r.ui().script(Kind::kVmList, reject());
            },
            0,
            ops({kConnected, kListed}),
            {},
            {}}),
    row_name);

class DesktopConnect : public ::testing::TestWithParam<Row> {};
TEST_P(DesktopConnect, Table) { play(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Allocation, DesktopConnect,
    ::testing::Values(
        // Without a preset the user is told and gets the list again.
        Row{"failure_without_preset",
            [](StateRun& r) {
              authenticated(r);
              r.ui().script(Kind::kVmList, accept().with_desktop_id("d1"));
              // The failure carries an empty DesktopConnectionResult; only the reason is isolated
              // in the shown message, while the context stays outside the isolate pair.
              r.broker().answer_connect_to_desktop(failure("allocating resource", "no capacity"),
                                                   DesktopConnectionResult());
              // The list is shown a second time (the check expects two), and the second pick, d2,
              // connects; the ops therefore hold one lone send_connect_to_desktop before the usual
              // connect-and-logout group.
              r.ui().script(Kind::kVmList, accept().with_desktop_id("d2"));
              connected(r);
            },
            1,
            ops({kConnected, kListed, {"send_connect_to_desktop"}, kConnectThenLogOut}),
            {"allocating resource: \u2068no capacity\u2069"},
            {"[ERROR] allocating resource: no capacity"},
            [](StateRun& r) {
              EXPECT_EQ(r.shown_count(Kind::kVmList), 2);
              expect_connected_to(r, "d2");
            }},
        // With a preset: a catastrophic message, the preset spent, and the
        // run starts over from the address.
        Row{"failure_with_preset",
            [](StateRun& r) {
              // Both an id and a name are preset; after the failure the checks expect both to be
              // cleared, so a later pass does not try the same desktop again.
              r.options.initDesktopId("d1").initDesktopName("Office");
              authenticated(r);
              r.broker().answer_connect_to_desktop(failure("allocating resource", "no capacity"),
                                                   DesktopConnectionResult());
              r.broker().answer_logout(Result());
              // Cancelling the address dialog that follows the disconnect is what ends the run
              // with 0.
              r.address_dialog_cancelled();
            },
            0,
            ops({kConnected, kListed, {"send_connect_to_desktop", "send_do_logout", "disconnect_from_broker"}}),
            {"allocating resource: \u2068no capacity\u2069"},
            {"Catastrophic allocating resource: no capacity", "Entered DisconnectingFromBroker state"},
            [](StateRun& r) {
              EXPECT_EQ(r.controller->machine().getDesktopId(), "");
              EXPECT_EQ(r.controller->machine().get_desktop_name(), "");
              EXPECT_EQ(r.ui().error_kinds().back(), ErrorInteraction::kCatastrophic);
            }},
        // Details the session layer cannot use fail the connect step.
        Row{"unusable_port",
            [](StateRun& r) {
              authenticated(r);
              r.ui().script(Kind::kVmList, accept().with_desktop_id("d1"));
              // Port "99999" lies outside 1 to 65535, so the connect succeeds at the broker but
              // its details are refused, details_valid stays false, and the list comes back, where
              // the row rejects it.
              r.broker().answer_connect_to_desktop(Result(), allocation("99999"));
              r.ui().script(Kind::kVmList, reject());
            },
            0,
            ops({kConnected, kListed, {"send_connect_to_desktop"}}),
            {"Connecting to desktop: \u2068the broker's session port is not a number from 1 to 65535\u2069"},
            {},
            [](StateRun& r) { EXPECT_FALSE(r.details_valid); }},
        Row{"unusable_address",
            [](StateRun& r) {
              authenticated(r);
              r.ui().script(Kind::kVmList, accept().with_desktop_id("d1"));
              // The address carries shell text after a semicolon, which is neither a host name nor
              // an IP address, so it is refused the same way as the bad port.
              r.broker().answer_connect_to_desktop(
                  Result(), DesktopConnectionResult("10.0.0.5; touch /tmp/x", "4172", kSessionId));
              r.ui().script(Kind::kVmList, reject());
            },
            0,
            ops({kConnected, kListed, {"send_connect_to_desktop"}}),
            {"Connecting to desktop: \u2068the broker's session address is not a host name or IP address\u2069"},
            {},
            [](StateRun& r) { EXPECT_FALSE(r.details_valid); }},
        // The answer to the logout after the connect is of no interest.
        Row{"logout_error_is_ignored",
            [](StateRun& r) {
              authenticated(r);
              r.ui().script(Kind::kVmList, accept().with_desktop_id("d1"));
              connected(r);
              // A failed logout reply after a good connect still leaves the run result at 1 with
              // the d1 details in place.
              r.broker().answer_logout(failure("bye", "no reply"));
            },
            1,
            ops({kConnected, kListed, kConnectThenLogOut}),
            {},
            {},
            [](StateRun& r) { expect_connected_to(r, "d1"); }},
        Row{"back_while_connecting_shows_the_list",
            [](StateRun& r) {
              authenticated(r);
              r.ui().script(Kind::kVmList, accept().with_desktop_id("d1"));
              // Going back while the "Connecting to remote desktop" status is up shows the list a
              // second time instead of waiting for the connect answer, which the row never sends.
              r.ui().script(Kind::kStatus, back().while_status("Connecting to remote desktop"));
              r.ui().script(Kind::kVmList, reject());
            },
            0,
            ops({kConnected, kListed, {"send_connect_to_desktop"}}),
            {},
            {},
            [](StateRun& r) { EXPECT_EQ(r.shown_count(Kind::kVmList), 2); }},
        // Back from the desktop list: log out, keep the connection, forget
        // the password and say hello again.
        Row{"back_from_the_list",
            [](StateRun& r) {
              // The options supply user, password and domain, so the first WindowsPassword answer
              // is met by send_password_authentication without a dialog.
              r.options.initUserName(kUser).initPassWord(kPassword).initDomain(kDomain);
              r.hello(auth(AuthResult::Value_WindowsPassword, {"CORP"}));
              r.broker().answer_auth("send_password_authentication", Result(),
                                     auth(AuthResult::Value_Authenticated));
              r.broker().answer_desktops(Result(), kDesktops);
              r.ui().script(Kind::kVmList, back());
              r.broker().answer_logout(Result());
              // After the second hello the domain login dialog is shown once, because the password
              // from the options is no longer there to answer it; the ops show no
              // disconnect_from_broker, so the broker connection stays open.
              r.broker().answer_hello(Result(), ConnectionBrokerClient::HelloResult("en_US"),
                                      auth(AuthResult::Value_WindowsPassword, {"CORP"}));
              r.ui().script(Kind::kDomainLogin, reject());
            },
            0,
            ops({kConnected, {"send_password_authentication"}, kListed, {"send_do_logout", "send_hello"}}),
            {},
            {"Logging out.."},
            [](StateRun& r) { EXPECT_EQ(r.shown_count(Kind::kDomainLogin), 1); }}),
    row_name);

// Back while the desktop list is on its way, then the list arrives: it must
// not reach the state that was left.
TEST(DesktopListLiveness, ListAfterBackIsDropped) {
  StateRun r;
  r.hello(auth(AuthResult::Value_Authenticated));
  r.ui().script(Kind::kStatus, back().while_status("Querying broker for available desktops"));
  bool answered = false;
  // on_update runs on every view update; the flag makes the late answers go out once, at the first
  // update whose status texts include "Logging out".
  r.ui().on_update([&r, &answered] {
    if (!answered && contains(r.status_texts(), "Logging out")) {
      answered = true;
      // The list answer comes after the back, ahead of the logout answer, and the new hello asks
      // for SecurID, so the run continues to the RSA passcode dialog, which is rejected below.
      r.broker().answer_desktops(Result(), kDesktops);
      r.broker().answer_logout(Result());
      r.broker().answer_hello(Result(), ConnectionBrokerClient::HelloResult("en_US"),
                              auth(AuthResult::Value_SecurID));
    }
  });
  r.ui().script(Kind::kRsaPasscode, reject());
  EXPECT_EQ(r.run(), 0);
  EXPECT_TRUE(answered);
  // No "Desktop: name=" line may be logged, which shows the late list never reached the list
  // state.
  EXPECT_FALSE(r.logged("Desktop: name="));
}

TEST(DirectHost, NumericAddressGivesTheWorkstationDetails) {
  StateRun r;
  // A direct connection to a numeric host needs no broker: the operations list stays empty and the
  // details come straight from the URL.
  r.options.initIsDirectConnection(true).initServerUrl("https://127.0.0.1:8443");
  EXPECT_EQ(r.run(), 2);
  EXPECT_TRUE(r.details_valid);
  EXPECT_EQ(r.address, "127.0.0.1");
  // The session port is 4172, not the 8443 in the URL, and the pool name is the bare host.
  EXPECT_EQ(r.port, "4172");
  EXPECT_EQ(r.session_id, "pri0");
  EXPECT_EQ(r.controller->get_username(), "Workstation");
  EXPECT_EQ(r.controller->get_poolname(), "127.0.0.1");
  EXPECT_TRUE(contains(r.status_texts(), "Connecting to workstation"));
  EXPECT_TRUE(r.operations().empty());
}

// An address that names no host goes back to the address dialog before any
// lookup; so does one whose port is above 65535, which is no address at all.
struct NoHostRow {
  const char* name;
  const char* address;
};
void PrintTo(const NoHostRow& row, std::ostream* os) { *os << row.name; }

class DirectHostBadAddress : public ::testing::TestWithParam<NoHostRow> {};

TEST_P(DirectHostBadAddress, GoesBackToTheAddress) {
  StateRun r;
  r.options.initIsDirectConnection(true).initServerUrl(GetParam().address);
  // After the error the address dialog is shown exactly once and cancelled, which ends the run
  // with 0 and no session details.
  r.address_dialog_cancelled();
  EXPECT_EQ(r.run(), 0);
  EXPECT_FALSE(r.details_valid);
  EXPECT_EQ(r.shown(), (std::vector<std::string>{"Connecting to workstation: \u2068the address names no host\u2069"}));
  EXPECT_EQ(r.shown_count(Kind::kBrokerUrl), 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, DirectHostBadAddress,
                         ::testing::Values(NoHostRow{"scheme_and_port_only", "https://:8443"},
                                           NoHostRow{"port_above_65535", "127.0.0.1:70000"},
                                           NoHostRow{"ipv6_port_above_65535", "https://[::1]:100789/x"}),
                         [](const ::testing::TestParamInfo<NoHostRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace states_test
