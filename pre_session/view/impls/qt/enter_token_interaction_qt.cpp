/*
 * Implements the SecurID next-token dialog: one token field, cleared on each showing and on
 * reject, with Cancel and OK added by the shared button helpers.
 */
#include "enter_token_interaction_qt.h"

#include "dialog_buttons.h"
#include "dialog_rules.h"
#include "secret_field.h"

EnterTokenInteraction_Qt::EnterTokenInteraction_Qt() {
  m_ui.setupUi(this);
  setWindowTitle(QStringLiteral("Vorlane Kovra Client"));
  // OK becomes the default button; Cancel is added before it.
  add_ok_cancel_buttons(m_ui.buttonBox);
  connect(this, &QDialog::rejected, m_ui.token_lineEdit, &QLineEdit::clear);
}

void EnterTokenInteraction_Qt::show_interaction() {
  m_ui.token_lineEdit->clear();
  setVisible(true);
}

std::string EnterTokenInteraction_Qt::token() const { return take_secret(m_ui.token_lineEdit); }

void EnterTokenInteraction_Qt::set_token(const std::string& token) {
  m_ui.token_lineEdit->setText(qt_text(token));
}

void EnterTokenInteraction_Qt::set_widget_focus() {
  // When a token is already entered, the dialog keeps whatever focus it has.
  if (dialog_rules::token_focus(m_ui.token_lineEdit->text().isEmpty()) == dialog_rules::Focus::secret)
    m_ui.token_lineEdit->setFocus(Qt::OtherFocusReason);
}
