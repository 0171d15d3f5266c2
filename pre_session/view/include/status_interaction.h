// The one progress window of the program, shared by both phases.
#pragma once

#include <string>

#include "interaction.h"

class StatusInteraction : public Interaction {
 public:
  // Shows the text as the current progress message; the skin translates it in
  // the given context.
  virtual void set_my_status_text(const std::string& text, const std::string& translation_context) = 0;

  // Logs "status: <text>" and then shows it. Every status text the user sees
  // also reaches the log this way, so callers must never pass a secret.
  void set_status_text(const std::string& text, const std::string& translation_context);
};
