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
  QtWarnings() : m_previous(qInstallMessageHandler(&QtWarnings::handle)) { s_current = this; }
  ~QtWarnings() {
    s_current = nullptr;
    qInstallMessageHandler(m_previous);
  }
  QtWarnings(const QtWarnings&) = delete;
  QtWarnings& operator=(const QtWarnings&) = delete;

  // The warnings whose text holds needle.
  QStringList containing(const QString& needle) const { return m_lines.filter(needle); }

 private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    QtWarnings* self = s_current;
    if (self == nullptr) return;
    if (type == QtWarningMsg || type == QtCriticalMsg) self->m_lines << text;
    if (self->m_previous != nullptr)
      self->m_previous(type, context, text);
    else
      std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
  }

  inline static QtWarnings* s_current = nullptr;
  QtMessageHandler m_previous;
  QStringList m_lines;
};

}  // namespace skin_qml_test
