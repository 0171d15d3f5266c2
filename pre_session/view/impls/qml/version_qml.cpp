#include "version_qml.h"

#include <QCoreApplication>

#include "product_version.h"

namespace {
const char kBuildLabel[] = "";  // stands between the word and the number when set
}  // namespace

QString VersionQml::getFullVersion() const {
  QString text = QCoreApplication::translate("VersionQml", "Version ");
  const QString label = QString::fromUtf8(kBuildLabel);
  if (!label.isEmpty()) text += label + QLatin1Char(' ');
  return text + QString::fromStdString(product_version::text());
}
