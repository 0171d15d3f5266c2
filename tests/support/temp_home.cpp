#include "temp_home.h"

#include <QDir>
#include <QSettings>
#include <cstdlib>

namespace test_support {

TempHome::TempHome() {
  if (const char* home = std::getenv("HOME")) {
    m_had_home = true;
    m_old_home = home;
  }
  ::setenv("HOME", path().c_str(), 1);
  QDir(m_dir.path()).mkpath("user");
  QDir(m_dir.path()).mkpath("system");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, user_settings_dir());
  QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, system_settings_dir());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, user_settings_dir());
  QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, system_settings_dir());
}

TempHome::~TempHome() {
  if (m_had_home) ::setenv("HOME", m_old_home.c_str(), 1);
  else ::unsetenv("HOME");
}

std::string TempHome::path() const { return m_dir.path().toStdString(); }
QString TempHome::user_settings_dir() const { return m_dir.path() + "/user"; }
QString TempHome::system_settings_dir() const { return m_dir.path() + "/system"; }

}  // namespace test_support
