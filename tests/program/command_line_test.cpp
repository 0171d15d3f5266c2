// desk_client's command line: each option to the field it sets, the refused
// forms, and where a preset secret may come from.
#include "command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "temp_home.h"

namespace desk_client {
namespace {

using ::testing::HasSubstr;

struct SetsRow {
  const char* name;
  std::vector<std::string> args;
  std::function<bool(const CommandLine&)> holds;
};

class SetsField : public ::testing::TestWithParam<SetsRow> {};

TEST_P(SetsField, OptionReachesItsField) {
  const CommandLine c = parse_command_line(GetParam().args);
  ASSERT_EQ(c.action, CommandLine::kRun) << c.error;
  EXPECT_TRUE(GetParam().holds(c));
}

const SetsRow kSets[] = {
    {"Defaults", {},
     [](const CommandLine& c) {
       return c.skin == "qml" && c.locale.empty() && !c.verification_mode && c.server_url.empty() && !c.direct &&
              !c.saved_connections && c.password.kind == SecretSource::kNone &&
              c.pin.kind == SecretSource::kNone && !c.sdk_log_level && c.single_display && !c.multimonitor &&
              c.window_title == "Vorlane Kovra Client" && c.sdk_init_text.empty();
     }},
    {"SkinQt", {"--skin=qt"}, [](const CommandLine& c) { return c.skin == "qt"; }},
    {"SkinShortSeparate", {"-s", "qt"}, [](const CommandLine& c) { return c.skin == "qt"; }},
    {"SkinShortJoined", {"-sqml"}, [](const CommandLine& c) { return c.skin == "qml"; }},
    {"Locale", {"--locale", "zh_TW"}, [](const CommandLine& c) { return c.locale == "zh_TW"; }},
    {"LocaleShort", {"-lde"}, [](const CommandLine& c) { return c.locale == "de"; }},
    {"VerificationMode0", {"--verification-mode=0"}, [](const CommandLine& c) { return c.verification_mode == 0; }},
    {"VerificationMode2", {"--verification-mode", "2"},
     [](const CommandLine& c) { return c.verification_mode == 2; }},
    {"Server", {"--server=broker.example.com"},
     [](const CommandLine& c) { return c.server_url == "broker.example.com"; }},
    {"ServerOperand", {"https://127.0.0.1:8443"},
     [](const CommandLine& c) { return c.server_url == "https://127.0.0.1:8443"; }},
    {"OperandAfterDoubleDash", {"--", "-odd-host"}, [](const CommandLine& c) { return c.server_url == "-odd-host"; }},
    {"Direct", {"--direct"}, [](const CommandLine& c) { return c.direct; }},
    {"User", {"-u", "alice"}, [](const CommandLine& c) { return c.user == "alice"; }},
    {"Domain", {"--domain=CORP"}, [](const CommandLine& c) { return c.domain == "CORP"; }},
    {"DomainShort", {"-d", "LAB"}, [](const CommandLine& c) { return c.domain == "LAB"; }},
    {"DesktopName", {"--desktop", "Finance"}, [](const CommandLine& c) { return c.desktop_name == "Finance"; }},
    {"DesktopId", {"--desktop-id=desktop-fin"}, [](const CommandLine& c) { return c.desktop_id == "desktop-fin"; }},
    {"SavedConnectionsOn", {"--saved-connections"},
     [](const CommandLine& c) { return c.saved_connections && *c.saved_connections; }},
    {"SavedConnectionsOff", {"--no-saved-connections"},
     [](const CommandLine& c) { return c.saved_connections && !*c.saved_connections; }},
    {"SavedConnectionsOffWithQt", {"--skin=qt", "--no-saved-connections"},
     [](const CommandLine& c) { return c.saved_connections && !*c.saved_connections; }},
    {"PasswordStdin", {"--password-stdin"},
     [](const CommandLine& c) { return c.password.kind == SecretSource::kStdin; }},
    {"PasswordFile", {"--password-file=/run/pw"},
     [](const CommandLine& c) { return c.password.kind == SecretSource::kFile && c.password.file == "/run/pw"; }},
    {"PinStdin", {"--pin-stdin"}, [](const CommandLine& c) { return c.pin.kind == SecretSource::kStdin; }},
    {"PinFile", {"--pin-file", "pin.txt"},
     [](const CommandLine& c) { return c.pin.kind == SecretSource::kFile && c.pin.file == "pin.txt"; }},
    {"SdkLogLevel", {"--sdk-log-level=4"}, [](const CommandLine& c) { return c.sdk_log_level == 4; }},
    {"FullScreen", {"--full-screen"}, [](const CommandLine& c) { return !c.single_display; }},
    {"SingleDisplayAfterFullScreen", {"--full-screen", "--single-display"},
     [](const CommandLine& c) { return c.single_display; }},
    {"Multimonitor", {"--multimonitor"}, [](const CommandLine& c) { return c.multimonitor; }},
    {"Title", {"--title", "My desk"}, [](const CommandLine& c) { return c.window_title == "My desk"; }},
    {"SdkInit", {"--sdk-init=frames=on;cause=258"},
     [](const CommandLine& c) { return c.sdk_init_text == "frames=on;cause=258"; }},
    {"UnambiguousPrefix", {"--verif=1"}, [](const CommandLine& c) { return c.verification_mode == 1; }},
    {"EmptyValue", {"--user="}, [](const CommandLine& c) { return c.user.empty(); }},
};

INSTANTIATE_TEST_SUITE_P(CommandLine, SetsField, ::testing::ValuesIn(kSets),
                         [](const ::testing::TestParamInfo<SetsRow>& info) { return std::string(info.param.name); });

struct RefusedRow {
  const char* name;
  std::vector<std::string> args;
  const char* message;  // part of the error
};

class Refused : public ::testing::TestWithParam<RefusedRow> {};

TEST_P(Refused, GivesTheReason) {
  const CommandLine c = parse_command_line(GetParam().args);
  EXPECT_EQ(c.action, CommandLine::kError);
  EXPECT_THAT(c.error, HasSubstr(GetParam().message));
  // A secret typed by mistake is never repeated back.
  EXPECT_THAT(c.error, ::testing::Not(HasSubstr("hunter2")));
}

const RefusedRow kRefused[] = {
    {"UnknownLong", {"--colour=red"}, "unrecognized option '--colour'"},
    {"UnknownShort", {"-x"}, "invalid option -- 'x'"},
    {"AmbiguousPrefix", {"--s"}, "ambiguous"},
    {"MissingValue", {"--user"}, "option '--user' requires an argument"},
    {"MissingShortValue", {"-u"}, "option requires an argument -- 'u'"},
    {"ValueOnAFlag", {"--direct=yes"}, "option '--direct' doesn't allow an argument"},
    {"BadSkin", {"--skin=gtk"}, "--skin must be qt or qml"},
    {"SkinIsCaseSensitive", {"--skin=QT"}, "--skin must be qt or qml"},
    {"BadMode", {"--verification-mode=3"}, "--verification-mode must be 0, 1 or 2"},
    {"ModeNotANumber", {"--verification-mode=strict"}, "--verification-mode must be 0, 1 or 2"},
    {"BadLogLevel", {"--sdk-log-level=-1"}, "--sdk-log-level must be a number"},
    {"PasswordOption", {"--password=hunter2"}, "never taken from the command line"},
    {"PasswordOptionSeparate", {"--password", "hunter2"}, "never taken from the command line"},
    {"PinOption", {"--pin=hunter2"}, "never taken from the command line"},
    {"PasswordShort", {"-phunter2"}, "never taken from the command line"},
    {"TwoReadersOfStdin", {"--password-stdin", "--pin-stdin"}, "cannot both read standard input"},
    {"SavedConnectionsWithQt", {"--skin=qt", "--saved-connections"}, "the qt skin has no list of saved connections"},
    {"DesktopNameAndId", {"--desktop=A", "--desktop-id=b"}, "not both"},
    {"TwoAddresses", {"one.example", "hunter2"}, "only one server address"},
    {"AddressTwice", {"--server=a.example", "b.example"}, "given twice"},
};

INSTANTIATE_TEST_SUITE_P(CommandLine, Refused, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedRow>& info) { return std::string(info.param.name); });

TEST(CommandLineActions, HelpAndVersionWinOverTheRest) {
  EXPECT_EQ(parse_command_line({"--help"}).action, CommandLine::kHelp);
  EXPECT_EQ(parse_command_line({"-h", "a", "b"}).action, CommandLine::kHelp);
  EXPECT_EQ(parse_command_line({"--version"}).action, CommandLine::kVersion);
  EXPECT_EQ(parse_command_line({"-V", "--help"}).action, CommandLine::kHelp);
  EXPECT_THAT(usage_text(), HasSubstr("--password-stdin"));
  EXPECT_THAT(version_text(), HasSubstr("desk_client"));
}

// Preset secrets: standard input, or a file only its owner can read.
class ReadSecret : public ::testing::Test {
 protected:
  std::string write_file(const std::string& name, const std::string& content, mode_t mode) {
    const std::string path = home_.path() + "/" + name;
    std::ofstream(path) << content;
    ::chmod(path.c_str(), mode);
    return path;
  }
  test_support::TempHome home_;
  std::istringstream no_input_;
};

TEST_F(ReadSecret, FirstLineOfStandardInput) {
  std::istringstream in("s3cret pass\r\nsecond line\n");
  std::string secret, error;
  ASSERT_TRUE(read_secret({SecretSource::kStdin, ""}, in, secret, error)) << error;
  EXPECT_EQ(secret, "s3cret pass");
}

TEST_F(ReadSecret, EmptyStandardInputIsAnError) {
  std::string secret, error;
  EXPECT_FALSE(read_secret({SecretSource::kStdin, ""}, no_input_, secret, error));
  EXPECT_THAT(error, HasSubstr("standard input"));
}

TEST_F(ReadSecret, OwnerOnlyFile) {
  const std::string path = write_file("pw", "from-file\n", 0600);
  std::string secret, error;
  ASSERT_TRUE(read_secret({SecretSource::kFile, path}, no_input_, secret, error)) << error;
  EXPECT_EQ(secret, "from-file");
  const std::string read_only = write_file("pw2", "no-newline", 0400);
  ASSERT_TRUE(read_secret({SecretSource::kFile, read_only}, no_input_, secret, error)) << error;
  EXPECT_EQ(secret, "no-newline");
}

TEST_F(ReadSecret, RefusesFilesOthersCanReachAndNamesTheFile) {
  struct Row {
    const char* name;
    mode_t mode;
  };
  for (const Row& row : {Row{"group-readable", 0640}, Row{"world-readable", 0604}, Row{"group-writable", 0620}}) {
    SCOPED_TRACE(row.name);
    const std::string path = write_file(row.name, "loose-secret\n", row.mode);
    std::string secret = "unchanged", error;
    EXPECT_FALSE(read_secret({SecretSource::kFile, path}, no_input_, secret, error));
    EXPECT_THAT(error, HasSubstr(path));
    EXPECT_THAT(error, HasSubstr("chmod 600"));
    EXPECT_THAT(error, ::testing::Not(HasSubstr("loose-secret")));
    EXPECT_EQ(secret, "unchanged");
  }
}

TEST_F(ReadSecret, MissingFileAndDirectory) {
  std::string secret, error;
  EXPECT_FALSE(read_secret({SecretSource::kFile, home_.path() + "/absent"}, no_input_, secret, error));
  EXPECT_THAT(error, HasSubstr("cannot open"));
  EXPECT_FALSE(read_secret({SecretSource::kFile, home_.path()}, no_input_, secret, error));
  EXPECT_THAT(error, HasSubstr("not a regular file"));
}

TEST_F(ReadSecret, NoSourceGivesNothing) {
  std::string secret = "old", error;
  EXPECT_TRUE(read_secret({}, no_input_, secret, error));
  EXPECT_TRUE(secret.empty());
}

}  // namespace
}  // namespace desk_client
