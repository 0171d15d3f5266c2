#include "disclaimer_interaction_qt.h"

#include <QCoreApplication>
#include <QPushButton>

#include "dialog_buttons.h"
#include "dialog_rules.h"

DisclaimerInteraction_Qt::DisclaimerInteraction_Qt(std::string text) {
  m_ui.setupUi(this);
  set_security_labels(m_ui.imgSecurity, m_ui.lblServer);
  setWindowTitle(QStringLiteral("Vorlane Kovra Client - ") +
                 QCoreApplication::translate("BasicInteractionImpl_Qt", "Disclaimer"));

  const dialog_rules::Disclaimer shown = dialog_rules::prepare_disclaimer(qt_text(text));
  QLabel* label = m_ui.lblDisclaimerMessage;
  label->setTextFormat(shown.is_rich ? Qt::RichText : Qt::PlainText);
  label->setOpenExternalLinks(false);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  label->setText(shown.text);
  // The label keeps its width and grows to the text's height; the scroll
  // area scrolls when that is more than it shows.
  label->resize(label->width(), label->heightForWidth(label->width()));
  m_ui.scrollAreaWidgetContents->resize(label->x() + label->width(), label->y() + label->height());

  add_cancel_button(m_ui.buttonBox);
  QPushButton* ok = add_ok_button(m_ui.buttonBox);
  ok->setFocus(Qt::OtherFocusReason);
  // The form's size holds every widget; the dialog keeps it.
  setFixedSize(size());
}
