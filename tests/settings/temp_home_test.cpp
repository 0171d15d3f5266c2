// The temporary home every settings test stands on: inside it, HOME,
// XDG_CONFIG_HOME and the settings store point into the scratch folder;
// afterwards each is exactly as it was (set, unset, or pointing elsewhere).
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSettings>
#include <cstdlib>
#include <string>

#include "temp_home.h"

namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "<unset>";
}

QString settings_file(QSettings::Format format, QSettings::Scope scope) {
  return QSettings(format, scope, "org", "app").fileName();
}

struct Outside {
  std::string home = variable("HOME");
  std::string config = variable("XDG_CONFIG_HOME");
  QString native_user = settings_file(QSettings::NativeFormat, QSettings::UserScope);
  QString native_system = settings_file(QSettings::NativeFormat, QSettings::SystemScope);
  QString ini_user = settings_file(QSettings::IniFormat, QSettings::UserScope);
  QString ini_system = settings_file(QSettings::IniFormat, QSettings::SystemScope);
};

void expect_same(const Outside& before, const Outside& after) {
  EXPECT_EQ(after.home, before.home);
  EXPECT_EQ(after.config, before.config);
  EXPECT_EQ(after.native_user, before.native_user);
  EXPECT_EQ(after.native_system, before.native_system);
  EXPECT_EQ(after.ini_user, before.ini_user);
  EXPECT_EQ(after.ini_system, before.ini_system);
}

TEST(TempHome, PointsEverythingIntoItselfAndPutsItBack) {
  const Outside before;
  {
    test_support::TempHome home;
    const Outside inside;
    EXPECT_EQ(inside.home, home.path());
    EXPECT_EQ(inside.config, home.path() + "/.config");
    for (const QString& file :
         {inside.native_user, inside.native_system, inside.ini_user, inside.ini_system}) {
      EXPECT_TRUE(file.startsWith(QString::fromStdString(home.path()) + "/")) << file.toStdString();
    }
  }
  expect_same(before, Outside());
}

TEST(TempHome, AnUnsetConfigFolderIsUnsetAgainAfterwards) {
  const std::string config = variable("XDG_CONFIG_HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  { test_support::TempHome home; }
  EXPECT_EQ(variable("XDG_CONFIG_HOME"), "<unset>");
  if (config != "<unset>") ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

TEST(TempHome, NestedHomesUnwindInOrder) {
  const Outside before;
  {
    test_support::TempHome outer;
    const Outside in_outer;
    { test_support::TempHome inner; }
    expect_same(in_outer, Outside());
  }
  expect_same(before, Outside());
}

}  // namespace
