/*
 * Builds the smart-card PIN dialog with security indicator labels and OK/Cancel buttons, and
 * empties the PIN field at every show and on every rejection. pin() removes the PIN from the field
 * through take_secret. Focus goes to the PIN field or to the buttons, as
 * dialog_rules::smartcard_pin_focus decides from whether the field is empty.
 */
#include "smartcard_pin_interaction_qt.h"

#include "dialog_buttons.h"
#include "dialog_rules.h"
#include "secret_field.h"

SmartcardPinInteraction_Qt::SmartcardPinInteraction_Qt(std::weak_ptr<SettingsManager> settings)
    : WidgetSecurityInteraction(std::move(settings)) {
  m_ui.setupUi(this);
  set_security_labels(m_ui.imgSecurity, m_ui.lblServer);
  setWindowTitle(QStringLiteral("Vorlane Kovra Client"));
  add_ok_cancel_buttons(m_ui.buttonBox);
  // Rejecting clears the PIN, so a cancelled entry never stays in the reused dialog.
  QObject::connect(this, &QDialog::rejected, m_ui.pin_lineEdit, &QLineEdit::clear);
}

void SmartcardPinInteraction_Qt::show_interaction() {
  m_ui.pin_lineEdit->clear();
  setVisible(true);
}

std::string SmartcardPinInteraction_Qt::pin() const { return take_secret(m_ui.pin_lineEdit); }

void SmartcardPinInteraction_Qt::set_pin(const std::string& pin) { m_ui.pin_lineEdit->setText(qt_text(pin)); }

void SmartcardPinInteraction_Qt::set_widget_focus() {
  if (dialog_rules::smartcard_pin_focus(m_ui.pin_lineEdit->text().isEmpty()) == dialog_rules::Focus::secret)
    m_ui.pin_lineEdit->setFocus(Qt::OtherFocusReason);
  else
    m_ui.buttonBox->setFocus(Qt::OtherFocusReason);
}
