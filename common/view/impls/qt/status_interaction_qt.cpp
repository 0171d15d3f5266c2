#include "status_interaction_qt.h"

#include <QAbstractButton>

StatusInteraction_Qt::StatusInteraction_Qt() {
  m_ui.setupUi(this);
  setWindowTitle(QStringLiteral("Vorlane Kovra Client"));
  // The narrow box has room for the translated word, not for an icon beside it.
  for (QAbstractButton* button : m_ui.buttonBox->buttons()) button->setIcon(QIcon());
}

void StatusInteraction_Qt::set_my_status_text(const std::string& text, const std::string&) {
  m_ui.status_message_label->setText(qt_text(text));
  m_ui.status_message_label->setVisible(true);
}
