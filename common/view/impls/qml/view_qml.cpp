#include "view_qml.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QTextCodec>
#include <algorithm>
#include <cstdio>

#include "declarative_types.h"
#include "error_interaction_qt.h"
#include "in_session_view_qt.h"
#include "interface_thread_handoff.h"
#include "locale_setup.h"
#include "main_window.h"
#include "pre_session_view_qml.h"
#include "settings_manager.h"
#include "skin_resources.h"
#include "status_interaction_qml.h"
#include "zorv_event.h"

namespace {
const int kCategory = 134;

QString translated(const std::string& context, const std::string& text) {
  return QCoreApplication::translate(context.c_str(), text.c_str());
}

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

View_Qml::View_Qml(int& argc, char** argv, std::string locale, SettingsManager& settings)
    : QApplication(argc, argv),
      View(new PreSessionView_Qml(this)),
      m_handoff(new InterfaceThreadHandoff(this)),
      m_pre_session_fullscreen(settings.pre_session_fullscreen()),
      m_settings(settings) {
  connect(this, &View_Qml::close_status_window_signal, this, &View_Qml::close_status_window_slot);
  connect(this, &View_Qml::create_error_interaction_signal, this, &View_Qml::create_error_interaction_slot);
  connect(this, &View_Qml::create_error_interaction_modal_signal, this,
          &View_Qml::create_error_interaction_modal_slot);
  connect(this, &View_Qml::close_error_interaction_signal, this, &View_Qml::close_error_interaction_slot);
  // Every std::string that crosses into or out of a QString is UTF-8.
  QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf8"));
  init_skin_qt_resources();
  const QLocale chosen = choose_locale(locale);
  install_translations(*this, m_app_translator, m_qt_translator, chosen);
  register_declarative_types();
  choose_scene_graph_backend();
}

View_Qml::~View_Qml() {
  mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "View_Qml destructor");
  if (m_main_window) m_settings.saveWindowMaximizeState(m_main_window->isMaximized());
  m_main_window.reset();
  m_error_interaction.reset();
  m_modal_error_interaction.reset();
}

void View_Qml::showPreSessionView(bool show) const {
  if (m_main_window) m_main_window->setVisible(show);
}

InSessionView* View_Qml::get_new_insession_view_instance() const {
  return new InSessionView_Qt(const_cast<View_Qml*>(this));
}

void View_Qml::release_insession_view_instance(InSessionView** view) const {
  if (view == nullptr) return;
  delete *view;  // the interface's destructor is virtual
  *view = nullptr;
}

StatusInteraction* View_Qml::get_status_interaction() const {
  if (!status_interaction) {
    mZORV_EVENT_LOG_MESSAGE(kCategory, 0, 0, "Reset status interaction");
    status_interaction = std::make_shared<StatusInteraction_Qml>();
  }
  return status_interaction.get();
}

StatusInteraction_Qml* View_Qml::status_interaction_qml() const {
  return static_cast<StatusInteraction_Qml*>(get_status_interaction());
}

PreSessionView_Qml* View_Qml::pre_session_view_qml() const {
  return static_cast<PreSessionView_Qml*>(get_the_presession_view());
}

void View_Qml::show_status_window() { get_status_interaction()->show_interaction(); }

void View_Qml::close_status_window() {
  m_handoff->run([this] { emit close_status_window_signal(); });
}

void View_Qml::close_status_window_slot() {
  if (!status_interaction) return;
  QApplication::restoreOverrideCursor();
  status_interaction->hide_interaction();
}

void View_Qml::set_wait_cursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

void View_Qml::restore_cursor() { QApplication::restoreOverrideCursor(); }

int View_Qml::exec_view() { return QApplication::exec(); }

void View_Qml::exit_view() { QCoreApplication::exit(0); }

std::shared_ptr<QMainWindow> View_Qml::getMainWindow() {
  if (!m_main_window) {
    m_main_window = std::make_shared<MainWindow>(nullptr);
    connect(m_main_window.get(), &MainWindow::closeEventSignal, this, &View_Qml::onCloseEvent);
    m_main_window->setWindowTitle(QStringLiteral("Vorlane Kovra Client"));
    m_main_window->setMinimumSize(1024, 640);
    if (m_pre_session_fullscreen)
      m_main_window->showMaximized();
    else
      m_main_window->showNormal();
  }
  return m_main_window;
}

QMainWindow* View_Qml::main_window() const { return m_main_window.get(); }

void View_Qml::onCloseEvent(QCloseEvent*) {
  pre_session_view_qml()->setRejected();
  // A wait on the status (a network step under way) ends too, with result 1.
  if (status_interaction) status_interaction->setRejected();
  exit_view();
}

void View_Qml::create_error_interaction(const std::string& message, const std::string& translation_context) {
  mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "ENTRY create_error_interaction");
  mZORV_EVENT_LOG_MESSAGE(kCategory, 2, -500, "Error message : %s", message.c_str());
  close_status_window();
  const QString text = translated(translation_context, message);
  mZORV_EVENT_LOG_MESSAGE(kCategory, 2, -500, "Error message, through QString :%s", text.toUtf8().constData());
  m_handoff->run([this, text] { emit create_error_interaction_signal(text); });
}

void View_Qml::create_error_interaction(const std::string& text, const std::string& detail,
                                        const std::string& translation_context) {
  const QString joined =
      translated(translation_context, text) + QStringLiteral(": ") + translated(translation_context, detail);
  m_handoff->run([this, joined] { emit create_error_interaction_signal(joined); });
}

void View_Qml::create_error_interaction_slot(QString err_message) {
  mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "ENTRY create_error_interaction_slot");
  m_error_interaction = std::make_shared<ErrorInteraction_Qt>(utf8(err_message));
  m_error_interaction->setFixedSize(m_error_interaction->width(), m_error_interaction->height());
  QApplication::restoreOverrideCursor();
  m_error_interaction->show_interaction();
}

void View_Qml::close_error_interaction() {
  m_handoff->run([this] { emit close_error_interaction_signal(); });
}

void View_Qml::close_error_interaction_slot() {
  if (!m_error_interaction) return;
  m_error_interaction->close();
  m_error_interaction.reset();
}

void View_Qml::create_error_interaction_modal(const std::string& message, const std::string& translation_context,
                                              unsigned options) {
  close_status_window();
  mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "ENTRY create_error_interaction_modal: %s", message.c_str());
  const QString text = QString::fromUtf8(message.c_str());
  const QString context = QString::fromUtf8(translation_context.c_str());
  if (m_handoff->on_interface_thread()) {
    // Shown here and now: taking the request lock could wait for a worker's
    // dialog that only this thread can close.
    run_modal_error(text, context, options);
    return;
  }
  std::lock_guard<std::mutex> one_at_a_time(m_modal_mutex);
  {
    std::lock_guard<std::mutex> lock(m_pending_mutex);
    m_modal_pending = true;
  }
  m_handoff->run(
      [this, text, context, options] { emit create_error_interaction_modal_signal(text, context, options); });
  std::unique_lock<std::mutex> lock(m_pending_mutex);
  m_pending_cond.wait(lock, [this] { return !m_modal_pending; });
}

void View_Qml::create_warning_interaction_modal(const std::string& message, const std::string& translation_context) {
  create_error_interaction_modal(message, translation_context, ErrorInteraction::kOptionAlert);
}

void View_Qml::create_error_interaction_modal_slot(QString err_message, QString translation_context, uint options) {
  run_modal_error(err_message, translation_context, options);
  std::lock_guard<std::mutex> lock(m_pending_mutex);
  m_modal_pending = false;
  m_pending_cond.notify_all();
}

void View_Qml::run_modal_error(const QString& message, const QString& translation_context, uint options) {
  mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "ENTRY create_error_interaction_modal_slot");
  const QString text = translated(utf8(translation_context), utf8(message));
  // A request made inside an open dialog nests; the outer one comes back.
  auto previous = m_modal_error_interaction;
  auto dialog = std::make_shared<ErrorInteraction_Qt>(utf8(text));
  m_modal_error_interaction = dialog;
  QApplication::restoreOverrideCursor();
  dialog->setFixedSize(dialog->width(), dialog->height());
  dialog->setOptions(options);
  dialog->exec();
  m_modal_error_interaction = previous;
}

void View_Qml::debug_traverse_filesystem(const QString& dir, int indent) {
  const QDir directory(dir);
  for (const QFileInfo& entry : directory.entryInfoList()) {
    const int blanks = std::min(indent, 98);
    std::printf("%*s%s%s\n", blanks, "", entry.fileName().toUtf8().constData(), entry.isDir() ? "/" : "");
    if (entry.isDir()) debug_traverse_filesystem(entry.filePath(), indent + 2);
  }
}
