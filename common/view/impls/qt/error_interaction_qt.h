// The error dialog: an icon, a message and OK, titled as information, alert
// or error. The message is shown as plain text: it may carry a broker's words.
#pragma once

#include "basic_interaction_impl_qt.h"
#include "error_interaction.h"
#include "ui_error_interaction.h"

class ErrorInteraction_Qt : public BasicInteractionImpl_Qt, public ErrorInteraction {
  Q_OBJECT

 public:
  explicit ErrorInteraction_Qt(const std::string& message);

  // Only the low two bits count: 1 information, 2 alert; 0 and 3 change
  // nothing. The message stays.
  void setOptions(unsigned options) override;
  void setErrorMsg(const std::string& text) override;
  void setInfoMsg(const std::string& text) override;
  void setWarningMsg(const std::string& text) override;

  void show_interaction() override { setVisible(true); }
  void hide_interaction() override { setVisible(false); }
  EResultType result_interaction() const override { return BasicInteractionImpl_Qt::result_interaction(); }
  bool isFinished() const override { return m_finished; }
  void setFinished(bool finished) override { m_finished = finished; }

  QString message() const { return m_ui.lblErrorMessage->text(); }
  ErrorType kind() const { return m_kind; }

 private:
  void set_kind(ErrorType kind);

  Ui_error_interactionClass m_ui;
  ErrorType m_kind = kError;
};
