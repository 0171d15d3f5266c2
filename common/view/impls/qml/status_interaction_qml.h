// The declarative skin's status object: no window of its own, published to
// every page as "statusInteraction". While statusVisible is true a page shows
// its activity indicator and refuses input; the status text is only logged.
#pragma once

#include <QObject>
#include <string>

#include "status_interaction.h"

class QQuickWidget;

class StatusInteraction_Qml : public QObject, public StatusInteraction {
  Q_OBJECT
  Q_PROPERTY(bool statusVisible READ statusVisible NOTIFY statusVisibleChanged)

 public:
  StatusInteraction_Qml();

  // Publishes this object as "statusInteraction" on the view's root context.
  void set_window_context(QQuickWidget* view);

  void show_interaction() override;
  void hide_interaction() override;
  // 2, or 1 after the main window was closed during a wait.
  EResultType result_interaction() const override { return m_result; }
  bool isFinished() const override { return m_finished; }
  // Clearing the flag at the start of a wait also forgets an earlier rejection.
  void setFinished(bool finished) override;
  // The main window was closed: a wait on the status ends with result 1, so
  // the network step behind it is cancelled instead of going on unseen.
  void setRejected() override;
  void set_my_status_text(const std::string& text, const std::string& translation_context) override;

  bool statusVisible() const { return m_status_visible; }
  const std::string& status_text() const { return m_status_text; }

 signals:
  void statusVisibleChanged();

 private:
  bool m_finished = false;
  std::string m_status_text;
  bool m_status_visible = false;
  EResultType m_result = kAccepted;
};
