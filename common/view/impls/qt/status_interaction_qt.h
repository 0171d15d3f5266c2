// The status window: the header, a progress message and a running busy bar,
// with Cancel. One per View_Qt, shown and hidden by it.
#pragma once

#include "basic_interaction_impl_qt.h"
#include "status_interaction.h"
#include "ui_status_interaction.h"

class StatusInteraction_Qt : public BasicInteractionImpl_Qt, public StatusInteraction {
  Q_OBJECT

 public:
  StatusInteraction_Qt();

  // Shows the text unchanged (the callers translate it); the context is not used.
  void set_my_status_text(const std::string& text, const std::string& translation_context) override;

  void show_interaction() override { setVisible(true); }
  void hide_interaction() override { setVisible(false); }
  EResultType result_interaction() const override { return BasicInteractionImpl_Qt::result_interaction(); }
  bool isFinished() const override { return m_finished; }
  void setFinished(bool finished) override { m_finished = finished; }

  QString status_text() const { return m_ui.status_message_label->text(); }

 private:
  Ui_status_interactionClass m_ui;
};
