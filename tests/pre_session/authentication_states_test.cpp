// The authentication hub: how the first step the broker names (in the hello
// or when asked) leads on, the disclaimer and the certificate confirmation.
#include <gtest/gtest.h>

#include "state_run.h"

namespace states_test {
namespace {

// A step this client does not handle: the user is told, the run ends.
Row unsupported(const char* name, AuthResult::Value value) {
  // Builds the row for an authentication step the hub does not handle. The hello carries `value`,
  // no broker call follows kConnected, no desktop is reached (0 in the third place, as in every
  // row that never calls desktop_connected), and the expected text names the step by its number
  // through static_cast. For example, Value_SecurIDWait gives "Unsupported authentication result:
  // 8", as query_names_an_unsupported_step below also expects, and the cast 10 gives "…: 10".
  return Row{name,
             [value](StateRun& r) { r.hello(auth(value)); },
             0,
             kConnected,
             {"Unsupported authentication method."},
             {"Unsupported authentication result: " + std::to_string(static_cast<int>(value))}};
}

// Each suite below is one table: the test only hands its row to play, so every expectation sits in
// the row itself.
class HelloDispatch : public ::testing::TestWithParam<Row> {};
TEST_P(HelloDispatch, Table) { play(GetParam()); }

// row_name turns each row's first field into the case's name, so a failing case is reported under
// a name such as "securid_asks_for_the_passcode".
INSTANTIATE_TEST_SUITE_P(
    Values, HelloDispatch,
    ::testing::Values(
        Row{"authenticated_goes_to_the_desktops",
            [](StateRun& r) {
              // An Authenticated hello needs no broker call of its own: ops has nothing between
              // kConnected and kDesktop.
              r.hello(auth(AuthResult::Value_Authenticated));
              // Only the rows that end in desktop_connected carry 1 in their third place.
              r.desktop_connected();
            },
            1,
            ops({kConnected, kDesktop}),
            {},
            {"Entered GettingAuthMethod", "AUTHENTICATED!!"}},
        Row{"windows_password_shows_the_broker_domains",
            [](StateRun& r) {
              // The domain set in the options before the hello is the one the checks below find as
              // selected_domain, while the list itself comes from the hello.
              r.options.initDomain("LAB");
              // The hello names the step and the broker's domains, kept in its order {"CORP",
              // "LAB"}.
              r.hello(auth(AuthResult::Value_WindowsPassword, {"CORP", "LAB"}));
              r.ui().script(Kind::kDomainLogin, login());
              // Broker answers are queued by call name before the call is made, so every answer a
              // path needs must be in place before play drives it.
              r.broker().answer_auth("send_password_authentication", Result(),
                                     auth(AuthResult::Value_Authenticated));
              r.desktop_connected();
            },
            1,
            ops({kConnected, {"send_password_authentication"}, kDesktop}),
            {},
            {"Windows password - as expected.", "Sending login..."},
            [](StateRun& r) {
              EXPECT_EQ(r.ui().presets().domains, (std::vector<std::string>{"CORP", "LAB"}));
              EXPECT_EQ(r.ui().presets().domain_index, 0);
              EXPECT_EQ(r.ui().presets().selected_domain, "LAB");
              // The password call's arguments go in the order user, password, domain.
              EXPECT_EQ(r.broker().last("send_password_authentication").args,
                        (std::vector<std::string>{kUser, kPassword, kDomain}));
            }},
        Row{"securid_asks_for_the_passcode",
            [](StateRun& r) {
              r.hello(auth(AuthResult::Value_SecurID));
              // The SecurID step shows the passcode dialog, and the user and passcode given there
              // go to send_securid_authentication.
              r.ui().script(Kind::kRsaPasscode, accept().with_user(kUser).with_passcode(kPasscode));
              r.broker().answer_auth("send_securid_authentication", Result(),
                                     auth(AuthResult::Value_Authenticated));
              r.desktop_connected();
            },
            1,
            ops({kConnected, {"send_securid_authentication"}, kDesktop}),
            {},
            {"SecureID"}},
        Row{"disclaimer_accepted",
            [](StateRun& r) {
              // The disclaimer text from the hello is what the user is shown, hence its place in
              // the row's first text list.
              r.hello(disclaimer("Authorised use only."));
              r.ui().script(Kind::kDisclaimer, accept());
              r.broker().answer_auth("send_accept_disclaimer", Result(), auth(AuthResult::Value_Authenticated));
              r.desktop_connected();
            },
            1,
            ops({kConnected, {"send_accept_disclaimer"}, kDesktop}),
            {"Authorised use only."},
            {"Disclaimer - as expected.", "Auth handler got an answer: 1"},
            [](StateRun& r) {
              // Accepting sends the single argument "true".
              EXPECT_EQ(r.broker().last("send_accept_disclaimer").args, std::vector<std::string>{"true"});
            }},
        Row{"certificate_confirmation",
            [](StateRun& r) {
              // Certificate confirmation needs no dialog: the hub goes straight to
              // send_certificate_confirmation.
              r.hello(auth(AuthResult::Value_ConfirmCert));
              r.broker().answer_auth("send_certificate_confirmation", Result(),
                                     auth(AuthResult::Value_Authenticated));
              r.desktop_connected();
            },
            1,
            ops({kConnected, {"send_certificate_confirmation"}, kDesktop}),
            {},
            {"ConfirmCert", "continue monitoring smartcard for in-session removal"}},
        Row{"unspecified_asks_the_broker",
            [](StateRun& r) {
              // An Unspecified step makes the client ask get_authentication_configuration, and
              // that answer decides the path.
              r.hello(auth(AuthResult::Value_Unspecified));
              r.broker().answer_auth("get_authentication_configuration", Result(),
                                     auth(AuthResult::Value_Authenticated));
              r.desktop_connected();
            },
            1,
            ops({kConnected, {"get_authentication_configuration"}, kDesktop}),
            {},
            {"AUTHENTICATED!!"},
            [](StateRun& r) {
              // While the query runs, the status "Checking Authentication" is shown;
              // query_cancelled_by_the_user relies on that text.
              EXPECT_TRUE(contains(r.status_texts(), "Checking Authentication"));
            }},
        Row{"password_expired_logs_out_and_goes_back_to_the_address",
            [](StateRun& r) {
              // An expired password is not handled further: the client logs out and disconnects,
              // and the run ends when the address dialog is cancelled.
              r.hello(auth(AuthResult::Value_WindowsPasswordExpired));
              r.broker().answer_logout(Result());
              r.address_dialog_cancelled();
            },
            0,
            ops({kConnected, {"send_do_logout", "disconnect_from_broker"}}),
            {"Your password has expired."},
            {"Unimplemented password expiration!!!", "Entered DisconnectingFromBroker state"},
            [](StateRun& r) { EXPECT_EQ(r.ui().presets().broker_url, "broker.example"); }},
        unsupported("unknown_password_is_unsupported_here", AuthResult::Value_UnknownUsernamePassword),
        unsupported("next_token_is_unsupported_here", AuthResult::Value_SecurIDNextTokenCode),
        unsupported("pin_change_is_unsupported_here", AuthResult::Value_SecurIDPinChange),
        unsupported("securid_wait_is_unsupported_here", AuthResult::Value_SecurIDWait),
        unsupported("value_10_is_unsupported", static_cast<AuthResult::Value>(10))),
    row_name);

class AuthenticationQuery : public ::testing::TestWithParam<Row> {};
TEST_P(AuthenticationQuery, Table) { play(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Steps, AuthenticationQuery,
    ::testing::Values(
        // The answer to the query names no step either: the broker is asked
        // again, and the new answer decides.
        Row{"unspecified_then_password",
            [](StateRun& r) {
              // Two answers queued for the same call are used in order: the first Unspecified
              // leads to a second query, and ops lists the call twice.
              r.hello(auth(AuthResult::Value_Unspecified));
              r.broker().answer_auth("get_authentication_configuration", Result(),
                                     auth(AuthResult::Value_Unspecified));
              r.broker().answer_auth("get_authentication_configuration", Result(),
                                     auth(AuthResult::Value_WindowsPassword, {"CORP"}));
              r.ui().script(Kind::kDomainLogin, login());
              r.broker().answer_auth("send_password_authentication", Result(),
                                     auth(AuthResult::Value_Authenticated));
              r.desktop_connected();
            },
            1,
            ops({kConnected,
                 {"get_authentication_configuration", "get_authentication_configuration",
                  "send_password_authentication"},
                 kDesktop}),
            {},
            {"Windows password - as expected."}},
        Row{"query_fails",
            [](StateRun& r) {
              // A failed request carries an empty AuthResult; the failure's two parts appear as
              // "[CATASTROPHIC] posting: reset by peer".
              r.hello(auth(AuthResult::Value_Unspecified));
              r.broker().answer_auth("get_authentication_configuration", failure("posting", "reset by peer"),
                                     AuthResult());
            },
            0,
            ops({kConnected, {"get_authentication_configuration"}}),
            {"Connection to the broker lost."},
            {"[CATASTROPHIC] posting: reset by peer"}},
        Row{"query_names_an_unsupported_step",
            [](StateRun& r) {
              // An unsupported step named by the query ends the run the same way it does from the
              // hello.
              r.hello(auth(AuthResult::Value_Unspecified));
              r.broker().answer_auth("get_authentication_configuration", Result(),
                                     auth(AuthResult::Value_SecurIDWait));
            },
            0,
            ops({kConnected, {"get_authentication_configuration"}}),
            {"Unsupported authentication method."},
            {"Unsupported authentication result: 8"}},
        Row{"query_cancelled_by_the_user",
            [](StateRun& r) {
              r.hello(auth(AuthResult::Value_Unspecified));
              // The user cancels the status shown while the query is pending. The query was
              // already sent (ops holds it), but no text is expected for the user or otherwise.
              r.ui().script(Kind::kStatus, reject().while_status("Checking Authentication"));
            },
            0,
            ops({kConnected, {"get_authentication_configuration"}}),
            {},
            {}}),
    row_name);

class Disclaimer : public ::testing::TestWithParam<Row> {};
TEST_P(Disclaimer, Table) { play(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Steps, Disclaimer,
    ::testing::Values(
        Row{"refused_sends_nothing",
            [](StateRun& r) {
              r.hello(disclaimer("Authorised use only."));
              // Refusing sends nothing to the broker: ops holds only kConnected.
              r.ui().script(Kind::kDisclaimer, reject());
            },
            0,
            kConnected,
            {"Authorised use only."},
            {}},
        // Accepting answers with the next step, which the hub takes on
        // instead of starting the login over.
        Row{"accepted_then_password",
            [](StateRun& r) {
              r.hello(disclaimer("Authorised use only."));
              r.ui().script(Kind::kDisclaimer, accept());
              // The acceptance answer names the password step with its domains, and the hub goes
              // on to the login dialog. Here the expected text reads "answer: 2", where
              // disclaimer_accepted, answered Authenticated, expects "answer: 1".
              r.broker().answer_auth("send_accept_disclaimer", Result(),
                                     auth(AuthResult::Value_WindowsPassword, {"CORP"}));
              r.ui().script(Kind::kDomainLogin, login());
              r.broker().answer_auth("send_password_authentication", Result(),
                                     auth(AuthResult::Value_Authenticated));
              r.desktop_connected();
            },
            1,
            ops({kConnected, {"send_accept_disclaimer", "send_password_authentication"}, kDesktop}),
            {"Authorised use only."},
            {"Auth handler got an answer: 2"}},
        Row{"accepted_answer_names_no_step",
            [](StateRun& r) {
              r.hello(disclaimer("Authorised use only."));
              r.ui().script(Kind::kDisclaimer, accept());
              // An acceptance answer that names no step leads to the same query as an Unspecified
              // hello.
              r.broker().answer_auth("send_accept_disclaimer", Result(), auth(AuthResult::Value_Unspecified));
              r.broker().answer_auth("get_authentication_configuration", Result(),
                                     auth(AuthResult::Value_Authenticated));
              r.desktop_connected();
            },
            1,
            ops({kConnected, {"send_accept_disclaimer", "get_authentication_configuration"}, kDesktop}),
            {"Authorised use only."},
            {}},
        Row{"acceptance_fails",
            [](StateRun& r) {
              r.hello(disclaimer("Authorised use only."));
              r.ui().script(Kind::kDisclaimer, accept());
              // A failed acceptance shows the disclaimer first, then "Connection to the broker
              // lost."
              r.broker().answer_auth("send_accept_disclaimer", failure("posting", "timed out"), AuthResult());
            },
            0,
            ops({kConnected, {"send_accept_disclaimer"}}),
            {"Authorised use only.", "Connection to the broker lost."},
            {"[CATASTROPHIC] posting: timed out"}},
        Row{"back_logs_out_and_starts_over",
            [](StateRun& r) {
              r.hello(disclaimer("Authorised use only."));
              // Back logs out and disconnects rather than sending an answer to the disclaimer.
              r.ui().script(Kind::kDisclaimer, back());
              r.broker().answer_logout(Result());
              r.address_dialog_cancelled();
            },
            0,
            ops({kConnected, {"send_do_logout", "disconnect_from_broker"}}),
            {"Authorised use only."},
            {"Entered DisconnectingFromBroker state"}}),
    row_name);

class CertificateConfirmation : public ::testing::TestWithParam<Row> {};
TEST_P(CertificateConfirmation, Table) { play(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Steps, CertificateConfirmation,
    ::testing::Values(
        Row{"authenticated_without_monitoring",
            [](StateRun& r) {
              // A smartcard monitor is set up before the hello so that the answer's stop flag has
              // something to act on.
              r.session_data().smartcard_monitor = std::make_shared<SmartcardMonitor>();
              r.hello(auth(AuthResult::Value_ConfirmCert));
              AuthResult done = auth(AuthResult::Value_Authenticated);
              // With stop_scard_monitoring set, the monitor is dropped; the check then finds
              // smartcard_monitor empty.
              done.stop_scard_monitoring = true;
              r.broker().answer_auth("send_certificate_confirmation", Result(), done);
              r.desktop_connected();
            },
            1,
            ops({kConnected, {"send_certificate_confirmation"}, kDesktop}),
            {},
            {"STOP monitoring smartcard for in session removal", "AuthMethod triggered by a EvAuthenticated"},
            [](StateRun& r) { EXPECT_FALSE(r.session_data().smartcard_monitor); }},
        Row{"authenticated_keeps_monitoring",
            [](StateRun& r) {
              // Without the flag the same path keeps the monitor and logs that it continues.
              r.session_data().smartcard_monitor = std::make_shared<SmartcardMonitor>();
              r.hello(auth(AuthResult::Value_ConfirmCert));
              r.broker().answer_auth("send_certificate_confirmation", Result(),
                                     auth(AuthResult::Value_Authenticated));
              r.desktop_connected();
            },
            1,
            ops({kConnected, {"send_certificate_confirmation"}, kDesktop}),
            {},
            {"continue monitoring smartcard for in-session removal"},
            [](StateRun& r) { EXPECT_TRUE(r.session_data().smartcard_monitor); }},
        Row{"other_answer_fails",
            [](StateRun& r) {
              r.hello(auth(AuthResult::Value_ConfirmCert));
              // Any answer but Authenticated to the confirmation ends the run with "Failed to
              // authenticate successfully.", with no second try.
              r.broker().answer_auth("send_certificate_confirmation", Result(),
                                     auth(AuthResult::Value_WindowsPassword));
            },
            0,
            ops({kConnected, {"send_certificate_confirmation"}}),
            {"Failed to authenticate successfully."},
            {}},
        Row{"failed_request",
            [](StateRun& r) {
              r.hello(auth(AuthResult::Value_ConfirmCert));
              // A failed confirmation request gives the user the same text as an unexpected
              // answer, and no further text is expected.
              r.broker().answer_auth("send_certificate_confirmation",
                                     failure("send_certificate_confirmation", "error - unimplemented auth method"),
                                     AuthResult());
            },
            0,
            ops({kConnected, {"send_certificate_confirmation"}}),
            {"Failed to authenticate successfully."},
            {}}),
    row_name);

}  // namespace
}  // namespace states_test
