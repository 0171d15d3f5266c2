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
  // 2, or 1 once the main window was closed.
  EResultType result_interaction() const override { return m_rejected ? kRejected : kAccepted; }
  bool isFinished() const override { return m_finished || m_rejected; }
  void setFinished(bool finished) override { m_finished = finished; }
  // The main window was closed: every wait on the status ends with result 1,
  // the one under way and any that starts before a page is shown again, so
  // the network steps behind them are cancelled instead of going on unseen.
  void setRejected() override { m_rejected = true; }
  // A page is shown again: waits on the status last until the step ends.
  void resume() { m_rejected = false; }
  void set_my_status_text(const std::string& text, const std::string& translation_context) override;

  bool statusVisible() const { return m_status_visible; }
  const std::string& status_text() const { return m_status_text; }

 signals:
  void statusVisibleChanged();

 private:
  bool m_finished = false;
  std::string m_status_text;
  bool m_status_visible = false;
  bool m_rejected = false;
};
