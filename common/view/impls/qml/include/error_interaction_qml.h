// The declarative skin's error object for information, alert and error
// messages: no window of its own, published to every page as
// "errorInteraction"; a page shows message in its error bubble while
// errorVisible is true. It never blocks: a wait on it ends after one pass.
#pragma once

#include <QObject>
#include <QString>
#include <string>

#include "error_interaction.h"

class QQuickWidget;

class ErrorInteraction_Qml : public QObject, public ErrorInteraction {
  Q_OBJECT
  Q_PROPERTY(QString message READ message NOTIFY messageChanged)
  Q_PROPERTY(bool errorVisible READ errorVisible WRITE setErrorVisible NOTIFY errorVisibleChanged)

 public:
  explicit ErrorInteraction_Qml(const std::string& text);

  // Publishes this object as "errorInteraction" on the view's root context.
  void set_window_context(QQuickWidget* view);

  void show_interaction() override;
  void hide_interaction() override;
  EResultType result_interaction() const override { return kAccepted; }
  bool isFinished() const override { return true; }
  void setFinished(bool) override {}
  void setOptions(unsigned) override {}
  void setErrorMsg(const std::string& text) override;
  void setInfoMsg(const std::string& text) override { setErrorMsg(text); }
  void setWarningMsg(const std::string& text) override { setErrorMsg(text); }
  // As setErrorMsg: the pages show every kind alike.
  void setMsg(const std::string& text, ErrorInteraction::ErrorType) { setErrorMsg(text); }

  QString message() const { return QString::fromStdString(m_message); }
  bool errorVisible() const { return m_error_visible; }
  // Pages write false to hide their bubble; the signal only on a change.
  void setErrorVisible(bool visible);

 signals:
  void messageChanged();
  void errorVisibleChanged();

 private:
  std::string m_message;
  bool m_error_visible = false;
};
