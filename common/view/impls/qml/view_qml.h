// The declarative skin's user-interface root, and the Qt application object
// of the process: it sets UTF-8 as the codec, chooses the locale, installs
// the translations, registers the elements the pages import, owns the main
// window in which the pages are shown (its maximized state kept in the
// settings) and shows error dialogs for any thread. Closing the main window
// rejects every pending interaction, the status wait included.
#pragma once

#include <QApplication>
#include <QString>
#include <QTranslator>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "view.h"

class ErrorInteraction_Qt;
class InterfaceThreadHandoff;
class MainWindow;
class PreSessionView_Qml;
class QCloseEvent;
class QMainWindow;
class SettingsManager;
class StatusInteraction_Qml;

class View_Qml : public QApplication, public View {
  Q_OBJECT

 public:
  // argc and argv go to QApplication (and must outlive it); locale is a
  // locale name or prefix, or empty for the system's. The settings must
  // outlive the view.
  View_Qml(int& argc, char** argv, std::string locale, SettingsManager& settings);
  ~View_Qml() override;

  std::string ui_type() const override { return "qml"; }
  void showPreSessionView(bool show) const override;
  InSessionView* get_new_insession_view_instance() const override;
  void release_insession_view_instance(InSessionView** view) const override;
  StatusInteraction* get_status_interaction() const override;
  void show_status_window() override;
  void close_status_window() override;
  void set_wait_cursor() override;
  void restore_cursor() override;
  int exec_view() override;
  void exit_view() override;
  void create_error_interaction(const std::string& message, const std::string& translation_context) override;
  void create_error_interaction(const std::string& text, const std::string& detail,
                                const std::string& translation_context) override;
  // From a worker thread the request waits for the user-interface thread and
  // for the user, one request at a time; on the user-interface thread the
  // dialog is shown at once.
  void create_error_interaction_modal(const std::string& message, const std::string& translation_context,
                                      unsigned options) override;
  void create_warning_interaction_modal(const std::string& message,
                                        const std::string& translation_context) override;
  void close_error_interaction();

  // The main window, made and shown on the first call.
  std::shared_ptr<QMainWindow> getMainWindow();
  // Null until the first page was shown.
  QMainWindow* main_window() const;
  PreSessionView_Qml* pre_session_view_qml() const;
  StatusInteraction_Qml* status_interaction_qml() const;
  ErrorInteraction_Qt* current_error_interaction() const { return m_error_interaction.get(); }
  ErrorInteraction_Qt* current_modal_error_interaction() const { return m_modal_error_interaction.get(); }

  // Writes the tree below dir to standard output, one entry a line.
  static void debug_traverse_filesystem(const QString& dir, int indent);

 signals:
  void close_status_window_signal();
  void create_error_interaction_signal(QString err_message);
  void create_error_interaction_modal_signal(QString err_message, QString translation_context, uint options);
  void close_error_interaction_signal();

 private slots:
  void onCloseEvent(QCloseEvent* evt);
  void close_status_window_slot();
  void create_error_interaction_slot(QString err_message);
  void create_error_interaction_modal_slot(QString err_message, QString translation_context, uint options);
  void close_error_interaction_slot();

 private:
  void run_modal_error(const QString& message, const QString& translation_context, uint options);

  InterfaceThreadHandoff* m_handoff;  // a child of this object
  std::shared_ptr<ErrorInteraction_Qt> m_error_interaction;
  std::shared_ptr<ErrorInteraction_Qt> m_modal_error_interaction;
  bool m_modal_pending = false;
  std::mutex m_modal_mutex;    // one worker request at a time
  std::mutex m_pending_mutex;  // guards m_modal_pending
  std::condition_variable m_pending_cond;
  QTranslator m_app_translator;
  QTranslator m_qt_translator;
  std::shared_ptr<MainWindow> m_main_window;
  bool m_pre_session_fullscreen;
  SettingsManager& m_settings;
};
