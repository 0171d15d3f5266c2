// The declarative skin's status object: no window of its own, published to
// every page as "statusInteraction". While statusVisible is true a page shows
// its activity indicator and refuses input; the status text is logged, and
// shown only by the page the window holds while no other page is up.
#pragma once

#include <QObject>
#include <QString>
#include <string>

#include "status_interaction.h"

class QQuickWidget;

class StatusInteraction_Qml : public QObject, public StatusInteraction {
  Q_OBJECT
  Q_PROPERTY(bool statusVisible READ statusVisible NOTIFY statusVisibleChanged)
  Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)

 public:
  StatusInteraction_Qml();

  // Publishes this object as "statusInteraction" on the view's root context.
  void set_window_context(QQuickWidget* view);

  void show_interaction() override;
  void hide_interaction() override;
  // 2, or 1 once the main window was closed or the wait was cancelled.
  EResultType result_interaction() const override { return m_rejected || m_cancelled ? kRejected : kAccepted; }
  bool isFinished() const override { return m_finished || m_rejected || m_cancelled; }
  // A wait starts with setFinished(false), which also forgets a cancel of an
  // earlier wait.
  void setFinished(bool finished) override {
    m_finished = finished;
    if (!finished) m_cancelled = false;
  }
  // The main window was closed: every wait on the status ends with result 1,
  // the one under way and every later one, so the network steps behind them
  // are cancelled instead of going on unseen.
  void setRejected() override { m_rejected = true; }
  void set_my_status_text(const std::string& text, const std::string& translation_context) override;
  // The user's cancel (the pages' CANCEL or STOP, Escape while a page
  // waits): ends the wait under way with result 1, as the widget skin's
  // Cancel does. Nothing happens while no wait is shown.
  Q_INVOKABLE void cancel();

  bool statusVisible() const { return m_status_visible; }
  QString statusText() const { return QString::fromStdString(m_status_text); }
  const std::string& status_text() const { return m_status_text; }

 signals:
  void statusVisibleChanged();
  void statusTextChanged();

 private:
  bool m_finished = false;
  std::string m_status_text;
  bool m_status_visible = false;
  bool m_rejected = false;
  bool m_cancelled = false;
};
