// The Windows login page: domain drop-down, user name, password and LOGIN,
// with the security of the connection to the broker. The drop-down
// ("domain_combo_box", a StdComboBox) gets a string-list model when the page
// is shown. The page keeps no recent login details.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringListModel>

#include "domain_login_interaction.h"
#include "qml_page.h"

class QQuickItem;

class DomainLoginInteraction_Qml : public PageInteraction<DomainLoginInteraction> {
  Q_OBJECT
  Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY onUserNameChanged)
  Q_PROPERTY(QString passWord READ passWord WRITE setPassWord NOTIFY onPassWordChanged)
  Q_PROPERTY(QString url READ url NOTIFY onUrlChanged)
  Q_PROPERTY(int currentDomainIndex READ currentDomainIndex WRITE setCurrentDomainIndex NOTIFY
                 onCurrentDomainIndexChanged)
  Q_PROPERTY(int securityLevel READ securityLevel NOTIFY securityLevelChanged)

 public:
  enum SecurityLevel_Qml { SECURITY_ERROR = 0, SECURITY_ALERT = 1, SECURITY_GOOD = 2 };
  Q_ENUM(SecurityLevel_Qml)

  DomainLoginInteraction_Qml();

  // "DomainLogin" in com.vorlane.domainlogin 1.0 (for its enumeration; pages
  // cannot create it) and the meta-type "SecurityLevel".
  static void register_type();

  void show_interaction() override;

  // The server text is also shown above the inputs.
  void setSecurityIndicator(ESecurityLevel level, const std::string& server) override;
  ESecurityLevel security_level() const override { return m_security_level; }
  std::string security_text() const override { return m_security_text; }

  // The field keeps looking editable, but its edits no longer reach userName.
  void set_readonly_username(bool readonly) override { m_readonly_username = readonly; }
  std::string username() const override { return m_user_name.toStdString(); }
  void set_username(const std::string& user) override { setUserName(QString::fromStdString(user)); }
  // The password leaves the page (and its field) as it is read.
  std::string password() const override;
  void set_password(const std::string& password) override { setPassWord(QString::fromStdString(password)); }
  std::string domain() const override;
  // Replaces the list and sets the index without signal or range check.
  void set_domains(const std::vector<std::string>& domains, int index) override;
  int select_domain(const std::string& domain) override;
  void load_recent_login_details() override {}
  // The page chooses its focus when it loads.
  void set_widget_focus() override {}

  QString userName() const { return m_user_name; }
  QString passWord() const { return m_password; }
  QString url() const { return m_url; }
  int currentDomainIndex() const { return m_current_domain_index; }
  int securityLevel() const { return m_security_level; }
  void setUserName(const QString& name);
  void setPassWord(const QString& password);
  void setCurrentDomainIndex(int index);

 signals:
  void onUserNameChanged();
  void onPassWordChanged();
  void onUrlChanged();
  void onCurrentDomainIndexChanged();
  void securityLevelChanged();
  void addedDomain(QString domain_name);

 public slots:
  // Leaving the page without logging in forgets the password too.
  void onPrevious() { leave(kBack); }
  void onNext() { m_outcome.finish(kAccepted); }
  void onQuit() { leave(kRejected); }

 public:
  void setRejected() override { leave(kRejected); }

 private:
  void leave(EResultType result);
  void forget_password() const;

  QString m_user_name;
  mutable QString m_password;
  QString m_url;
  bool m_readonly_username = false;
  QStringList m_domains;
  QStringListModel m_domain_model;
  int m_current_domain_index = 0;
  ESecurityLevel m_security_level = kSecurityError;
  std::string m_security_text;
};

// The first item named name below item, depth first in pre-order (the item
// itself first); null when none is.
QQuickItem* find_quick_item(QQuickItem* item, const QString& name);
// Writes the item tree below item to standard output, one object name a line.
void iterate_quick_items(QQuickItem* item, int indent);
