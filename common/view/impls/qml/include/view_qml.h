// The declarative skin's user-interface root, and the Qt application object
// of the process. Beside what both skins' roots share (ApplicationRoot_Qt:
// codec, locale, translations, error dialogs for any thread), it registers
// the elements the pages import, owns the main window in which the pages are
// shown (its maximized state kept in the settings), and rejects every pending
// interaction, the status wait included, when the user closes that window.
#pragma once

#include <QString>
#include <memory>
#include <string>

#include "application_root_qt.h"

class MainWindow;
class PreSessionView_Qml;
class QCloseEvent;
class QMainWindow;
class SettingsManager;
class StatusInteraction_Qml;

class View_Qml : public ApplicationRoot_Qt {
  Q_OBJECT

 public:
  // argc and argv go to QApplication (and must outlive it); locale is a
  // locale name or prefix, or empty for the system's. The settings must
  // outlive the view.
  View_Qml(int& argc, char** argv, std::string locale, SettingsManager& settings);
  ~View_Qml() override;

  std::string ui_type() const override { return "qml"; }
  void showPreSessionView(bool show) const override;
  StatusInteraction* get_status_interaction() const override;

  // The main window, made and shown on the first call.
  std::shared_ptr<QMainWindow> getMainWindow();
  // Null until the first page was shown.
  QMainWindow* main_window() const;
  PreSessionView_Qml* pre_session_view_qml() const;
  StatusInteraction_Qml* status_interaction_qml() const;

  // Writes the tree below dir to standard output, one entry a line.
  static void debug_traverse_filesystem(const QString& dir, int indent);

 private slots:
  void onCloseEvent(QCloseEvent* evt);

 private:
  std::shared_ptr<MainWindow> m_main_window;
  bool m_pre_session_fullscreen;
  SettingsManager& m_settings;
};
