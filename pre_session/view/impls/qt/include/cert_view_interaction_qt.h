// The certificate's fields, shown modally from the certificate-failure dialog.
// Every field is shown as plain text: the certificate comes from the server.
#pragma once

#include "basic_interaction_impl_qt.h"
#include "kovra_security.h"
#include "ui_cert_view_interaction.h"

class CertViewInteraction_Qt : public BasicInteractionImpl_Qt {
 public:
  explicit CertViewInteraction_Qt(Security::X509CertInfo cert);

  const Ui_cert_view_interaction& form() const { return m_ui; }

 private:
  Ui_cert_view_interaction m_ui;
};
