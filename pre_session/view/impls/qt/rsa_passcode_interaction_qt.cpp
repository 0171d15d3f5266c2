/*
 * Builds the SecurID passcode dialog with its security indicator labels and OK/Cancel buttons, and
 * empties the passcode field at every show and on every rejection. The passcode is read through
 * take_secret, so reading it empties the field, while the user name is read as typed. Focus goes
 * where dialog_rules decides from which fields are empty.
 */
#include "rsa_passcode_interaction_qt.h"

#include "dialog_buttons.h"
#include "dialog_rules.h"
#include "secret_field.h"

RSAPasscodeInteraction_Qt::RSAPasscodeInteraction_Qt() {
  m_ui.setupUi(this);
  setWindowTitle(QStringLiteral("Vorlane Kovra Client"));
  set_security_labels(m_ui.imgSecurity, m_ui.lblServer);
  add_ok_cancel_buttons(m_ui.buttonBox);
  // A rejected dialog forgets what was typed.
  QObject::connect(this, &QDialog::rejected, m_ui.passcode_lineEdit, &QLineEdit::clear);
}

void RSAPasscodeInteraction_Qt::show_interaction() {
  m_ui.passcode_lineEdit->clear();
  setVisible(true);
}

// A read-only user name is also disabled, so it can be neither edited nor focused; passing false
// restores both.
void RSAPasscodeInteraction_Qt::set_readonly_username(bool on) {
  m_ui.username_lineEdit->setReadOnly(on);
  m_ui.username_lineEdit->setEnabled(!on);
}

std::string RSAPasscodeInteraction_Qt::username() const { return std_text(m_ui.username_lineEdit->text()); }

void RSAPasscodeInteraction_Qt::set_username(const std::string& user) {
  m_ui.username_lineEdit->setText(qt_text(user));
}

std::string RSAPasscodeInteraction_Qt::passcode() const { return take_secret(m_ui.passcode_lineEdit); }

void RSAPasscodeInteraction_Qt::set_passcode(const std::string& passcode) {
  m_ui.passcode_lineEdit->setText(qt_text(passcode));
}

void RSAPasscodeInteraction_Qt::set_widget_focus() {
  using dialog_rules::Focus;
  // dialog_rules::passcode_focus decides from the emptiness of the two fields; any answer other
  // than the two fields puts focus on the button box.
  switch (dialog_rules::passcode_focus(m_ui.username_lineEdit->text().isEmpty(),
                                       m_ui.passcode_lineEdit->text().isEmpty())) {
    case Focus::user_name: m_ui.username_lineEdit->setFocus(Qt::OtherFocusReason); break;
    case Focus::secret: m_ui.passcode_lineEdit->setFocus(Qt::OtherFocusReason); break;
    default: m_ui.buttonBox->setFocus(Qt::OtherFocusReason); break;
  }
}
