/*
 * Builds the wait-for-next-token dialog from its form with only an OK button; the settings are
 * passed on to the base.
 */
#include "wait_for_next_token_interaction_qt.h"

#include "dialog_buttons.h"

WaitForNextTokenInteraction_Qt::WaitForNextTokenInteraction_Qt(std::weak_ptr<SettingsManager> settings)
    : WidgetInteraction(std::move(settings)) {
  m_ui.setupUi(this);
  setWindowTitle(QStringLiteral("Vorlane Kovra Client"));
  add_ok_button(m_ui.buttonBox);
}
