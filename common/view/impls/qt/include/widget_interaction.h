// The interaction operations as every widget dialog implements them on its
// dialog base: shown and hidden by visibility, the result of its last
// closing, the finished flag that the run loops poll; and, for the families
// with a security indicator, the indicator's three operations.
#pragma once

#include <string>

#include "basic_interaction_impl_qt.h"

template <typename Family>
class WidgetInteraction : public BasicInteractionImpl_Qt, public Family {
 public:
  using Family::Family;

  void show_interaction() override { setVisible(true); }
  void hide_interaction() override { setVisible(false); }
  Interaction::EResultType result_interaction() const override {
    return BasicInteractionImpl_Qt::result_interaction();
  }
  bool isFinished() const override { return m_finished; }
  void setFinished(bool finished) override { m_finished = finished; }
};

template <typename Family>
class WidgetSecurityInteraction : public WidgetInteraction<Family> {
 public:
  using WidgetInteraction<Family>::WidgetInteraction;
  using Level = SecurityIndicatorInteraction::ESecurityLevel;

  // Forms without the indicator's labels show nothing and keep the level.
  void setSecurityIndicator(Level level, const std::string& server) override {
    this->set_security_indicator(level, server);
  }
  Level security_level() const override { return this->m_security_level; }
  // The server label's text as shown, markup included.
  std::string security_text() const override { return this->server_label_text(); }
};
