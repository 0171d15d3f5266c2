/*
 * Implements the domain login dialog: a user name, a password and a domain combo box, with the
 * last used user name and domain read from and written to the bound settings. The view fills the
 * dialog through the setters. load_recent_login_details fills only an empty user name. Accepting
 * stores the details, while any other close clears the password.
 */
#include "domain_login_interaction_qt.h"

#include "dialog_rules.h"
#include "secret_field.h"
#include "settings_manager.h"
#include "zorv_event.h"

DomainLoginInteraction_Qt::DomainLoginInteraction_Qt(std::weak_ptr<SettingsManager> settings)
    : WidgetSecurityInteraction(std::move(settings)) {
  m_ui.setupUi(this);
  set_security_labels(m_ui.imgSecurity, m_ui.lblServer);
  setWindowTitle(QStringLiteral("Vorlane Kovra Client"));
  connect(this, &QDialog::accepted, this, &DomainLoginInteraction_Qt::save_recent_login_details);
  // finished is emitted for accept and reject alike; the slot tells them apart by the result.
  connect(this, &QDialog::finished, this, &DomainLoginInteraction_Qt::forget_password_on_reject);
}

void DomainLoginInteraction_Qt::bind(std::weak_ptr<SettingsManager> manager) { settings = std::move(manager); }

void DomainLoginInteraction_Qt::show_interaction() {
  // Each showing starts with an empty password, whatever an earlier run left in the field.
  m_ui.password_lineEdit->clear();
  setVisible(true);
}

void DomainLoginInteraction_Qt::set_readonly_username(bool readonly) {
  m_ui.username_lineEdit->setReadOnly(readonly);
  // Disabling the field as well takes it out of the focus chain.
  m_ui.username_lineEdit->setEnabled(!readonly);
}

std::string DomainLoginInteraction_Qt::username() const { return std_text(m_ui.username_lineEdit->text()); }

void DomainLoginInteraction_Qt::set_username(const std::string& user) {
  m_ui.username_lineEdit->setText(qt_text(user));
}

std::string DomainLoginInteraction_Qt::password() const { return take_secret(m_ui.password_lineEdit); }

void DomainLoginInteraction_Qt::set_password(const std::string& password) {
  m_ui.password_lineEdit->setText(qt_text(password));
}

std::string DomainLoginInteraction_Qt::domain() const { return std_text(m_ui.domain_comboBox->currentText()); }

void DomainLoginInteraction_Qt::set_domains(const std::vector<std::string>& domains, int index) {
  QComboBox* box = m_ui.domain_comboBox;
  box->clear();
  for (const std::string& domain : domains) box->addItem(qt_text(domain));
  // An index outside the new list selects nothing (-1) rather than the first entry.
  box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

int DomainLoginInteraction_Qt::select_domain(const std::string& domain) {
  if (domain.empty()) return -1;
  mZORV_EVENT_LOG_MESSAGE(134, 2, 0, "%s: Non-empty domain", "select_domain");
  // MatchFixedString compares case-insensitively, so CORP finds corp. On no match the current
  // selection stays and -1 is returned.
  const int found = m_ui.domain_comboBox->findText(qt_text(domain), Qt::MatchFixedString);
  if (found < 0) return -1;
  mZORV_EVENT_LOG_MESSAGE(134, 2, 0, "%s: : Found the domain name at index %d", "select_domain", found);
  m_ui.domain_comboBox->setCurrentIndex(found);
  return found;
}

void DomainLoginInteraction_Qt::load_recent_login_details() {
  // A user name already set by the view wins over the remembered one. With the settings gone,
  // nothing is loaded.
  if (!m_ui.username_lineEdit->text().isEmpty()) return;
  const std::shared_ptr<SettingsManager> manager = settings.lock();
  if (!manager) return;
  const domain_login_details recent = manager->mru_domain_login_details();
  if (recent.user_name.empty()) return;
  mZORV_EVENT_LOG_MESSAGE(134, 2, 0, "%s: Non-empty username", "load_recent_login_details");
  m_ui.username_lineEdit->setText(qt_text(recent.user_name));
  // A remembered domain that is missing from the list leaves the selection unchanged.
  if (!recent.domain.empty()) select_domain(recent.domain);
}

void DomainLoginInteraction_Qt::set_widget_focus() {
  using dialog_rules::Focus;
  // Example: a filled user name and an empty password give the password field. With both filled,
  // three domains give the buttons, and none gives the domain field.
  switch (dialog_rules::login_focus(m_ui.username_lineEdit->text().isEmpty(),
                                    m_ui.password_lineEdit->text().isEmpty(), m_ui.domain_comboBox->count())) {
    case Focus::user_name: m_ui.username_lineEdit->setFocus(Qt::OtherFocusReason); break;
    case Focus::secret: m_ui.password_lineEdit->setFocus(Qt::OtherFocusReason); break;
    case Focus::domain: m_ui.domain_comboBox->setFocus(Qt::OtherFocusReason); break;
    default: m_ui.buttonBox->setFocus(Qt::OtherFocusReason); break;
  }
}

void DomainLoginInteraction_Qt::save_recent_login_details() {
  const std::shared_ptr<SettingsManager> manager = settings.lock();
  if (!manager) return;
  domain_login_details details;
  details.user_name = std_text(m_ui.username_lineEdit->text());
  details.domain = std_text(m_ui.domain_comboBox->currentText());
  manager->set_mru_domain_login_details(details);
}

void DomainLoginInteraction_Qt::forget_password_on_reject(int result) {
  if (result != QDialog::Accepted) m_ui.password_lineEdit->clear();
}
