// The in-session side's access to the View's dialogs. Each skin's View hands
// out a new one bound to itself and takes it back when the session ends.
#pragma once

#include <string>

class StatusInteraction;
class ErrorInteraction;

class InSessionView {
 public:
  virtual ~InSessionView() = default;
  // The View's shared status window; the View keeps it.
  virtual StatusInteraction* get_status_interaction() = 0;
  // A new error dialog showing the message; the caller owns it.
  virtual ErrorInteraction* get_error_interaction(const std::string& message) = 0;
};
