// The catastrophic error (the connection to the broker is lost): a view of
// its own, transparent but for its popup, that lies over the current page and
// waits for the user to press Close. The pre-session view moves it from page
// to page (QmlPage::link); when a covered page view is destroyed it leaves
// that view first (unparent) and survives.
#pragma once

#include <QQuickWidget>
#include <QString>
#include <string>

#include "error_interaction.h"

class CatastrophicErrorInteraction : public QQuickWidget, public ErrorInteraction {
  Q_OBJECT
  Q_PROPERTY(QString message READ message NOTIFY messageChanged)

 public:
  explicit CatastrophicErrorInteraction(const std::string& text);

  // Takes the keyboard from the page below, so that Escape answers it.
  void show_interaction() override {
    setVisible(true);
    setFocus(Qt::OtherFocusReason);
  }
  void hide_interaction() override { setVisible(false); }
  EResultType result_interaction() const override { return kAccepted; }
  bool isFinished() const override { return m_finished; }
  void setFinished(bool finished) override { m_finished = finished; }
  // Finishes; the result stays 2.
  void setRejected() override { m_finished = true; }
  void setOptions(unsigned) override {}
  void setErrorMsg(const std::string& text) override { set_text(text); }
  void setInfoMsg(const std::string& text) override { set_text(text); }
  void setWarningMsg(const std::string& text) override { set_text(text); }

  void set_text(const std::string& text);
  QString message() const { return m_message; }

 signals:
  void messageChanged();

 public slots:
  // Close or Escape in the popup. The overlay stays visible until it is
  // hidden or the next page's link hides it.
  void onNext() { setFinished(true); }
  // Leaves the page view that is about to be destroyed.
  void unparent() { setParent(nullptr); }

 private:
  bool m_finished = false;
  QString m_message;
};
