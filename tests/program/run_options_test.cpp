// From the command line to the options of each pre-session run and to the
// arguments of each session.
#include "run_options.h"

#include <gtest/gtest.h>

#include <functional>

namespace desk_client {
namespace {

// Parses the arguments as a first run and builds its options with kAllowUserOverride as the
// security mode and, unless a caller passes some, empty presets.
PreSessionOptions first_run(const std::vector<std::string>& args, const Presets& presets = Presets()) {
  const CommandLine c = parse_command_line(args);
  // EXPECT rather than ASSERT, so a failed parse is reported with its error while options are
  // still built and handed to the row's check.
  EXPECT_EQ(c.action, CommandLine::kRun) << c.error;
  // The true marks the first run; PresetSecretsReachTheFirstRunOnly shows what a later run, with
  // false, drops.
  return pre_session_options(c, Security::kAllowUserOverride, true, presets);
}

// One case: its name becomes the test's name, its arguments are parsed, and its predicate must
// hold for the resulting options.
struct OptionRow {
  const char* name;
  std::vector<std::string> args;
  std::function<bool(const PreSessionOptions&)> holds;
};

class ReachesPreSessionOptions : public ::testing::TestWithParam<OptionRow> {};

TEST_P(ReachesPreSessionOptions, OnTheFirstRun) { EXPECT_TRUE(GetParam().holds(first_run(GetParam().args))); }

const OptionRow kOptionRows[] = {
    {"Nothing", {},
     [](const PreSessionOptions& o) {
       // With no arguments the security mode is just the one passed in, every text field is empty,
       // no smart card or direct connection is set, and saved connections are offered.
       return o.security_mode == Security::kAllowUserOverride && !o.use_smartcard && !o.is_direct_connection &&
              o.server_url.empty() && o.username.empty() && o.password.empty() && o.domain.empty() &&
              o.desktop_name.empty() && o.desktop_id.empty() && o.smartcard_pin.empty() &&
              o.show_saved_connections;
     }},
    {"Server", {"--server=broker.example"}, [](const PreSessionOptions& o) { return o.server_url == "broker.example"; }},
    {"ServerOperand", {"host.example"}, [](const PreSessionOptions& o) { return o.server_url == "host.example"; }},
    {"Direct", {"--direct", "10.1.2.3"},
     [](const PreSessionOptions& o) { return o.is_direct_connection && o.server_url == "10.1.2.3"; }},
    {"User", {"--user=alice"}, [](const PreSessionOptions& o) { return o.username == "alice"; }},
    {"Domain", {"-d", "CORP"}, [](const PreSessionOptions& o) { return o.domain == "CORP"; }},
    {"DesktopName", {"--desktop=Finance"}, [](const PreSessionOptions& o) { return o.desktop_name == "Finance"; }},
    {"DesktopId", {"--desktop-id=d-7"}, [](const PreSessionOptions& o) { return o.desktop_id == "d-7"; }},
    {"QmlOffersSavedConnections", {"--skin=qml"}, [](const PreSessionOptions& o) { return o.show_saved_connections; }},
    {"QmlTold", {"--no-saved-connections"}, [](const PreSessionOptions& o) { return !o.show_saved_connections; }},
    {"QtNeverOffersSavedConnections", {"--skin=qt"},
     [](const PreSessionOptions& o) { return !o.show_saved_connections; }},
};

// Test names come from the rows' names, so each must be unique and made only of characters gtest
// accepts in a name.
INSTANTIATE_TEST_SUITE_P(RunOptions, ReachesPreSessionOptions, ::testing::ValuesIn(kOptionRows),
                         [](const ::testing::TestParamInfo<OptionRow>& info) { return std::string(info.param.name); });

// One command line and one set of presets go through two runs: the first gets the preset password
// and PIN along with the command-line values.
TEST(RunOptions, PresetSecretsReachTheFirstRunOnly) {
  const CommandLine c = parse_command_line({"--password-stdin", "--server=b.example", "--user=u", "--domain=D",
                                            "--desktop=X", "--direct"});
  Presets presets;
  presets.password = "pw";
  presets.pin = "1234";
  const PreSessionOptions first = pre_session_options(c, Security::kVerifiedOnly, true, presets);
  EXPECT_EQ(first.password, "pw");
  EXPECT_EQ(first.smartcard_pin, "1234");
  EXPECT_FALSE(first.use_smartcard);  // smart cards are not supported

  // With false, only the security mode passed in survives; server, user, domain, desktop, direct
  // connection and both secrets are cleared, and saved connections are offered again.
  const PreSessionOptions later = pre_session_options(c, Security::kVerifiedOnly, false, presets);
  EXPECT_EQ(later.security_mode, Security::kVerifiedOnly);
  EXPECT_TRUE(later.password.empty());
  EXPECT_TRUE(later.smartcard_pin.empty());
  EXPECT_TRUE(later.server_url.empty());
  EXPECT_TRUE(later.username.empty());
  EXPECT_TRUE(later.domain.empty());
  EXPECT_TRUE(later.desktop_name.empty());
  EXPECT_FALSE(later.is_direct_connection);
  EXPECT_TRUE(later.show_saved_connections);
}

// Without the option the mode is left to the settings; 0, 1 and 2 map in order to accept-all,
// allow-user-override and verified-only.
TEST(RunOptions, VerificationModeGivenOrAskedOfTheSettings) {
  EXPECT_EQ(requested_verification_mode(parse_command_line({})), Security::kAskSettings);
  EXPECT_EQ(requested_verification_mode(parse_command_line({"--verification-mode=0"})), Security::kAcceptAll);
  EXPECT_EQ(requested_verification_mode(parse_command_line({"--verification-mode=1"})),
            Security::kAllowUserOverride);
  EXPECT_EQ(requested_verification_mode(parse_command_line({"--verification-mode=2"})), Security::kVerifiedOnly);
}

struct SessionRow {
  const char* name;
  std::vector<std::string> args;
  std::function<bool(const SessionArguments&)> holds;
};

class ReachesTheSession : public ::testing::TestWithParam<SessionRow> {};

// ASSERT here, so session_arguments is never reached on a command line that failed to parse.
TEST_P(ReachesTheSession, Argument) {
  const CommandLine c = parse_command_line(GetParam().args);
  ASSERT_EQ(c.action, CommandLine::kRun) << c.error;
  EXPECT_TRUE(GetParam().holds(session_arguments(c)));
}

const SessionRow kSessionRows[] = {
    {"Defaults", {},
     [](const SessionArguments& s) {
       // By default the log level tests false, the session is single-display and not multimonitor,
       // and both texts are empty; --full-screen is what clears single_display.
       return s.sdk_init_text.empty() && !s.log_level && s.single_display && !s.multimonitor &&
              s.window_title.empty();
     }},
    {"SdkInit", {"--sdk-init=displays=1280x800"},
     [](const SessionArguments& s) { return s.sdk_init_text == "displays=1280x800"; }},
    {"LogLevel", {"--sdk-log-level=3"}, [](const SessionArguments& s) { return s.log_level == 3; }},
    {"FullScreen", {"--full-screen"}, [](const SessionArguments& s) { return !s.single_display; }},
    {"Multimonitor", {"--multimonitor"}, [](const SessionArguments& s) { return s.multimonitor; }},
    {"Title", {"--title=Desk"}, [](const SessionArguments& s) { return s.window_title == "Desk"; }},
};

// Shares the RunOptions prefix with the suite above; the two fixtures differ, so the full test
// names stay distinct.
INSTANTIATE_TEST_SUITE_P(RunOptions, ReachesTheSession, ::testing::ValuesIn(kSessionRows),
                         [](const ::testing::TestParamInfo<SessionRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace desk_client
