#include "recording_view.h"

#include "status_interaction.h"

namespace test_support {

RecordingView::RecordingView() : View(new ScriptedPreSessionView) {}

ScriptedPreSessionView& RecordingView::scripted() const {
  return static_cast<ScriptedPreSessionView&>(*get_the_presession_view());
}

std::vector<RecordingView::Message> RecordingView::messages() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_messages;
}

std::vector<std::string> RecordingView::calls() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_calls;
}

void RecordingView::release_insession_view_instance(InSessionView** view) const {
  if (view) *view = nullptr;
}

StatusInteraction* RecordingView::get_status_interaction() const {
  return scripted().get_status_interaction();
}

void RecordingView::show_status_window() { call("show_status"); }
void RecordingView::close_status_window() { call("close_status"); }
void RecordingView::set_wait_cursor() { call("wait_cursor"); }
void RecordingView::restore_cursor() { call("restore_cursor"); }
void RecordingView::exit_view() { call("exit"); }

void RecordingView::create_error_interaction(const std::string& message, const std::string& context) {
  record({"error", message, context, 0});
}

void RecordingView::create_error_interaction(const std::string& text, const std::string& detail,
                                             const std::string& context) {
  record({"error_detail", text + ": " + detail, context, 0});
}

void RecordingView::create_error_interaction_modal(const std::string& message,
                                                   const std::string& context, unsigned options) {
  record({"modal", message, context, options});
}

void RecordingView::create_warning_interaction_modal(const std::string& message,
                                                     const std::string& context) {
  record({"warning", message, context, 2});
}

void RecordingView::record(Message message) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_messages.push_back(std::move(message));
}

void RecordingView::call(const char* name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.push_back(name);
}

}  // namespace test_support
