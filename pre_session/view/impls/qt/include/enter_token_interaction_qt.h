// The next SecurID token code.
#pragma once

#include "enter_token_interaction.h"
#include "ui_enter_token_interaction.h"
#include "widget_interaction.h"

class EnterTokenInteraction_Qt : public WidgetInteraction<EnterTokenInteraction> {
 public:
  EnterTokenInteraction_Qt();

  // Showing starts with an empty token field.
  void show_interaction() override;

  // The code, which leaves the field as it is read.
  std::string token() const override;
  void set_token(const std::string& token) override;
  void set_widget_focus() override;

  const Ui_enter_token_interactionClass& form() const { return m_ui; }

 private:
  Ui_enter_token_interactionClass m_ui;
};
