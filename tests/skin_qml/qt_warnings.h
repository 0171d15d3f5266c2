// Collects the Qt warnings written while it lives (the QML engine's among
// them: a binding loop, a reference to nothing) and passes them on to the
// handler that was installed before.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>

namespace skin_qml_test {

class QtWarnings {
 public:
  // Captures may nest: each one that lives sees every warning.
  QtWarnings() : m_outer(s_current), m_previous(qInstallMessageHandler(&QtWarnings::handle)) {
    s_current = this;
  }
  ~QtWarnings() {
    s_current = m_outer;
    qInstallMessageHandler(m_previous);
  }
  QtWarnings(const QtWarnings&) = delete;
  QtWarnings& operator=(const QtWarnings&) = delete;

  // The warnings whose text holds needle.
  QStringList containing(const QString& needle) const { return m_lines.filter(needle); }
  // The QML engine's: each names the file it comes from.
  QStringList qml() const { return containing(QStringLiteral("qrc:/")); }

 private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    QtWarnings* outermost = s_current;
    for (QtWarnings* w = s_current; w != nullptr; w = w->m_outer) {
      if (type == QtWarningMsg || type == QtCriticalMsg) w->m_lines << text;
      outermost = w;
    }
    if (outermost == nullptr) return;
    if (outermost->m_previous != nullptr)
      outermost->m_previous(type, context, text);
    else
      std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
  }

  inline static QtWarnings* s_current = nullptr;
  QtWarnings* m_outer;
  QtMessageHandler m_previous;
  QStringList m_lines;
};

}  // namespace skin_qml_test
