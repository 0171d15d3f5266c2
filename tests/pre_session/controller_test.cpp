// The controller apart from the machine: the broker-client factory with the
// probe seam, its own wait, the session details and the notifications.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <QSettings>
#include <memory>
#include <string>
#include <vector>

#include "brivane_broker_client.h"
#include "hardhost_broker_client.h"
#include "kovra_broker_client.h"
#include "log_capture.h"
#include "pervasive_session_data.h"
#include "pre_session_controller.h"
#include "recording_view.h"
#include "settings_manager.h"
#include "temp_home.h"

using test_support::Answer;
using test_support::Kind;

namespace {

// Reports a kind after a number of passes, or never (-99).
class FakeProbe : public iUpdate {
 public:
  // Answers once with `kind` on the pass where the decremented `passes` reaches zero or below.
  // With 2 it answers on the second update; with 0 it answers on the first. With -99 it never
  // answers, though updates are still counted.
  FakeProbe(int kind, int passes, QueryBrokerClient::QueryHandler done)
      : m_kind(kind), m_passes(passes), m_done(std::move(done)) {}
  void update() override {
    ++updates;
    // `reported` keeps the handler from being called twice. Checking it before the decrement also
    // leaves `m_passes` unchanged after the answer.
    if (m_kind == -99 || reported || --m_passes > 0) return;
    reported = true;
    m_done(static_cast<QueryBrokerClient::BROKER_TYPE>(m_kind));
  }
  // Counts every call to update(), including those after the answer.
  int updates = 0;
  bool reported = false;
  // Set only by the closer that use_probe hands the controller.
  bool closed = false;

 private:
  int m_kind;
  int m_passes;
  QueryBrokerClient::QueryHandler m_done;
};

class ControllerTest : public ::testing::Test {
 protected:
  // Replaces the controller's probe with a FakeProbe. It records each start as "address hint N"
  // and keeps the newest probe for the checks. The returned closer marks that probe closed, so a
  // test can tell the factory ended it.
  void use_probe(int kind, int passes = 2) {
    controller->set_probe_starter([this, kind, passes](const std::string& address, QueryBrokerClient::BROKER_TYPE hint,
                                                       QueryBrokerClient::QueryHandler done) {
      probed.push_back(address + " hint " + std::to_string(hint));
      auto probe = std::make_shared<FakeProbe>(kind, passes, std::move(done));
      last_probe = probe;
      return PreSessionController::Probe{probe, [probe] { probe->closed = true; }};
    });
  }
  // Writes the switch into the user-scope settings under the program's organization and
  // application names, where the factory's decision in the table below is seen to follow it.
  void set_switch(const char* key, int value) {
    QSettings(QSettings::NativeFormat, QSettings::UserScope, SettingsManager::kOrganization,
              SettingsManager::kProgramApplication)
        .setValue(key, value);
  }

  test_support::TempHome home;
  test_support::RecordingView view;
  // Built on the recording view, so every call the controller makes on the view is listed in
  // view.calls().
  PervasiveSessionData data{&view};
  // Held by a boost shared pointer because the factory needs a shared owner. The test of an
  // unowned controller shows that without one it throws.
  boost::shared_ptr<PreSessionController> controller = boost::make_shared<PreSessionController>(data, true);
  std::vector<std::string> probed;
  std::shared_ptr<FakeProbe> last_probe;
};

// One probe outcome: the kind the probe reports, an optional switch and its value, the expected
// client class, and the log line with its level and code.
struct FactoryRow {
  const char* name;
  int kind;
  const char* setting;  // null: no switch written
  int value;
  const char* made;     // the client class, or null
  const char* log;
  int level;
  int code;
};

class FactoryTable : public ControllerTest, public ::testing::WithParamInterface<FactoryRow> {};

TEST_P(FactoryTable, ProbesThenMakesTheAllowedClientAndLogsWhy) {
  const FactoryRow& row = GetParam();
  // A null setting leaves the switch unwritten, so the row tests the default.
  if (row.setting) set_switch(row.setting, row.value);
  use_probe(row.kind);
  test_support::LogCapture log;
  std::string address = "broker.example:8443";
  std::shared_ptr<ConnectionBrokerClient> client =
      controller->connectionBrokerClientFactory(address, QueryBrokerClient::BROKER_TYPE_UNDETERMINED);

  // Exactly one probe is started, with the undetermined hint, which appears as -1.
  EXPECT_EQ((std::vector<std::string>{"broker.example:8443 hint -1"}), probed);
  // The address is passed by reference, and the factory leaves it unchanged.
  EXPECT_EQ("broker.example:8443", address);
  // The probe is closed before the factory returns, whether or not a client was made.
  EXPECT_TRUE(last_probe->closed);
  if (row.made == nullptr) {
    EXPECT_FALSE(client);
  } else {
    ASSERT_TRUE(client);
    const std::string made = std::string(row.made);
    // Checks the concrete class behind the interface, since every kind is returned as a
    // ConnectionBrokerClient.
    const bool right_kind = (made == "kovra" && std::dynamic_pointer_cast<KovraBrokerClient>(client)) ||
                            (made == "brivane" && std::dynamic_pointer_cast<BrivaneBrokerClient>(client)) ||
                            (made == "hardhost" && std::dynamic_pointer_cast<HardhostBrokerClient>(client));
    EXPECT_TRUE(right_kind) << made;
  }
  bool found = false;
  // Every log entry with the row's text must carry category 134 and the row's level and code.
  // `found` also requires at least one such entry.
  for (const zorv_event::Entry& e : log.entries()) {
    if (e.text != row.log) continue;
    found = true;
    EXPECT_EQ(134, e.category);
    EXPECT_EQ(row.level, e.level);
    EXPECT_EQ(row.code, e.code);
  }
  EXPECT_TRUE(found) << row.log;
  EXPECT_TRUE(log.contains("ENTRY: ConnectionBrokerClient *PreSessionController::connectionBrokerClientFactory("
                           "std::string &, QueryBrokerClient::BROKER_TYPE)"));
}

// Kinds 0 and 3 are allowed unless switched off, and kind 1 only when switched on. Kinds -1 and -2
// give no client, with the same log line.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FactoryTable,
    ::testing::Values(
        FactoryRow{"kovra_default_on", 0, nullptr, 0, "kovra", "Instantiating KovraBrokerClient", 2, 0},
        FactoryRow{"kovra_switched_off", 0, "enable_kovra_connection_manager", 0, nullptr,
                   "Error: connecting to a Kovra Broker is unsupported", 1, -500},
        FactoryRow{"brivane_default_off", 1, nullptr, 0, nullptr,
                   "Error: connecting to a Zandrel Brivane Broker is unsupported", 1, -500},
        FactoryRow{"brivane_switched_on", 1, "enable_zandrel_brivane", 1, "brivane",
                   "Instantiating BrivaneBrokerClient", 2, 0},
        FactoryRow{"hardhost_default_on", 3, nullptr, 0, "hardhost", "Instantiating HardHostBrokerClient", 2, 0},
        FactoryRow{"hardhost_switched_off", 3, "enable_hardhost_direct_connect", 0, nullptr,
                   "Error: connecting to a hard host is unsupported", 1, -500},
        FactoryRow{"undetermined", -1, nullptr, 0, nullptr, "No ConnectionBrokerClient client instantiated!!!", 2, 0},
        FactoryRow{"connection_error", -2, nullptr, 0, nullptr, "No ConnectionBrokerClient client instantiated!!!", 2,
                   0}),
    [](const ::testing::TestParamInfo<FactoryRow>& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, AControllerNoSharedPointerOwnsFailsBeforeAnyProbe) {
  // A controller on the stack has no shared owner, so the factory throws boost::bad_weak_ptr.
  PreSessionController unowned(data, true);
  bool started = false;
  unowned.set_probe_starter([&](const std::string&, QueryBrokerClient::BROKER_TYPE, QueryBrokerClient::QueryHandler) {
    started = true;
    return PreSessionController::Probe{};
  });
  std::string address = "broker.example";
  EXPECT_THROW(unowned.connectionBrokerClientFactory(address, QueryBrokerClient::BROKER_TYPE_UNDETERMINED),
               boost::bad_weak_ptr);
  // The throw comes before the probe starter is ever called.
  EXPECT_FALSE(started);
}

TEST_F(ControllerTest, ADirectHintIsPassedToTheProbe) {
  use_probe(3);
  std::string address = "host.example";
  // The caller's hint reaches the probe unchanged; the hardhost type is written as 3.
  EXPECT_TRUE(controller->connectionBrokerClientFactory(address, QueryBrokerClient::BROKER_TYPE_HARDHOST));
  EXPECT_EQ((std::vector<std::string>{"host.example hint 3"}), probed);
}

TEST_F(ControllerTest, CancellingTheStatusDuringAProbeGivesNoClientEvenAfterAnEarlierAnswer) {
  std::string address = "broker.example";
  // The first probe answers kind 0 on its second pass, so a client is made.
  use_probe(0);
  ASSERT_TRUE(controller->connectionBrokerClientFactory(address, QueryBrokerClient::BROKER_TYPE_UNDETERMINED));

  // The second probe never answers; the user cancels the status window.
  use_probe(-99);
  // The status dialog is rejected on its third pass; the probe started next never answers.
  view.scripted().script(Kind::kStatus, Answer(Interaction::kRejected, 3));
  test_support::LogCapture log;
  EXPECT_FALSE(controller->connectionBrokerClientFactory(address, QueryBrokerClient::BROKER_TYPE_UNDETERMINED));
  // The cancel leaves the type undetermined; the earlier probe's answer does not carry over.
  EXPECT_EQ(QueryBrokerClient::BROKER_TYPE_UNDETERMINED, controller->last_broker_type());
  EXPECT_TRUE(log.contains("No ConnectionBrokerClient client instantiated!!!"));
  EXPECT_TRUE(last_probe->closed);

  // A later probe is not ended by that earlier cancel.
  use_probe(0, 3);
  EXPECT_TRUE(controller->connectionBrokerClientFactory(address, QueryBrokerClient::BROKER_TYPE_UNDETERMINED));
  EXPECT_EQ(3, last_probe->updates);
}

TEST_F(ControllerTest, TheOwnWaitShowsAndHidesAroundADialog) {
  DisclaimerInteraction* dialog = view.scripted().get_disclaimer_interaction("terms");
  view.scripted().script(Kind::kDisclaimer, Answer(Interaction::kAccepted, 2));
  // An accepted dialog makes the wait return false. The cursor is restored while the dialog runs
  // and set back to waiting after it.
  EXPECT_FALSE(controller->do_run_loop(*dialog, true, false, nullptr));
  EXPECT_EQ((std::vector<std::string>{"restore_cursor", "wait_cursor"}), view.calls());

  view.scripted().script(Kind::kDisclaimer, Answer(Interaction::kRejected, 1));
  // A rejected dialog returns true. Only restore_cursor is added, so the wait cursor is not set
  // again.
  EXPECT_TRUE(controller->do_run_loop(*dialog, true, false, nullptr));
  EXPECT_EQ((std::vector<std::string>{"restore_cursor", "wait_cursor", "restore_cursor"}), view.calls());
}

TEST_F(ControllerTest, TheOwnWaitIgnoresAStatusCancelledInAnEarlierWait) {
  StatusInteraction* status = view.scripted().get_status_interaction();
  status->show_interaction();
  view.scripted().script(Kind::kStatus, Answer(Interaction::kRejected, 1));
  // The status is cancelled in this first wait.
  EXPECT_TRUE(controller->do_run_loop(*status, false, false, nullptr));

  FakeProbe probe(0, 4, [&](QueryBrokerClient::BROKER_TYPE t) { controller->query_broker_handler(t); });
  // The second wait ignores that earlier cancel. It ends when the probe answers through
  // query_broker_handler on its fourth pass, and returns false.
  EXPECT_FALSE(controller->do_run_loop(*status, false, false, &probe));
  EXPECT_EQ(4, probe.updates);
}

TEST_F(ControllerTest, AWatchedCardRemovalEndsTheWaitAfterOnePass) {
  std::string reader;
  // A card removal before connecting tells the view to exit, even with an empty reader name.
  controller->handle_smartcard_removal_before_connection_event(reader);
  EXPECT_EQ((std::vector<std::string>{"exit"}), view.calls());
  FakeProbe never(-99, 0, nullptr);
  // With the third argument true, the removal ends the wait after a single pass, although the
  // probe never answers.
  controller->do_run_loop(*view.scripted().get_status_interaction(), false, true, &never);
  EXPECT_EQ(1, never.updates);
}

TEST_F(ControllerTest, SessionDetailsAreHandedOutOnlyOnceSet) {
  std::string address = "keep", port = "keep", session = "keep";
  // Before the details are set, the call returns false and leaves every output as it was.
  EXPECT_FALSE(controller->get_session_details(address, port, session));
  EXPECT_EQ("keep", address);
  EXPECT_EQ("keep", port);
  EXPECT_EQ("keep", session);

  // The first three values fill address, port and session; the other two become the user name and
  // the pool name.
  controller->set_session_details({"10.0.0.5", "4172", "pri0"}, "Workstation", "host.example");
  ASSERT_TRUE(controller->get_session_details(address, port, session));
  EXPECT_EQ("10.0.0.5", address);
  EXPECT_EQ("4172", port);
  EXPECT_EQ("pri0", session);
  EXPECT_EQ("Workstation", controller->get_username());
  EXPECT_EQ("host.example", controller->get_poolname());
}

TEST_F(ControllerTest, NotificationsLogAndReachTheView) {
  test_support::LogCapture log;
  // An empty domain list logs nothing. Each given domain is logged on its own line at level 2.
  controller->handle_domain_login({});
  EXPECT_TRUE(log.entries().empty());
  controller->handle_domain_login({"CORP", "LAB"});
  EXPECT_EQ((std::vector<std::string>{"Domain: CORP", "Domain: LAB"}), log.texts(134, 2));

  // The view receives the title and reason joined by ": ", with the controller's name as context,
  // and the status is closed.
  controller->handle_connect_error("Unable to connect", "refused", true);
  ASSERT_EQ(1u, view.messages().size());
  EXPECT_EQ("Unable to connect: refused", view.messages()[0].text);
  EXPECT_EQ("PreSessionController", view.messages()[0].context);
  EXPECT_EQ((std::vector<std::string>{"close_status"}), view.calls());

  // A passcode request is logged and asks the view for the passcode dialog.
  controller->handle_securid_passcode();
  EXPECT_TRUE(log.contains("SecurID passcode requested!"));
  EXPECT_EQ((std::vector<std::string>{"get_rsa_passcode_interaction"}), view.scripted().requests());

  data.smartcard_monitor = std::make_shared<SmartcardMonitor>();
  // The monitor is released by resetting the shared pointer in the session data.
  controller->handle_disable_smartcard_monitoring();
  EXPECT_FALSE(data.smartcard_monitor);
}

TEST_F(ControllerTest, DestructionLogsAndLeavesTheViewUsable) {
  test_support::LogCapture log;
  controller.reset();
  EXPECT_TRUE(log.contains("~PreSessionController()"));
  // After the controller is destroyed, the view still hands out its pre-session view.
  EXPECT_NE(nullptr, view.get_the_presession_view());
}

}  // namespace
