// The Windows password dialogue: the credentials from the options or the
// dialog, and every answer the broker can give to them.
#include <gtest/gtest.h>

#include "pre_session_machine.h"
#include "state_run.h"

namespace states_test {
namespace {

// Starts the brokered run with a password request that offers the domains CORP and LAB.
void password_asked(StateRun& r) { r.hello(auth(AuthResult::Value_WindowsPassword, {"CORP", "LAB"})); }

void answer_password(StateRun& r, AuthResult answer, Result result = Result()) {
  // Scripts the broker's reply to the next password send: the transport result (success when left
  // out) and the authentication step it returns.
  r.broker().answer_auth("send_password_authentication", result, answer);
}

// Presets user, password and domain so the first password request is answered without the dialog.
void preset_login(StateRun& r) { r.options.initUserName(kUser).initPassWord(kPassword).initDomain(kDomain); }

// The expected operation lists for one password send and for two.
const std::vector<std::string> kPassword1 = {"send_password_authentication"};
const std::vector<std::string> kPassword2 = {"send_password_authentication", "send_password_authentication"};

class WindowsPassword : public ::testing::TestWithParam<Row> {};
TEST_P(WindowsPassword, Table) { play(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Steps, WindowsPassword,
    ::testing::Values(
        Row{"right_password",
            [](StateRun& r) {
              password_asked(r);
              // The login() helper called with no arguments fills the dialog with kUser, kPassword
              // and kDomain, which the check below expects to find kept.
              r.ui().script(Kind::kDomainLogin, login());
              answer_password(r, auth(AuthResult::Value_Authenticated));
              r.desktop_connected();
            },
            1,
            ops({kConnected, kPassword1, kDesktop}),
            {},
            {"Sending login...", "Got auth answer: 1", "AuthMethod triggered by a EvAuthenticated"},
            [](StateRun& r) {
              // A status text containing "Authenticating" is shown while the password is on its
              // way.
              EXPECT_TRUE(contains(r.status_texts(), "Authenticating"));
              // Who logged in is kept, the password is not.
              EXPECT_EQ(r.controller->machine().get_username(), kUser);
              EXPECT_EQ(r.controller->machine().get_domain(), kDomain);
              EXPECT_EQ(r.controller->machine().get_password(), "");
            }},
        Row{"wrong_then_right",
            [](StateRun& r) {
              password_asked(r);
              // The first try uses a wrong password. The failure is told to the user and the
              // dialog opens again, so the last send carries the right password as its second
              // argument.
              r.ui().script(Kind::kDomainLogin, login(kUser, "wrong"));
              answer_password(r, auth(AuthResult::Value_UnknownUsernamePassword));
              r.ui().script(Kind::kDomainLogin, login());
              answer_password(r, auth(AuthResult::Value_Authenticated));
              r.desktop_connected();
            },
            1,
            ops({kConnected, kPassword2, kDesktop}),
            {"Failed to authenticate successfully."},
            {"Got auth answer: 4"},
            [](StateRun& r) {
              EXPECT_EQ(r.shown_count(Kind::kDomainLogin), 2);
              EXPECT_EQ(r.broker().last("send_password_authentication").args[1], kPassword);
            }},
        // A broker that reports the password expired waits for a new one,
        // which this client cannot give: the user is told once, the client
        // logs out and the address dialog comes back with the address kept.
        // The login is not asked for again on that connection.
        Row{"expired_tells_the_user_logs_out_and_goes_back_to_the_address",
            [](StateRun& r) {
              password_asked(r);
              r.ui().script(Kind::kDomainLogin, login());
              answer_password(r, auth(AuthResult::Value_WindowsPasswordExpired));
              r.broker().answer_logout(Result());
              r.address_dialog_cancelled();
            },
            0,
            ops({kConnected, kPassword1, {"send_do_logout", "disconnect_from_broker"}}),
            {"Your password has expired."},
            {"Unimplemented password expiration!!!", "Entered DisconnectingFromBroker state"},
            [](StateRun& r) {
              EXPECT_EQ(r.shown_count(Kind::kDomainLogin), 1);
              EXPECT_EQ(r.shown_count(Kind::kBrokerUrl), 1);
              EXPECT_EQ(r.ui().presets().broker_url, "broker.example");
            }},
        // A preset password that has expired is spent with the connection:
        // the next try asks for one instead of sending it again.
        Row{"expired_preset_is_not_sent_again",
            [](StateRun& r) {
              preset_login(r);
              password_asked(r);
              answer_password(r, auth(AuthResult::Value_WindowsPasswordExpired));
              r.broker().answer_logout(Result());
              // After logging out, the address dialog is accepted and the broker asks for the
              // password again. This time the dialog is shown, and rejecting it ends the run with
              // 0.
              r.ui().script(Kind::kBrokerUrl, accept());
              password_asked(r);
              r.ui().script(Kind::kDomainLogin, reject());
            },
            0,
            ops({kConnected, kPassword1, {"send_do_logout", "disconnect_from_broker"}, kConnected}),
            {"Your password has expired."},
            {},
            [](StateRun& r) {
              EXPECT_EQ(r.shown_count(Kind::kDomainLogin), 1);
              // The spent preset password does not remain in the machine.
              EXPECT_EQ(r.controller->machine().get_password(), "");
            }},
        Row{"preset_skips_the_dialog",
            [](StateRun& r) {
              preset_login(r);
              password_asked(r);
              answer_password(r, auth(AuthResult::Value_Authenticated));
              r.desktop_connected();
            },
            1,
            ops({kConnected, kPassword1, kDesktop}),
            {},
            {},
            [](StateRun& r) {
              EXPECT_EQ(r.shown_count(Kind::kDomainLogin), 0);
              // The preset values are sent in the order user, password, domain.
              EXPECT_EQ(r.broker().last("send_password_authentication").args,
                        (std::vector<std::string>{kUser, kPassword, kDomain}));
              // The preset password is kept while the run lasts (a back-out
              // sends it again), and overwritten once the run is over.
              EXPECT_EQ(r.controller->machine().get_password(), "");
            }},
        Row{"preset_wrong_shows_the_dialog",
            [](StateRun& r) {
              // The broker rejects the preset credentials, so the dialog appears once for the
              // second try, filled in with the preset user.
              preset_login(r);
              password_asked(r);
              answer_password(r, auth(AuthResult::Value_UnknownUsernamePassword));
              r.ui().script(Kind::kDomainLogin, login());
              answer_password(r, auth(AuthResult::Value_Authenticated));
              r.desktop_connected();
            },
            1,
            ops({kConnected, kPassword2, kDesktop}),
            {"Failed to authenticate successfully."},
            {},
            [](StateRun& r) {
              EXPECT_EQ(r.shown_count(Kind::kDomainLogin), 1);
              EXPECT_EQ(r.ui().presets().user, kUser);
            }},
        // A failed request spends the preset: the dialog comes next instead
        // of the same values again and again.
        Row{"preset_failed_request_shows_the_dialog",
            [](StateRun& r) {
              preset_login(r);
              password_asked(r);
              // failure() makes the transport fail. The user sees its two parts joined by a colon,
              // with the cause set in isolate marks, while the log gets the same text plainly
              // after "[ERROR]".
              answer_password(r, AuthResult(), failure("posting authenticate", "connection reset"));
              r.ui().script(Kind::kDomainLogin, reject());
            },
            0,
            ops({kConnected, kPassword1}),
            {"posting authenticate: \u2068connection reset\u2069"},
            {"[ERROR] posting authenticate: connection reset"},
            [](StateRun& r) { EXPECT_EQ(r.shown_count(Kind::kDomainLogin), 1); }},
        Row{"empty_fields_are_sent",
            [](StateRun& r) {
              password_asked(r);
              // Empty user, password and domain are still sent to the broker as three empty
              // strings rather than being refused in the client.
              r.ui().script(Kind::kDomainLogin, login("", "", ""));
              answer_password(r, auth(AuthResult::Value_UnknownUsernamePassword));
              r.ui().script(Kind::kDomainLogin, reject());
            },
            0,
            ops({kConnected, kPassword1}),
            {"Failed to authenticate successfully."},
            {},
            [](StateRun& r) {
              EXPECT_EQ(r.broker().last("send_password_authentication").args,
                        (std::vector<std::string>{"", "", ""}));
            }},
        // After the password only value 1 is authenticated; any other step
        // goes to the hub, which runs it.
        Row{"then_disclaimer",
            [](StateRun& r) {
              password_asked(r);
              r.ui().script(Kind::kDomainLogin, login());
              answer_password(r, disclaimer("Terms."));
              r.ui().script(Kind::kDisclaimer, accept());
              // The accepted disclaimer is sent as its own operation. The user name from the
              // password step is still kept once the later step succeeds.
              r.broker().answer_auth("send_accept_disclaimer", Result(), auth(AuthResult::Value_Authenticated));
              r.desktop_connected();
            },
            1,
            ops({kConnected, kPassword1, {"send_accept_disclaimer"}, kDesktop}),
            {"Terms."},
            {"Disclaimer - as expected."},
            [](StateRun& r) { EXPECT_EQ(r.controller->machine().get_username(), kUser); }},
        Row{"then_securid",
            [](StateRun& r) {
              password_asked(r);
              r.ui().script(Kind::kDomainLogin, login());
              // A SecurID step after the password opens the passcode dialog, and the passcode goes
              // out in its own send.
              answer_password(r, auth(AuthResult::Value_SecurID));
              r.ui().script(Kind::kRsaPasscode, accept().with_user(kUser).with_passcode(kPasscode));
              r.broker().answer_auth("send_securid_authentication", Result(), auth(AuthResult::Value_Authenticated));
              r.desktop_connected();
            },
            1,
            ops({kConnected, kPassword1, {"send_securid_authentication"}, kDesktop}),
            {},
            {"SecureID"}},
        Row{"then_certificate_confirmation",
            [](StateRun& r) {
              password_asked(r);
              r.ui().script(Kind::kDomainLogin, login());
              // A certificate confirmation after the password is sent without any dialog being
              // scripted.
              answer_password(r, auth(AuthResult::Value_ConfirmCert));
              r.broker().answer_auth("send_certificate_confirmation", Result(),
                                     auth(AuthResult::Value_Authenticated));
              r.desktop_connected();
            },
            1,
            ops({kConnected, kPassword1, {"send_certificate_confirmation"}, kDesktop}),
            {},
            {"ConfirmCert"}},
        Row{"then_no_step_asks_the_broker",
            [](StateRun& r) {
              password_asked(r);
              r.ui().script(Kind::kDomainLogin, login());
              // An unspecified step makes the client ask the broker for its authentication
              // configuration, and the answer it returns then finishes the run.
              answer_password(r, auth(AuthResult::Value_Unspecified));
              r.broker().answer_auth("get_authentication_configuration", Result(),
                                     auth(AuthResult::Value_Authenticated));
              r.desktop_connected();
            },
            1,
            ops({kConnected, kPassword1, {"get_authentication_configuration"}, kDesktop}),
            {},
            {}},
        Row{"then_password_again_shows_the_dialog",
            [](StateRun& r) {
              // The preset answers the first request. When the broker asks again, now offering
              // only LAB, the preset is spent, so the dialog shows once with LAB as its last
              // domain.
              preset_login(r);
              password_asked(r);
              answer_password(r, auth(AuthResult::Value_WindowsPassword, {"LAB"}));
              r.ui().script(Kind::kDomainLogin, login(kUser, kPassword, "LAB"));
              answer_password(r, auth(AuthResult::Value_Authenticated));
              r.desktop_connected();
            },
            1,
            ops({kConnected, kPassword2, kDesktop}),
            {},
            {},
            [](StateRun& r) {
              EXPECT_EQ(r.shown_count(Kind::kDomainLogin), 1);
              EXPECT_EQ(r.ui().presets().domains.back(), "LAB");
            }},
        Row{"back_from_the_dialog_logs_out",
            [](StateRun& r) {
              password_asked(r);
              // Back in the login dialog logs out and disconnects from the broker, and cancelling
              // the address dialog that follows ends the run with 0.
              r.ui().script(Kind::kDomainLogin, back());
              r.broker().answer_logout(Result());
              r.address_dialog_cancelled();
            },
            0,
            ops({kConnected, {"send_do_logout", "disconnect_from_broker"}}),
            {},
            {"Entered DisconnectingFromBroker state"}},
        Row{"cancel_while_sending",
            [](StateRun& r) {
              password_asked(r);
              r.ui().script(Kind::kDomainLogin, login());
              // The status dialog is rejected while it reads "Authenticating". The run ends with 0
              // after the one send, and no logout operation follows.
              r.ui().script(Kind::kStatus, reject().while_status("Authenticating"));
            },
            0,
            ops({kConnected, kPassword1}),
            {},
            {}}),
    row_name);

// Back while the password is on its way, then the answer arrives: it must
// not reach the state that was left (ASan sees any use after free).
TEST(WindowsPasswordLiveness, AnswerAfterBackIsDropped) {
  StateRun r;
  password_asked(r);
  r.ui().script(Kind::kDomainLogin, login());
  r.ui().script(Kind::kStatus, back().while_status("Authenticating"));
  bool answered = false;
  // Once the status shows "Disconnecting", the late password answer and the logout answer are
  // delivered together, just once. The run must drop the password answer: it is never logged, and
  // no operation beyond the logout follows.
  r.ui().on_update([&r, &answered] {
    if (!answered && contains(r.status_texts(), "Disconnecting")) {
      answered = true;
      answer_password(r, auth(AuthResult::Value_Authenticated));
      r.broker().answer_logout(Result());
    }
  });
  r.address_dialog_cancelled();
  EXPECT_EQ(r.run(), 0);
  EXPECT_TRUE(answered);
  EXPECT_FALSE(r.logged("Got auth answer"));
  EXPECT_EQ(r.operations(), ops({kConnected, kPassword1, {"send_do_logout", "disconnect_from_broker"}}));
}

}  // namespace
}  // namespace states_test
