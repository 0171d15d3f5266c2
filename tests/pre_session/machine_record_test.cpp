// The machine's working copy of the options and the saved-connection record
// it builds: which setter reaches the record, and what never does.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <functional>
#include <memory>
#include <string>

#include "pervasive_session_data.h"
#include "pre_session_controller.h"
#include "pre_session_machine.h"
#include "recording_view.h"
#include "temp_home.h"

namespace {

// Members are built in declaration order, and that order is required: data takes the view's
// address, the controller takes data, and machine is a reference into the controller.
class MachineRecord : public ::testing::Test {
 protected:
  test_support::TempHome home;
  test_support::RecordingView view;
  PervasiveSessionData data{&view};
  boost::shared_ptr<PreSessionController> controller = boost::make_shared<PreSessionController>(data, true);
  PreSessionMachine& machine = controller->machine();
};

struct SetterRow {
  const char* name;
  std::function<void(PreSessionMachine&)> set;
  std::function<std::string(const PreSessionMachine&)> machine_value;
  // The row's setter, a reader of the machine's value, and a reader of the record's value; a null
  // record reader marks a value that must never be written to the record.
  std::function<std::string(const SavedConnectionInfo&)> record_value;  // null: never reaches the record
};

const SavedConnectionInfo kUntouched;

// The rows line up by index with kExpected; the resolved-address row changes get_server_url on the
// machine but must leave the record's broker_url_ alone, and the direct row reads connection_type_
// 0 as brokered.
const SetterRow kRows[] = {
    {"server_url", [](PreSessionMachine& m) { m.setServerUrl("broker.example"); },
     [](const PreSessionMachine& m) { return m.get_server_url(); },
     [](const SavedConnectionInfo& r) { return r.broker_url_; }},
    {"user_name", [](PreSessionMachine& m) { m.setUserName("alice"); },
     [](const PreSessionMachine& m) { return m.get_username(); },
     [](const SavedConnectionInfo& r) { return r.user_name_; }},
    {"domain", [](PreSessionMachine& m) { m.setDomain("CORP"); },
     [](const PreSessionMachine& m) { return m.get_domain(); },
     [](const SavedConnectionInfo& r) { return r.domain_; }},
    {"desktop_id", [](PreSessionMachine& m) { m.setDesktopId("pool-7"); },
     [](const PreSessionMachine& m) { return m.getDesktopId(); },
     [](const SavedConnectionInfo& r) { return r.desktop_id_; }},
    {"direct", [](PreSessionMachine& m) { m.setBrokeredConnection(false); },
     [](const PreSessionMachine& m) { return std::string(m.isBrokeredConnection() ? "brokered" : "direct"); },
     [](const SavedConnectionInfo& r) { return std::string(r.connection_type_ == 0 ? "brokered" : "direct"); }},
    {"password", [](PreSessionMachine& m) { m.setPassword("s3cret-pw"); },
     [](const PreSessionMachine& m) { return m.get_password(); }, nullptr},
    {"desktop_name", [](PreSessionMachine& m) { m.setDesktopName("Finance"); },
     [](const PreSessionMachine& m) { return m.get_desktop_name(); }, nullptr},
    {"resolved_address", [](PreSessionMachine& m) { m.setResolvedServerUrl("192.0.2.7"); },
     [](const PreSessionMachine& m) { return m.get_server_url(); }, nullptr},
};

// One value per row of kExpected, at the same index; a new row needs its value added here in the
// same place.
const char* const kExpected[] = {"broker.example", "alice", "CORP", "pool-7", "direct",
                                  "s3cret-pw",      "Finance", "192.0.2.7"};

TEST_F(MachineRecord, WithoutARecordOnlyTheMachineChanges) {
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    SCOPED_TRACE(kRows[i].name);
    kRows[i].set(machine);
    EXPECT_EQ(kExpected[i], kRows[i].machine_value(machine));
  }
  EXPECT_FALSE(machine.savedConnectionInfo());
  machine.setConnectionName("Office");
  // With no record, setConnectionName has nothing to write to, so the name reads back empty.
  EXPECT_EQ("", machine.getConnectionName());
}

TEST_F(MachineRecord, WithARecordTheSettersWriteThroughExceptPasswordDesktopNameAndResolvedAddress) {
  machine.createEmptySavedConnectionInfo();
  machine.setConnectionName("Office");
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    SCOPED_TRACE(kRows[i].name);
    // Copies are taken by value before and after each setter, so the comparison sees the record as
    // it was at each step.
    const SavedConnectionInfo before = *machine.savedConnectionInfo();
    kRows[i].set(machine);
    EXPECT_EQ(kExpected[i], kRows[i].machine_value(machine));
    const SavedConnectionInfo after = *machine.savedConnectionInfo();
    if (kRows[i].record_value) {
      EXPECT_EQ(kExpected[i], kRows[i].record_value(after));
    } else {
      // For setters that must not reach the record, the id and domain are checked to stay the same
      // across the call.
      EXPECT_EQ(before.savedConnectionId(), after.savedConnectionId());
      EXPECT_EQ(before.domain_, after.domain_);
    }
  }
  const SavedConnectionInfo record = *machine.savedConnectionInfo();
  EXPECT_EQ("Office", record.nice_name_);
  EXPECT_EQ("broker.example", record.broker_url_);  // not the resolved number
  // None of the record's string fields may contain the password or the desktop name, even as part
  // of a longer value.
  for (const std::string* field : {&record.nice_name_, &record.broker_url_, &record.user_name_, &record.domain_,
                                   &record.desktop_id_}) {
    EXPECT_EQ(std::string::npos, field->find("s3cret-pw"));
    EXPECT_EQ(std::string::npos, field->find("Finance"));
  }
}

TEST_F(MachineRecord, AFreshRecordLeavesTheOldOneWithItsOtherHolder) {
  machine.createEmptySavedConnectionInfo();
  machine.setConnectionName("First");
  // The shared_ptr held here keeps the first record alive after createEmptySavedConnectionInfo
  // swaps in a new one, which starts with an empty name and the kBrokered type.
  std::shared_ptr<SavedConnectionInfo> kept = machine.savedConnectionInfo();
  machine.createEmptySavedConnectionInfo();
  EXPECT_EQ("", machine.getConnectionName());
  EXPECT_EQ(SavedConnectionInfo::kBrokered, machine.savedConnectionInfo()->connection_type_);
  EXPECT_EQ("First", kept->nice_name_);
  // clearSavedConnectionInfo leaves the machine with no record at all.
  machine.clearSavedConnectionInfo();
  EXPECT_FALSE(machine.savedConnectionInfo());
}

TEST_F(MachineRecord, InitializeCopiesTheOptionsAndKeepsTheRunsFlags) {
  machine.setBrokeredConnection(false);
  machine.set_session_established();
  machine.setIsSavedConnection(true);
  machine.createEmptySavedConnectionInfo();
  machine.initialize(PreSessionOptions()
                         .initSecurityMode(Security::kVerifiedOnly)
                         .initUseSmartCard(true)
                         .initIsDirectConnection(false)
                         .initSmartCardPin("4321")
                         .initServerUrl("broker.example")
                         .initUserName("alice")
                         .initPassWord("pw")
                         .initDomain("CORP")
                         .initDesktopName("Finance")
                         .initDesktopId("pool-7")
                         .initShowSavedConnections(true));
  EXPECT_EQ(Security::kVerifiedOnly, machine.get_security_mode());
  EXPECT_TRUE(machine.use_smartcard());
  EXPECT_EQ("4321", machine.get_smartcard_pin());
  EXPECT_EQ("broker.example", machine.get_server_url());
  EXPECT_EQ("alice", machine.get_username());
  EXPECT_EQ("pw", machine.get_password());
  EXPECT_EQ("CORP", machine.get_domain());
  EXPECT_EQ("Finance", machine.get_desktop_name());
  EXPECT_EQ("pool-7", machine.getDesktopId());
  EXPECT_TRUE(machine.shouldShowSavedConnections());
  // Not reset by initialize: the connection type, the flags and the record.
  EXPECT_FALSE(machine.isBrokeredConnection());
  EXPECT_TRUE(machine.is_session_established());
  EXPECT_TRUE(machine.isSavedConnection());
  ASSERT_TRUE(machine.savedConnectionInfo());
  // The record's broker_url_ stays empty even though the options set a server URL, so initialize
  // writes only to the machine and not through to the record.
  EXPECT_EQ("", machine.savedConnectionInfo()->broker_url_);
}

TEST_F(MachineRecord, ReachesTheViewAndTheSettingsThroughTheController) {
  // The machine reaches the view, the session data and the controller it was built with, and the
  // pre-session view it returns is the view's scripted() part; the settings managers are compared
  // by locking each weak pointer.
  EXPECT_EQ(&view.scripted(), &machine.get_pre_session_view());
  EXPECT_EQ(&view, &machine.get_view());
  EXPECT_EQ(&data, &machine.get_session_data());
  EXPECT_EQ(controller.get(), &machine.get_pre_session_controller());
  EXPECT_EQ(controller->settingsManager().lock(), machine.settingsManager().lock());
}

}  // namespace
