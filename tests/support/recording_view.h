// A View for headless tests: the pre-session view is a
// ScriptedPreSessionView, and every status or modal message is recorded
// (kind, text, context) and returns at once. Safe to call from any thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "scripted_pre_session_view.h"
#include "view.h"

namespace test_support {

class RecordingView : public View {
 public:
  struct Message {
    std::string kind;  // "error", "error_detail", "modal", "warning"
    std::string text;
    std::string context;
    unsigned options = 0;
  };

  RecordingView();  // owns a new ScriptedPreSessionView

  ScriptedPreSessionView& scripted() const;
  std::vector<Message> messages() const;
  // "show_status", "close_status", "wait_cursor", "restore_cursor", "exit".
  std::vector<std::string> calls() const;

  std::string ui_type() const override { return "test"; }
  InSessionView* get_new_insession_view_instance() const override { return nullptr; }
  void release_insession_view_instance(InSessionView** view) const override;
  StatusInteraction* get_status_interaction() const override;
  void show_status_window() override;
  void close_status_window() override;
  void set_wait_cursor() override;
  void restore_cursor() override;
  int exec_view() override { return 0; }
  void exit_view() override;
  void create_error_interaction(const std::string& message, const std::string& context) override;
  void create_error_interaction(const std::string& text, const std::string& detail,
                                const std::string& context) override;
  void create_error_interaction_modal(const std::string& message, const std::string& context,
                                      unsigned options) override;
  void create_warning_interaction_modal(const std::string& message, const std::string& context) override;

 private:
  void record(Message message);
  void call(const char* name);

  mutable std::mutex m_mutex;
  std::vector<Message> m_messages;
  std::vector<std::string> m_calls;
};

}  // namespace test_support
