/*
 * Fills the certificate viewer from an X509CertInfo. Each subject, issuer and validity field goes
 * into its own label, and the two fingerprints are regrouped into space-separated blocks of four
 * before they are shown.
 */
#include "cert_view_interaction_qt.h"

#include "dialog_rules.h"

CertViewInteraction_Qt::CertViewInteraction_Qt(Security::X509CertInfo cert) {
  m_ui.setupUi(this);
  setWindowTitle(QStringLiteral("Vorlane Kovra Client"));
  m_ui.lblFingerprintSHA1->setText(dialog_rules::format_fingerprint(qt_text(cert.sha1_fingerprint)));
  m_ui.lblFingerprintMD5->setText(dialog_rules::format_fingerprint(qt_text(cert.md5_fingerprint)));
  m_ui.lblIssuedToCommonName->setText(qt_text(cert.subject_cn));
  m_ui.lblIssuedToOrganization->setText(qt_text(cert.subject_o));
  m_ui.lblIssuedToOrganisationalUnit->setText(qt_text(cert.subject_ou));
  m_ui.lblIssuedToSerialNumber->setText(qt_text(cert.serial_number));
  m_ui.lblIssuedByCommonName->setText(qt_text(cert.issuer_cn));
  m_ui.lblIssuedByOrganization->setText(qt_text(cert.issuer_o));
  m_ui.lblIssuedByOrganisationalUnit->setText(qt_text(cert.issuer_ou));
  m_ui.lblValidityIssuedOnDate->setText(qt_text(cert.not_before));
  m_ui.lblValidityExpiresOnDate->setText(qt_text(cert.not_after));
  // The fingerprint labels are resized to their new texts first, so that the dialog's adjustSize
  // below takes their new widths into account.
  m_ui.lblFingerprintSHA1->adjustSize();
  m_ui.lblFingerprintMD5->adjustSize();
  adjustSize();
}
