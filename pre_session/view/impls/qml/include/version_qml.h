// The version text of the About overlay, published as "tolvexVersion".
#pragma once

#include <QObject>
#include <QString>

class VersionQml : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString fullVersion READ getFullVersion NOTIFY versionChanged)

 public:
  VersionQml() : QObject(nullptr) {}

  // "Version " (translated) and 1.0.0.25113.
  QString getFullVersion() const;

 signals:
  void versionChanged();
};
