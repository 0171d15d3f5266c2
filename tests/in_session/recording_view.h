// A View for the session tests: it records the status texts, the modal
// messages and the cursor and loop requests, and answers every modal message
// at once. The event loop is a local one that exit_view ends.
#pragma once

#include <QEventLoop>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "error_interaction.h"
#include "in_session_view.h"
#include "status_interaction.h"
#include "view.h"

namespace in_session_test {

// One recorded modal message; warnings are stored with options 2, so both kinds compare by the
// same four fields.
struct Message {
  std::string kind;  // "error" or "warning"
  std::string text;
  std::string context;
  unsigned options;
  bool operator==(const Message& o) const {
    return kind == o.kind && text == o.text && context == o.context && options == o.options;
  }
};

class RecordingStatus : public StatusInteraction {
 public:
  // Each text is stored with its context in brackets, for example "Ready [main]"; the mutex lets
  // writers and texts() run on different threads.
  void set_my_status_text(const std::string& text, const std::string& context) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts.push_back(text + " [" + context + "]");
  }
  std::vector<std::string> texts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts;
  }
  void show_interaction() override {}
  void hide_interaction() override {}
  // The status never reports a result or finishes, and its show, hide and setFinished calls do
  // nothing.
  EResultType result_interaction() const override { return kNone; }
  bool isFinished() const override { return false; }
  void setFinished(bool) override {}

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_texts;
};

// Hands out the status it was given and never makes an error interaction, returning nullptr.
class RecordingInSessionView : public InSessionView {
 public:
  explicit RecordingInSessionView(StatusInteraction* status) : m_status(status) {}
  StatusInteraction* get_status_interaction() override { return m_status; }
  ErrorInteraction* get_error_interaction(const std::string&) override { return nullptr; }

 private:
  StatusInteraction* m_status;
};

class RecordingView : public View {
 public:
  RecordingView() : View(nullptr) {}

  std::string ui_type() const override { return "recording"; }
  // The method is const, so its counter is mutable; each view made here is to be handed back
  // through release_insession_view_instance.
  InSessionView* get_new_insession_view_instance() const override {
    ++in_session_views_made;
    return new RecordingInSessionView(&status);
  }
  // Only a non-null view is counted as released; the caller's pointer is then set to null.
  void release_insession_view_instance(InSessionView** view) const override {
    if (!view) return;
    if (*view) ++in_session_views_released;
    delete *view;
    *view = nullptr;
  }
  StatusInteraction* get_status_interaction() const override { return &status; }
  void show_status_window() override {}
  void close_status_window() override { ++status_closed; }
  void set_wait_cursor() override {}
  void restore_cursor() override { ++cursor_restored; }
  // If exit_view ran before the loop started, the flag makes this call return 0 at once instead of
  // blocking; exchange clears the flag, so the next call waits again.
  int exec_view() override {
    ++loops_run;
    if (m_exit_requested.exchange(false)) return 0;
    return m_loop.exec();
  }
  // A running loop is ended; otherwise the request is kept for the next exec_view.
  void exit_view() override {
    ++exits;
    if (m_loop.isRunning())
      m_loop.exit(0);
    else
      m_exit_requested = true;
  }
  void create_error_interaction(const std::string&, const std::string&) override {}
  void create_error_interaction(const std::string&, const std::string&, const std::string&) override {}
  void create_error_interaction_modal(const std::string& message, const std::string& context,
                                      unsigned options) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.push_back({"error", message, context, options});
  }
  void create_warning_interaction_modal(const std::string& message, const std::string& context) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.push_back({"warning", message, context, 2});
  }

  std::vector<Message> messages() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
  }

  // The status is mutable because the const get_status_interaction returns a pointer to it that
  // can be written through.
  mutable RecordingStatus status;
  mutable std::atomic<int> in_session_views_made{0};
  mutable std::atomic<int> in_session_views_released{0};
  std::atomic<int> status_closed{0};
  std::atomic<int> cursor_restored{0};
  std::atomic<int> loops_run{0};
  std::atomic<int> exits{0};

 private:
  mutable std::mutex m_mutex;
  std::vector<Message> m_messages;
  QEventLoop m_loop;
  std::atomic<bool> m_exit_requested{false};
};

}  // namespace in_session_test
