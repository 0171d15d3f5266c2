/*
 * Implements the new-PIN dialog: two PIN fields that must match before OK is enabled.
 * verify_matching_PINs keeps a mismatch label in step after every user edit and every clearing.
 */
#include "enter_pin_interaction_qt.h"

#include <QPushButton>

#include "dialog_rules.h"
#include "secret_field.h"

EnterPinInteraction_Qt::EnterPinInteraction_Qt(std::weak_ptr<SettingsManager> settings)
    : WidgetInteraction(std::move(settings)) {
  m_ui.setupUi(this);
  setWindowTitle(QStringLiteral("Vorlane Kovra Client"));
  // OK starts disabled, matching the check on two empty fields.
  m_ui.buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
  m_ui.mismatch_message_label->setVisible(false);
  // textEdited fires only for the user's own edits, so set_pin1 and set_pin2 do not re-run the
  // check.
  connect(m_ui.pin_lineEdit, &QLineEdit::textEdited, this, &EnterPinInteraction_Qt::verify_matching_PINs);
  connect(m_ui.pin_lineEdit_2, &QLineEdit::textEdited, this, &EnterPinInteraction_Qt::verify_matching_PINs);
  connect(this, &QDialog::rejected, this, &EnterPinInteraction_Qt::clear_pins);
}

void EnterPinInteraction_Qt::clear_pins() {
  m_ui.pin_lineEdit->clear();
  m_ui.pin_lineEdit_2->clear();
  // clear() emits no textEdited, so the check is run here to hide the label and disable OK again.
  verify_matching_PINs();
}

void EnterPinInteraction_Qt::show_interaction() {
  clear_pins();
  setVisible(true);
}

std::string EnterPinInteraction_Qt::pin1() const { return take_secret(m_ui.pin_lineEdit); }

void EnterPinInteraction_Qt::set_pin1(const std::string& pin) { m_ui.pin_lineEdit->setText(qt_text(pin)); }

std::string EnterPinInteraction_Qt::pin2() const { return take_secret(m_ui.pin_lineEdit_2); }

void EnterPinInteraction_Qt::set_pin2(const std::string& pin) { m_ui.pin_lineEdit_2->setText(qt_text(pin)); }

void EnterPinInteraction_Qt::set_widget_focus() {
  if (dialog_rules::new_pin_focus(m_ui.pin_lineEdit->text().isEmpty()) == dialog_rules::Focus::secret)
    m_ui.pin_lineEdit->setFocus(Qt::OtherFocusReason);
  else
    m_ui.buttonBox->setFocus(Qt::OtherFocusReason);
}

void EnterPinInteraction_Qt::verify_matching_PINs() {
  const dialog_rules::PinCheck check =
      dialog_rules::check_pins(m_ui.pin_lineEdit->text(), m_ui.pin_lineEdit_2->text());
  m_ui.mismatch_message_label->setVisible(check.mismatch_shown);
  m_ui.buttonBox->button(QDialogButtonBox::Ok)->setEnabled(check.ok_enabled);
}
