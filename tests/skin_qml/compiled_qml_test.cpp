// The QML of the resource tree comes compiled with the program: every file
// loads without being compiled at run time, so none of them is written to
// the user's QML cache (Qt's own modules that the pages import still are).
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QUrl>

#include "declarative_types.h"
#include "temp_home.h"

namespace {

// Where Qt caches what it compiled of a file: the SHA-1 of its source path.
QString cached_unit(const QString& cache, const QString& path) {
  return cache + QStringLiteral("/qmlcache/") +
         QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex()) +
         QStringLiteral(".qmlc");
}

TEST(CompiledQml, EveryFileLoadsWithoutBeingCompiledIntoTheUsersCache) {
  test_support::TempHome home;
  register_declarative_types();
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  ASSERT_TRUE(cache.startsWith(QString::fromStdString(home.path()))) << cache.toStdString();

  QStringList paths;
  QQmlEngine engine;
  QDirIterator it(QStringLiteral(":/qml"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc") + path));
    EXPECT_TRUE(component.isReady()) << path.toStdString() << ": " << component.errorString().toStdString();
    paths << path;
  }
  ASSERT_GE(paths.size(), 20);
  for (const QString& path : paths) EXPECT_FALSE(QFileInfo::exists(cached_unit(cache, path))) << path.toStdString();
}

}  // namespace
