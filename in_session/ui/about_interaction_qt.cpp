#include "about_interaction_qt.h"

#include "product_version.h"
#include "ui_about_interaction.h"

AboutInteraction_Qt::AboutInteraction_Qt(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::about_interactionClass>()) {
  m_ui->setupUi(this);
  setWindowTitle(QString::fromUtf8("Vorlane Kovra Client") + " - " + tr("About"));
  m_ui->aboutMessage->setText(about_message());
}

AboutInteraction_Qt::~AboutInteraction_Qt() = default;

QString AboutInteraction_Qt::about_message() {
  QString message = tr("Vorlane Kovra Client\n");
  message += tr("Version ") + QString::fromStdString(product_version::text()) + "\n";
  message += QString::fromUtf8("Copyright \u00a9 Vorlane. All rights reserved.\n");
  message += QString::fromUtf8("Kovra is a trademark of Vorlane.");
  return message;
}
