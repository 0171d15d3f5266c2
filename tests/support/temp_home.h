// A temporary home folder for one test: HOME points at it and the native
// settings store (user and system scope) lives inside it, so a test never
// reads or writes the real home or /etc/xdg.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <string>

namespace test_support {

class TempHome {
 public:
  TempHome();
  ~TempHome();  // restores HOME and the settings paths

  std::string path() const;
  QString user_settings_dir() const;
  QString system_settings_dir() const;

 private:
  QTemporaryDir m_dir;
  std::string m_old_home;
  bool m_had_home = false;
};

}  // namespace test_support
