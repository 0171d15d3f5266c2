#include "settings_files.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <mutex>
#include <set>
#include <string>

#include "own_file.h"
#include "zorv_event.h"

namespace settings_files {
namespace {

// The folder that holds the organisations' folders of a scope, as the
// settings library has it now (an application may have moved it): the name
// it gives a store of an organisation and application no one uses.
QString root_of(QSettings::Scope scope) {
  const QSettings probe(QSettings::NativeFormat, scope, QStringLiteral("Vorlane settings folder"),
                        QStringLiteral("probe"));
  return QFileInfo(QFileInfo(probe.fileName()).absolutePath()).absolutePath();
}

// The system-wide folders, in the order they are read: every configuration
// folder of the desktop's search path after the user's own, unless the
// system-wide folder was moved to a single one.
QStringList system_roots() {
  const QString root = root_of(QSettings::SystemScope);
  QStringList listed = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
  if (!listed.isEmpty()) listed.removeFirst();
  if (!listed.isEmpty() && QFileInfo(listed.first()).absoluteFilePath() == root) return listed;
  return QStringList{root};
}

void report_refused_once(const char* operation, const std::string& reason) {
  static std::mutex mutex;
  static std::set<std::string> reported;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!reported.insert(reason).second) return;
  }
  mZORV_EVENT_LOG_MESSAGE(
      0, 1, -500,
      "%s: settings file refused (%s): it cannot be read; nothing written. Its settings "
      "take their defaults.",
      operation, reason.c_str());
}

}  // namespace

QStringList read_by_store(const QString& organization, const QString& application,
                          QSettings::Scope scope) {
  const QString application_file = organization + '/' + application + ".conf";
  const QString organization_file = organization + ".conf";
  QStringList files;
  if (scope == QSettings::UserScope) {
    const QString user = root_of(QSettings::UserScope);
    files << user + '/' + application_file << user + '/' + organization_file;
  }
  const QStringList system = system_roots();
  for (const QString& root : system) files << root + '/' + application_file;
  for (const QString& root : system) files << root + '/' + organization_file;
  return files;
}

std::unique_ptr<QSettings> open(const char* operation, const char* organization,
                                const char* application, QSettings::Scope scope) {
  const QString org = QString::fromUtf8(organization), app = QString::fromUtf8(application);
  for (const QString& file : read_by_store(org, app, scope)) {
    const own_file::Verdict verdict =
        own_file::check(QFile::encodeName(file).toStdString(), kMaxBytes);
    if (verdict.outcome == own_file::Outcome::kRefused) {
      report_refused_once(operation, verdict.reason);
      return nullptr;
    }
  }
  return std::make_unique<QSettings>(QSettings::NativeFormat, scope, org, app);
}

}  // namespace settings_files
