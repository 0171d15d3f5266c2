// What the README tells a user to type to let the client talk to Brivane
// servers (off by default) does that: its commands, run in a scratch home,
// leave a setting that the client reads as enabled, next to what the file
// held before.
#include <gtest/gtest.h>

#include <QSettings>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "settings_manager.h"
#include "temp_home.h"

namespace {

// The indented command block that follows the README's first mention of the
// setting in its prose.
std::string readme_commands(const std::string& setting) {
  std::ifstream readme(DESK_README_PATH);
  std::string line, commands;
  bool mentioned = false;
  while (std::getline(readme, line)) {
    const bool code = line.compare(0, 4, "    ") == 0;
    if (!mentioned) {
      mentioned = !code && line.find(setting) != std::string::npos;
    } else if (code) {
      commands += line.substr(4) + "\n";
    } else if (!commands.empty()) {
      break;
    }
  }
  return commands;
}

struct Before {
  const char* name;
  const char* file;  // the program's settings file before, null for none
};

class ReadmeBrivane : public ::testing::TestWithParam<Before> {};

TEST_P(ReadmeBrivane, CommandsEnableBrivaneServers) {
  test_support::TempHome home;
  // Where Qt keeps a user's settings on this platform, under the scratch home.
  const std::string config = home.path() + "/.config";
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(config));
  const std::string file = config + "/" + SettingsManager::kOrganization + "/" +
                           SettingsManager::kProgramApplication + ".conf";
  if (GetParam().file) {
    ASSERT_EQ(std::system(("mkdir -p '" + config + "/" + SettingsManager::kOrganization + "'").c_str()), 0);
    std::ofstream(file) << GetParam().file;
  }
  EXPECT_FALSE(SettingsManager().zandrel_brivane_enabled());

  const std::string commands = readme_commands("enable_zandrel_brivane");
  ASSERT_FALSE(commands.empty()) << "the README gives no commands after naming enable_zandrel_brivane";
  const std::string script = home.path() + "/readme.sh";
  std::ofstream(script) << "set -e\n" << commands;
  ASSERT_EQ(std::system(("bash '" + script + "'").c_str()), 0) << commands;

  EXPECT_TRUE(SettingsManager().zandrel_brivane_enabled()) << commands;
  if (GetParam().file) {
    QSettings settings(SettingsManager::kOrganization, SettingsManager::kProgramApplication);
    EXPECT_EQ(settings.value("security_mode").toInt(), 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ReadmeBrivane,
                         ::testing::Values(Before{"no_settings_yet", nullptr},
                                           Before{"settings_written_before", "[General]\nsecurity_mode=2\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
