// The next SecurID token code.
#pragma once

#include "basic_interaction_impl_qt.h"
#include "enter_token_interaction.h"
#include "ui_enter_token_interaction.h"

class EnterTokenInteraction_Qt : public BasicInteractionImpl_Qt, public EnterTokenInteraction {
 public:
  EnterTokenInteraction_Qt();

  // Showing starts with an empty token field.
  void show_interaction() override;
  void hide_interaction() override { setVisible(false); }
  EResultType result_interaction() const override { return BasicInteractionImpl_Qt::result_interaction(); }
  bool isFinished() const override { return m_finished; }
  void setFinished(bool finished) override { m_finished = finished; }

  // The code, which leaves the field as it is read.
  std::string token() const override;
  void set_token(const std::string& token) override;
  void set_widget_focus() override;

  const Ui_enter_token_interactionClass& form() const { return m_ui; }

 private:
  Ui_enter_token_interactionClass m_ui;
};
