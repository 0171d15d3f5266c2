/*
 * Holds an error message and a visibility flag, exposed to QML as errorInteraction once
 * set_window_context binds it to a view. Showing logs the message first. setErrorVisible signals
 * only on a real change, so repeated shows or hides emit nothing.
 */
#include "error_interaction_qml.h"

#include <QQmlContext>
#include <QQuickWidget>

#include "zorv_event.h"

ErrorInteraction_Qml::ErrorInteraction_Qml(const std::string& text) : QObject(nullptr), m_message(text) {}

void ErrorInteraction_Qml::set_window_context(QQuickWidget* view) {
  view->rootContext()->setContextProperty(QStringLiteral("errorInteraction"), this);
}

void ErrorInteraction_Qml::show_interaction() {
  mZORV_EVENT_LOG_MESSAGE(134, 2, 0, "Error: %s", m_message.c_str());
  setErrorVisible(true);
}

void ErrorInteraction_Qml::hide_interaction() { setErrorVisible(false); }

void ErrorInteraction_Qml::setErrorMsg(const std::string& text) {
  m_message = text;
  emit messageChanged();
}

void ErrorInteraction_Qml::setErrorVisible(bool visible) {
  if (visible == m_error_visible) return;
  m_error_visible = visible;
  emit errorVisibleChanged();
}
