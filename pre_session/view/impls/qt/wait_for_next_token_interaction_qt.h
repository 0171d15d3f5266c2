// Tells the user to wait for the token's next code and press OK (Escape still
// rejects).
#pragma once

#include "basic_interaction_impl_qt.h"
#include "ui_wait_for_next_token_interaction.h"
#include "wait_for_next_token_interaction.h"

class WaitForNextTokenInteraction_Qt : public BasicInteractionImpl_Qt, public WaitForNextTokenInteraction {
 public:
  explicit WaitForNextTokenInteraction_Qt(std::weak_ptr<SettingsManager> settings);

  // Showing and hiding only toggle visibility; there are no fields to reset.
  void show_interaction() override { setVisible(true); }
  void hide_interaction() override { setVisible(false); }
  // Forwards to the Qt base, so both bases give the same answer.
  EResultType result_interaction() const override { return BasicInteractionImpl_Qt::result_interaction(); }
  bool isFinished() const override { return m_finished; }
  void setFinished(bool finished) override { m_finished = finished; }
  // With no field to fill, focus always goes to the button box.
  void set_widget_focus() override { m_ui.buttonBox->setFocus(Qt::OtherFocusReason); }

  const Ui_wait_for_next_token_interactionClass& form() const { return m_ui; }

 private:
  Ui_wait_for_next_token_interactionClass m_ui;
};
