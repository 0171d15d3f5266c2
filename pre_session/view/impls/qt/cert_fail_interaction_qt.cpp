#include "cert_fail_interaction_qt.h"

#include <QPushButton>

#include "cert_view_interaction_qt.h"
#include "dialog_rules.h"

CertFailInteraction_Qt::CertFailInteraction_Qt(bool allow_to_continue, const std::string& message,
                                               Security::X509CertInfo cert, const std::string& host)
    : m_ui(new Ui_cert_fail_interaction), m_cert(std::move(cert)), m_allow_to_continue(allow_to_continue) {
  m_ui->setupUi(this);
  // The keyboard starts on the safe answer. Focus given to the button box
  // would land on its first button, which may be " Co&nnect Insecurely ":
  // an auto-default button with the focus is the one Return and Space press.
  QWidget* first_focus = m_ui->buttonBox;
  setWindowTitle(QStringLiteral("Vorlane Kovra Client"));
  m_ui->lblDetailedInfo->setText(dialog_rules::capitalise_first(qt_text(message)));
  connect(m_ui->btnShowCertificate, &QPushButton::clicked, this,
          &CertFailInteraction_Qt::show_certificate_button_clicked_slot);
  if (allow_to_continue) {
    auto* insecure = new QPushButton(tr(" Co&nnect Insecurely "));
    insecure->setAutoDefault(true);
    insecure->setDefault(false);
    auto* cancel = new QPushButton(tr("&Cancel"));
    cancel->setAutoDefault(true);
    cancel->setDefault(true);
    m_ui->buttonBox->addButton(cancel, QDialogButtonBox::RejectRole);
    m_ui->buttonBox->addButton(insecure, QDialogButtonBox::AcceptRole);
    first_focus = cancel;
    m_ui->lblErrorMessage->setText(
        tr("Cannot verify your connection to %1. Contact your administrator and ask if this server can "
           "be trusted. See below for more detail:")
            .arg(qt_text(host)));
    m_ui->lblErrorImage->setPixmap(QPixmap(QStringLiteral(":/bitmaps/bitmaps/warning48x48.png")));
  } else {
    m_ui->buttonBox->setStandardButtons(QDialogButtonBox::Close);
    m_ui->lblErrorMessage->setText(
        tr("Failed to connect to the Connection Server. The server provided an invalid certificate. See "
           "below for more detail:"));
    m_ui->lblErrorImage->setPixmap(QPixmap(QStringLiteral(":/bitmaps/bitmaps/error.png")));
  }
  adjustSize();
  // The texts wrap at the width the dialog's maximum leaves it, which may be
  // narrower than the one its height was worked out for: the height follows
  // the width it has, so that no line of the detail is cut off.
  if (layout()->hasHeightForWidth()) resize(width(), layout()->totalHeightForWidth(width()));
  first_focus->setFocus(Qt::OtherFocusReason);
}

CertFailInteraction_Qt::~CertFailInteraction_Qt() { delete m_ui; }

void CertFailInteraction_Qt::show_certificate_button_clicked_slot() {
  CertViewInteraction_Qt view(m_cert);
  view.setFixedSize(view.size());
  view.exec();
}
