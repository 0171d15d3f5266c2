// Connecting to the broker: the client information, every certificate
// decision, failures of the connection and the hello, and a build without
// smart-card support.
#include <gtest/gtest.h>

#include "pre_session_machine.h"
#include "state_run.h"

namespace states_test {
namespace {

using CertResult = ConnectionBrokerClient::CertResult;

// Builds the certificate answer the rows share: default certificate details, the problem text the
// user is expected to see, the host the dialog is expected to name, and whether the user may
// override it. There is no smart-card certificate.
CertResult untrusted(bool allow_to_continue) {
  return CertResult(Security::X509CertInfo(), "self-signed certificate", "broker.example", allow_to_continue, {},
                    CertResult::SCardCert_None);
}

// Connected with a certificate problem; the hello (if any) names a step.
void cert_problem(StateRun& r, bool allow_to_continue) {
  // Answers the connect with success plus the certificate problem. Whether the dialog may let the
  // user go on depends only on the flag passed here.
  r.broker().answer_connect(Result(), untrusted(allow_to_continue));
}

// Completes a run after an accepted certificate: the hello succeeds with locale en_US and an
// authenticated result, then the desktop connects, so the machine ends with result 1.
void then_authenticated(StateRun& r) {
  r.broker().answer_hello(Result(), ConnectionBrokerClient::HelloResult("en_US"),
                          auth(AuthResult::Value_Authenticated));
  r.desktop_connected();
}

// The operation list of a run that stops before any hello: only the connect was requested of the
// broker client.
const std::vector<std::string> kConnect = {"connect_to_broker"};

// Each row is a name, a setup step, the expected run result, the broker operations, the texts
// shown to the user, the log lines, and an optional check. play() runs and compares them.
class BrokerStates : public ::testing::TestWithParam<Row> {};
TEST_P(BrokerStates, Table) { play(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Rows, BrokerStates,
    ::testing::Values(
        Row{"trusted_certificate",
            [](StateRun& r) {
              // There is no certificate problem, so no certificate dialog is scripted and the
              // hello follows the connect directly.
              r.hello(auth(AuthResult::Value_Authenticated));
              r.desktop_connected();
            },
            1, ops({kConnected, kDesktop}), {}, {"security mode: 1", "Stopping run loop"},
            [](StateRun& r) {
              // The connect receives the address, the client name and version, "Unknown", the
              // locale and "false", in that order.
              EXPECT_EQ(r.broker().last("connect_to_broker").args,
                        (std::vector<std::string>{"broker.example", "Vorlane kovra client", "1.0", "Unknown", "en_US",
                                                  "false"}));
              // With no security option set, the machine runs in the user-override mode.
              EXPECT_EQ(r.broker().mode(), Security::kAllowUserOverride);
              // Index 1 is the status shown once the connect starts; index 0 comes before it.
              EXPECT_EQ(r.status_texts()[1], "Connecting");
              // A verified certificate shows the good level.
              EXPECT_EQ(r.ui().presets().security_level, SecurityIndicatorInteraction::kSecurityGood);
            }},
        Row{"untrusted_accepted_goes_on_over_the_same_connection",
            [](StateRun& r) {
              // The problem may be overridden, and the scripted accept in the certificate dialog
              // lets the run continue to the hello.
              cert_problem(r, true);
              r.ui().script(Kind::kCertFail, accept());
              then_authenticated(r);
            },
            1, ops({kConnected, kDesktop}), {"self-signed certificate"}, {},
            [](StateRun& r) {
              EXPECT_TRUE(r.ui().presets().cert_allow_to_continue);
              EXPECT_EQ(r.ui().presets().cert_host, "broker.example");
              // Accepting the certificate reuses the pending connection: connect is requested
              // exactly once.
              EXPECT_EQ(r.broker().count("connect_to_broker"), 1u);
              // An accepted bad certificate leaves the alert level, unlike the good level of a
              // verified one.
              EXPECT_EQ(r.ui().presets().security_level, SecurityIndicatorInteraction::kSecurityAlert);
            }},
        Row{"untrusted_back_closes_and_clears_the_address",
            [](StateRun& r) {
              // Back in the certificate dialog disconnects from the broker and returns to the
              // address dialog, whose cancel ends the run with 0.
              cert_problem(r, true);
              r.ui().script(Kind::kCertFail, back());
              r.address_dialog_cancelled();
            },
            0, ops({kConnect, {"disconnect_from_broker"}}), {"self-signed certificate"}, {"Clearing URL.."},
            [](StateRun& r) {
              // Both the machine's address and the address dialog's preset are emptied, so the
              // failed address is not offered again.
              EXPECT_EQ(r.controller->machine().get_server_url(), "");
              EXPECT_EQ(r.ui().presets().broker_url, "");
            }},
        Row{"untrusted_cancelled_closes",
            [](StateRun& r) {
              // Rejecting the dialog disconnects just as Back does, but the address is not
              // cleared.
              cert_problem(r, true);
              r.ui().script(Kind::kCertFail, reject());
            },
            0, ops({kConnect, {"disconnect_from_broker"}}), {"self-signed certificate"}, {}},
        Row{"not_overridable_can_only_be_left",
            [](StateRun& r) {
              // With overriding forbidden, the dialog is told it may not continue.
              cert_problem(r, false);
              r.ui().script(Kind::kCertFail, reject());
            },
            0, ops({kConnect, {"disconnect_from_broker"}}), {"self-signed certificate"}, {},
            [](StateRun& r) { EXPECT_FALSE(r.ui().presets().cert_allow_to_continue); }},
        Row{"not_overridable_never_goes_on_whatever_the_dialog_says",
            [](StateRun& r) {
              // Even an accept ends in a disconnect: the expected operations match those of the
              // reject row above.
              cert_problem(r, false);
              r.ui().script(Kind::kCertFail, accept());
            },
            0, ops({kConnect, {"disconnect_from_broker"}}), {"self-signed certificate"}, {}},
        Row{"connection_fails",
            [](StateRun& r) { r.broker().answer_connect(failure("connect", "connection refused")); },
            0, kConnect, {"Connection to the broker lost."}, {"[CATASTROPHIC] connect: connection refused"}},
        Row{"connection_not_started",
            [](StateRun& r) { r.broker().set_connect_accepted(false); },
            0, kConnect, {}, {"State machine has terminated"}},
        Row{"hello_fails",
            [](StateRun& r) {
              // The connect succeeds without a certificate problem, so the failure comes from the
              // hello. It is catastrophic, so the fixed text is shown, not the step and reason.
              r.broker().answer_connect(Result());
              r.broker().answer_hello(failure("hello", "could not find result tag"),
                                      ConnectionBrokerClient::HelloResult(), AuthResult());
            },
            0, kConnected, {"Connection to the broker lost."}, {"[CATASTROPHIC] hello: could not find result tag"}},
        Row{"back_while_connecting_clears_the_address",
            [](StateRun& r) {
              // Back is answered only while the status reads "Connecting", that is, while the
              // connect is still pending.
              r.ui().script(Kind::kStatus, back().while_status("Connecting"));
              r.address_dialog_cancelled();
            },
            0, kConnect, {}, {"Clearing URL.."}},
        Row{"cancel_while_saying_hello",
            [](StateRun& r) {
              r.broker().answer_connect(Result());
              // The connection is answered at the first pass; the user gives up
              // while the hello is pending.
              r.ui().script(Kind::kStatus, reject().after(3).while_status("Connecting"));
            },
            0, kConnected, {}, {}},
        Row{"accept_everything_mode_shows_the_error_level",
            [](StateRun& r) {
              // Accept-everything mode shows the error level even though the run succeeds.
              r.options.initSecurityMode(Security::kAcceptAll);
              r.hello(auth(AuthResult::Value_Authenticated));
              r.desktop_connected();
            },
            1, ops({kConnected, kDesktop}), {}, {},
            [](StateRun& r) {
              EXPECT_EQ(r.ui().presets().security_level, SecurityIndicatorInteraction::kSecurityError);
            }},
        Row{"smart_card_asked_for_in_a_build_without_support",
            [](StateRun& r) { r.options.initUseSmartCard(true).initSmartCardPin(kPin); },
            0, {}, {"INIT_FAILED_NO_SMARTCARD_SUPPORT"},
            {"Using smartcard", "Fail:smartcard initialization failed"},
            [](StateRun& r) {
              // Both status texts, which differ only in capitals, must appear before the
              // smart-card failure ends the run.
              EXPECT_TRUE(contains(r.status_texts(), "Initializing smartcard."));
              EXPECT_TRUE(contains(r.status_texts(), "Initializing Smartcard"));
            }}),
    row_name);

// Back while the connection is pending, then the broker answers: the answer
// must not reach the state that was left (ASan watches this).
TEST(BrokerLiveness, ConnectAnswerAfterBackIsDropped) {
  // The status dialog is left with Back while the connect is pending.
  StateRun r;
  r.ui().script(Kind::kStatus, back().while_status("Connecting"));
  bool answered = false;
  // Runs on each view update. Once the address dialog has been reached, it delivers the connect
  // answer a single time and pumps the broker client, so the answer arrives after its state was
  // left.
  r.ui().on_update([&r, &answered] {
    if (!answered && r.logged("Clearing URL..")) {
      answered = true;
      r.broker().answer_connect(Result(), CertResult());
      r.broker().update();  // delivered while the address dialog is up
    }
  });
  // The address dialog is cancelled on its third pass, after the late answer has been pumped.
  r.ui().script(Kind::kBrokerUrl, reject().after(3));
  EXPECT_EQ(r.run(), 0);
  EXPECT_TRUE(answered);
  // The late answer must not drive the run onward: that log line appears only in runs that connect
  // fully.
  EXPECT_FALSE(r.logged("Stopping run loop"));
  // Only the connect was ever requested; no hello followed the dropped answer.
  EXPECT_EQ(r.operations(), kConnect);
}

// The user cancels at the third pass, while the hello is still unanswered.
TEST(BrokerLiveness, HelloAnswerAfterCancelIsDropped) {
  StateRun r;
  r.broker().answer_connect(Result());
  r.ui().script(Kind::kStatus, reject().after(3).while_status("Connecting"));
  EXPECT_EQ(r.run(), 0);
  // The machine has ended; the broker answers the hello now.
  r.broker().answer_hello(Result(), ConnectionBrokerClient::HelloResult(), auth(AuthResult::Value_Authenticated));
  // Pumping the client after the run has ended must reach no state of the finished machine.
  r.broker().update();
  EXPECT_FALSE(r.logged("Entered GettingAuthMethod"));
}

// While a failed request's message is open, only the view is pumped: the
// broker client waits until the user has closed it.
TEST(BrokerErrorDisplay, TheClientIsNotPumpedWhileTheMessageIsOpen) {
  // Failing the connect opens the error message; the user closes it on its fourth pass.
  StateRun r;
  r.broker().answer_connect(failure("connect", "connection refused"));
  r.ui().script(Kind::kError, accept().after(4));
  std::vector<int> client_updates;
  // On each pass whose last view step is showing the error, records how often the broker client
  // has been pumped so far.
  r.ui().on_update([&r, &client_updates] {
    const std::vector<std::string>& transcript = r.ui().transcript();
    if (!transcript.empty() && transcript.back() == "show error") client_updates.push_back(r.broker().updates());
  });
  EXPECT_EQ(r.run(), 0);
  // One record per pass of the open message. Equal first and last counts show the client was not
  // pumped in between.
  ASSERT_EQ(client_updates.size(), 4u);
  EXPECT_EQ(client_updates.front(), client_updates.back());
}

}  // namespace
}  // namespace states_test
