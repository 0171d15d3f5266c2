// The broker's disclaimer with the security indicator, accepted with OK.
// Simple formatting is kept; nothing is loaded and no link is followed.
#pragma once

#include "basic_interaction_impl_qt.h"
#include "disclaimer_interaction.h"
#include "ui_disclaimer_interaction.h"

class DisclaimerInteraction_Qt : public DisclaimerInteraction, public BasicInteractionImpl_Qt {
 public:
  explicit DisclaimerInteraction_Qt(std::string text);

  void show_interaction() override { setVisible(true); }
  void hide_interaction() override { setVisible(false); }
  EResultType result_interaction() const override { return BasicInteractionImpl_Qt::result_interaction(); }
  bool isFinished() const override { return m_finished; }
  void setFinished(bool finished) override { m_finished = finished; }

  void setSecurityIndicator(ESecurityLevel level, const std::string& server) override {
    set_security_indicator(level, server);
  }
  ESecurityLevel security_level() const override { return m_security_level; }
  std::string security_text() const override { return server_label_text(); }

  const Ui_disclaimer_interactionClass& form() const { return m_ui; }

 private:
  Ui_disclaimer_interactionClass m_ui;
};
