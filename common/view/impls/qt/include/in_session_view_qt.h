// The in-session view of the widget and declarative skins: a thin handle on
// the View that makes the widget skin's error dialogs.
#pragma once

#include <string>

#include "error_interaction_qt.h"
#include "in_session_view.h"
#include "view.h"

class InSessionView_Qt : public InSessionView {
 public:
  explicit InSessionView_Qt(View* view) : m_view(view) {}

  StatusInteraction* get_status_interaction() override { return m_view->get_status_interaction(); }
  ErrorInteraction* get_error_interaction(const std::string& message) override {
    return new ErrorInteraction_Qt(message);
  }

 private:
  View* m_view;  // not owned
};
