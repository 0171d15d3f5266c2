#include "version_qml.h"

#include <QCoreApplication>

namespace {
const int kMajor = 1, kMinor = 0, kPatch = 0, kBuild = 25113;
const char kBuildLabel[] = "";  // stands between the word and the number when set
}  // namespace

QString VersionQml::getFullVersion() const {
  QString text = QCoreApplication::translate("VersionQml", "Version ");
  const QString label = QString::fromUtf8(kBuildLabel);
  if (!label.isEmpty()) text += label + QLatin1Char(' ');
  return text + QStringLiteral("%1.%2.%3.%4").arg(kMajor).arg(kMinor).arg(kPatch).arg(kBuild);
}
