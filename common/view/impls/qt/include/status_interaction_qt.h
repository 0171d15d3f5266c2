// The status window: the header, a progress message and a running busy bar,
// with Cancel. One per View_Qt, shown and hidden by it.
#pragma once

#include "status_interaction.h"
#include "ui_status_interaction.h"
#include "widget_interaction.h"

class StatusInteraction_Qt : public WidgetInteraction<StatusInteraction> {
  Q_OBJECT

 public:
  StatusInteraction_Qt();

  // Shows the text unchanged (the callers translate it); the context is not used.
  void set_my_status_text(const std::string& text, const std::string& translation_context) override;

  QString status_text() const { return m_ui.status_message_label->text(); }

 private:
  Ui_status_interactionClass m_ui;
};
