/*
 * Builds the OK and Cancel push buttons with texts translated in one shared context, and adds them
 * to a dialog's button box with their roles.
 */
#include "dialog_buttons.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>

QPushButton* add_ok_button(QDialogButtonBox* box) {
  auto* ok = new QPushButton(QCoreApplication::translate("BasicInteractionImpl_Qt", "&OK"));
  ok->setAutoDefault(true);
  ok->setDefault(true);
  box->addButton(ok, QDialogButtonBox::AcceptRole);
  return ok;
}

QPushButton* add_cancel_button(QDialogButtonBox* box) {
  auto* cancel = new QPushButton(QCoreApplication::translate("BasicInteractionImpl_Qt", "&Cancel"));
  cancel->setAutoDefault(true);
  // Only OK is the default. Cancel stays auto-default, so it becomes the Return target while it
  // has the focus.
  cancel->setDefault(false);
  box->addButton(cancel, QDialogButtonBox::RejectRole);
  return cancel;
}

// Cancel is added first, then OK.
void add_ok_cancel_buttons(QDialogButtonBox* box) {
  add_cancel_button(box);
  add_ok_button(box);
}
