// The error dialog: an icon, a message and OK, titled as information, alert
// or error. The message is shown as plain text: it may carry a broker's words.
#pragma once

#include "error_interaction.h"
#include "ui_error_interaction.h"
#include "widget_interaction.h"

class ErrorInteraction_Qt : public WidgetInteraction<ErrorInteraction> {
  Q_OBJECT

 public:
  explicit ErrorInteraction_Qt(const std::string& message);

  // Only the low two bits count: 1 information, 2 alert; 0 and 3 change
  // nothing. The message stays.
  void setOptions(unsigned options) override;
  void setErrorMsg(const std::string& text) override;
  void setInfoMsg(const std::string& text) override;
  void setWarningMsg(const std::string& text) override;

  QString message() const { return m_ui.lblErrorMessage->text(); }
  ErrorType kind() const { return m_kind; }

 private:
  void set_kind(ErrorType kind);

  Ui_error_interactionClass m_ui;
  ErrorType m_kind = kError;
};
