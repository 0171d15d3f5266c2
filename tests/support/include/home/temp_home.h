// A temporary home folder for one test: HOME and XDG_CONFIG_HOME point into
// it and the settings store (native and INI, user and system scope) lives
// inside it, so a test never reads or writes the real home or /etc/xdg.
// Everything it changes is put back when it goes.
#pragma once

#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <string>
#include <vector>

namespace test_support {

class TempHome {
 public:
  TempHome();
  ~TempHome();

  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  std::string path() const;
  QString user_settings_dir() const;
  QString system_settings_dir() const;

 private:
  struct SavedVariable {
    const char* name;
    bool was_set;
    std::string value;
  };
  struct SavedSettingsPath {
    QSettings::Format format;
    QSettings::Scope scope;
    QString path;
  };

  QTemporaryDir m_dir;
  std::vector<SavedVariable> m_variables;
  std::vector<SavedSettingsPath> m_settings_paths;
};

}  // namespace test_support
