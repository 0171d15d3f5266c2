// A broker certificate that cannot be trusted. Allowed to continue, the dialog
// warns and offers to connect insecurely (Cancel is the default); otherwise it
// reports the failure and offers only Close. Either way the certificate's
// fields can be viewed.
#pragma once

#include "basic_interaction_impl_qt.h"
#include "cert_fail_interaction.h"
#include "kovra_security.h"
#include "ui_cert_fail_interaction.h"

class QPushButton;

class CertFailInteraction_Qt : public BasicInteractionImpl_Qt, public CertFailInteraction {
  Q_OBJECT

 public:
  CertFailInteraction_Qt(bool allow_to_continue, const std::string& message, Security::X509CertInfo cert,
                         const std::string& host);
  ~CertFailInteraction_Qt() override;

  void show_interaction() override { setVisible(true); }
  void hide_interaction() override { setVisible(false); }
  EResultType result_interaction() const override { return BasicInteractionImpl_Qt::result_interaction(); }
  bool isFinished() const override { return m_finished; }
  void setFinished(bool finished) override { m_finished = finished; }

  // This form has no indicator: nothing is shown and the level stays.
  void setSecurityIndicator(ESecurityLevel level, const std::string& server) override {
    set_security_indicator(level, server);
  }
  ESecurityLevel security_level() const override { return m_security_level; }
  std::string security_text() const override { return server_label_text(); }

  const Ui_cert_fail_interaction& form() const { return *m_ui; }
  bool allows_continuing() const { return m_allow_to_continue; }

 private slots:
  void show_certificate_button_clicked_slot();

 private:
  Ui_cert_fail_interaction* m_ui;
  Security::X509CertInfo m_cert;
  bool m_allow_to_continue;
};
