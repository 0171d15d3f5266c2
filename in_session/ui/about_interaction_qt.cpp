#include "about_interaction_qt.h"

#include <QLayout>
#include <algorithm>

#include "product_version.h"
#include "ui_about_interaction.h"

namespace {
const QSize kFormSize(401, 190);
}

AboutInteraction_Qt::AboutInteraction_Qt(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::about_interactionClass>()) {
  m_ui->setupUi(this);
  setWindowTitle(QString::fromUtf8("Vorlane Kovra Client") + " - " + tr("About"));
  m_ui->aboutMessage->setText(about_message());
  // The form's size, unless the texts in the chosen language and font need
  // more: the link and OK side by side under the whole message.
  QLayout* form = layout();
  const int width = std::max(kFormSize.width(), form->totalMinimumSize().width());
  const int height = form->hasHeightForWidth() ? form->totalHeightForWidth(width) : form->totalMinimumSize().height();
  resize(width, std::max(kFormSize.height(), height));
}

AboutInteraction_Qt::~AboutInteraction_Qt() = default;

QString AboutInteraction_Qt::about_message() {
  QString message = tr("Vorlane Kovra Client\n");
  message += tr("Version ") + QString::fromStdString(product_version::text()) + "\n";
  message += QString::fromUtf8("Copyright \u00a9 Vorlane. All rights reserved.\n");
  message += QString::fromUtf8("Kovra is a trademark of Vorlane.");
  return message;
}
