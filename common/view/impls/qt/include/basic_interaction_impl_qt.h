// The base of every widget dialog: a frameless QDialog with the finished flag
// that the pre-session run loops poll, the mapping of the dialog's result to
// an interaction result, and the security indicator (a padlock picture and
// the server's address) for the forms that have one.
#pragma once

#include <QDialog>
#include <QString>
#include <string>

#include "interaction.h"
#include "security_indicator_interaction.h"

class QLabel;

// Text between the interfaces' UTF-8 strings and the widgets. A string is
// taken up to its first NUL byte.
inline QString qt_text(const std::string& text) { return QString::fromUtf8(text.c_str()); }
inline std::string std_text(const QString& text) { return text.toUtf8().toStdString(); }

// The server label's markup for a level: "https" green for a verified server,
// red and struck out otherwise, then "://" and the server as plain text
// (escaped: the address comes from outside), without a scheme of its own.
// Empty for an unknown level.
QString security_indicator_markup(int level, const QString& server);
// The tool tip of both indicator labels for a level, untranslated; null for
// an unknown level.
const char* security_indicator_tip(int level);

class BasicInteractionImpl_Qt : public QDialog {
  Q_OBJECT

 public:
  BasicInteractionImpl_Qt();

  // Shows the level's padlock and the server (both labels must be set).
  void set_security_indicator(SecurityIndicatorInteraction::ESecurityLevel level,
                              const std::string& server);
  // accept -> kAccepted, reject (also Escape, and a dialog never closed) ->
  // kRejected, any other code -> kNone.
  Interaction::EResultType result_interaction() const;

 public slots:
  void finished(int result_code);

 protected:
  // For forms with a security indicator: the form's imgSecurity and lblServer.
  void set_security_labels(QLabel* image, QLabel* server);
  std::string server_label_text() const;

  QLabel* m_security_image = nullptr;
  QLabel* m_server_label = nullptr;
  bool m_finished = false;
  SecurityIndicatorInteraction::ESecurityLevel m_security_level =
      SecurityIndicatorInteraction::kSecurityError;
};
