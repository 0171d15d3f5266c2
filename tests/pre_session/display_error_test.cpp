// How the states show a failed broker request: the label in the log, the
// text shown, the kind handed to the view, and a wait that pumps only the
// view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bidi_check.h"
#include "log_capture.h"
#include "scripted_pre_session_view.h"
#include "state_bases.h"

using test_support::Answer;
using test_support::Kind;

namespace {

// One way to show an error: the kind, cast to ErrorType, the step and reason from the broker, the
// label expected in the log, and the text expected on screen.
struct Row {
  const char* name;
  int kind;
  const char* step;
  const char* reason;
  const char* label;
  const char* shown;
};

class DisplayError : public ::testing::TestWithParam<Row> {};

TEST_P(DisplayError, LogsTheStepAndReasonAndShowsTheMessageUntilClosed) {
  const Row& row = GetParam();
  test_support::ScriptedPreSessionView view;
  // The error dialog is closed on its third pass, and display_broker_error waits until then.
  view.script(Kind::kError, Answer(Interaction::kAccepted, 3));
  test_support::LogCapture log;

  // The step and reason are what the log line and, except for catastrophic errors, the shown text
  // are built from.
  display_broker_error(view, ConnectionBrokerClient::Result(true, false, row.step, row.reason),
                       static_cast<ErrorInteraction::ErrorType>(row.kind));

  ASSERT_EQ(1u, log.entries().size());
  const zorv_event::Entry line = log.entries()[0];
  EXPECT_EQ(134, line.category);
  EXPECT_EQ(1, line.level);
  EXPECT_EQ(0, line.code);
  // The log line is built as "[label] step: reason". For the catastrophic row, for example, it is
  // "[CATASTROPHIC] send_hello: connection reset", while the screen shows only the fixed text.
  EXPECT_EQ(std::string("[") + row.label + "] " + row.step + ": " + row.reason, line.text);
  EXPECT_EQ((std::vector<std::string>{row.shown}), view.shown_texts());
  // No directional isolate opened in the shown text is left unclosed.
  EXPECT_EQ(0, test_support::bidi_left_open(view.shown_texts().at(0)));
  // The kind is passed to the view exactly as given, so 7 arrives as 7, although the row expects
  // it to be logged and shown like an info.
  EXPECT_EQ((std::vector<int>{row.kind}), view.error_kinds());
  EXPECT_EQ(3, view.update_count());  // returned once the user closed it
  // The dialog is requested and given its text before being shown, and the call returns only after
  // the accepted finish.
  EXPECT_EQ((std::vector<std::string>{"request get_error_interaction", std::string("text error ") + row.shown,
                                      "show error", "finish error accepted"}),
            view.transcript());
}

// Catastrophic kinds replace step and reason with a fixed text even when both are empty. Other
// kinds wrap the reason in isolate marks and drop override and isolate-end characters found inside
// it.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DisplayError,
    ::testing::Values(
        Row{"info", 0, "Login", "bad password", "INFO", "Login: \u2068bad password\u2069"},
        Row{"alert", 1, "Login", "bad password", "WARNING", "Login: \u2068bad password\u2069"},
        Row{"error", 2, "Connect to desktop", "no desktop", "ERROR", "Connect to desktop: \u2068no desktop\u2069"},
        Row{"catastrophic", 3, "send_hello", "connection reset", "CATASTROPHIC", "Connection to the broker lost."},
        Row{"catastrophic_empty", 3, "", "", "CATASTROPHIC", "Connection to the broker lost."},
        Row{"out_of_range", 7, "Login", "bad password", "INFO", "Login: \u2068bad password\u2069"},
        Row{"empty_texts", 2, "", "", "ERROR", ": "},
        // The broker's words cannot turn what the dialog shows after them.
        Row{"override_in_the_reason", 2, "Login", "\u202ebad password", "ERROR", "Login: \u2068bad password\u2069"},
        Row{"isolate_end_in_the_reason", 2, "Login", "\u2069\u202ebad", "ERROR", "Login: \u2068bad\u2069"}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
