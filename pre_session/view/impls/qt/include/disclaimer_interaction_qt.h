// The broker's disclaimer with the security indicator, accepted with OK.
// Simple formatting is kept; nothing is loaded and no link is followed.
#pragma once

#include "disclaimer_interaction.h"
#include "ui_disclaimer_interaction.h"
#include "widget_interaction.h"

class DisclaimerInteraction_Qt : public WidgetSecurityInteraction<DisclaimerInteraction> {
 public:
  explicit DisclaimerInteraction_Qt(std::string text);

  const Ui_disclaimer_interactionClass& form() const { return m_ui; }

 private:
  Ui_disclaimer_interactionClass m_ui;
};
