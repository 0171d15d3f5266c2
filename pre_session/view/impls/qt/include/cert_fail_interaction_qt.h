// A broker certificate that cannot be trusted. Allowed to continue, the dialog
// warns and offers to connect insecurely (Cancel is the default); otherwise it
// reports the failure and offers only Close. Either way the certificate's
// fields can be viewed.
#pragma once

#include "cert_fail_interaction.h"
#include "kovra_security.h"
#include "ui_cert_fail_interaction.h"
#include "widget_interaction.h"

class QPushButton;

class CertFailInteraction_Qt : public WidgetSecurityInteraction<CertFailInteraction> {
  Q_OBJECT

 public:
  CertFailInteraction_Qt(bool allow_to_continue, const std::string& message, Security::X509CertInfo cert,
                         const std::string& host);
  ~CertFailInteraction_Qt() override;

  const Ui_cert_fail_interaction& form() const { return *m_ui; }
  bool allows_continuing() const { return m_allow_to_continue; }

 private slots:
  void show_certificate_button_clicked_slot();

 private:
  Ui_cert_fail_interaction* m_ui;
  Security::X509CertInfo m_cert;
  bool m_allow_to_continue;
};
