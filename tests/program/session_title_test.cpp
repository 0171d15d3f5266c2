// The session window's title from the command line to the window: the
// client's name alone without --title, with it the name, " - " and the title.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "background_window.h"
#include "command_line.h"
#include "run_options.h"
#include "temp_home.h"

namespace desk_client {
namespace {

struct TitleRow {
  const char* name;
  std::vector<std::string> args;
  const char* shown;
};
void PrintTo(const TitleRow& row, std::ostream* os) { *os << row.name; }

class SessionWindowTitle : public ::testing::TestWithParam<TitleRow> {
 protected:
  test_support::TempHome home;  // the window's saved geometry goes here
};

TEST_P(SessionWindowTitle, FromTheCommandLine) {
  const CommandLine c = parse_command_line(GetParam().args);
  ASSERT_EQ(c.action, CommandLine::kRun) << c.error;
  const SessionArguments arguments = session_arguments(c);
  const BackgroundWindow window(0, false, false, false, nullptr, &arguments.window_title);
  EXPECT_EQ(window.windowTitle().toStdString(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Rows, SessionWindowTitle,
                         ::testing::Values(TitleRow{"untitled", {}, "Vorlane Kovra Client"},
                                           TitleRow{"titled", {"--title=Work"}, "Vorlane Kovra Client - Work"}),
                         [](const ::testing::TestParamInfo<TitleRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace desk_client
