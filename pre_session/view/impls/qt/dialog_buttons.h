// The OK and Cancel push buttons that several dialogs add to their button
// box: Cancel first (reject role, auto-default), OK second (accept role,
// default). Texts in the context "BasicInteractionImpl_Qt".
#pragma once

class QDialogButtonBox;
class QPushButton;

QPushButton* add_ok_button(QDialogButtonBox* box);
QPushButton* add_cancel_button(QDialogButtonBox* box);
// Both, Cancel first.
void add_ok_cancel_buttons(QDialogButtonBox* box);
