#include "settings_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstring>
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

// Makes the folders missing on the way to `folder`, each private to the
// user (as the desktop's base folders are made): whatever the settings
// library later puts in one, while it writes, no one else can reach.
bool make_folders(const std::string& folder, std::string& why) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) return true;
  const std::string above = own_file::folder_of(folder);
  if (above != folder && !make_folders(above, why)) return false;
  if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return true;
  why = "cannot make " + folder + ": " + std::strerror(errno);
  return false;
}

// Makes the store's file where it is missing, empty, with the mode it keeps:
// the umask's, less write access for the group and others. The settings
// library would make it with the umask's mode and write it at once.
bool make_file(const std::string& file, std::string& why) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                        0644);
  if (fd >= 0) ::close(fd);
  if (fd >= 0 || errno == EEXIST) return true;
  why = "cannot make " + file + ": " + std::strerror(errno);
  return false;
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

bool may_write(QSettings* store, const char* operation) {
  if (!store) return false;
  const std::string name = QFile::encodeName(store->fileName()).toStdString();
  if (store->status() != QSettings::NoError) {
    mZORV_EVENT_LOG_MESSAGE(0, 1, -500, "%s: settings store %s cannot be read; nothing written.",
                            operation, name.c_str());
    return false;
  }
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0;
}

bool make_writable(QSettings* store, const char* operation) {
  if (!store) return false;
  const std::string name = QFile::encodeName(store->fileName()).toStdString();
  if (store->status() != QSettings::NoError) return may_write(store, operation);
  // Nothing is made where others may change the folders: they could read
  // what is written, or put their own file in its place.
  const own_file::Verdict folders = own_file::check_folders(name);
  if (folders.outcome == own_file::Outcome::kRefused) {
    report_refused_once(operation, folders.reason);
    return false;
  }
  // The file and its folders exist with their final modes before the
  // library writes a byte: in a folder or file it made, another member of
  // a group the umask lets write could open it and keep it open.
  std::string why;
  if (make_folders(own_file::folder_of(name), why) && make_file(name, why)) {
    // Someone else's folder or file may have come first in a shared
    // (sticky) folder on the way.
    const own_file::Verdict made = own_file::check(name, kMaxBytes);
    if (made.outcome == own_file::Outcome::kUsable) return true;
    report_refused_once(operation, made.reason);
    return false;
  }
  mZORV_EVENT_LOG_MESSAGE(0, 1, -500, "%s: settings store %s cannot be written (%s); nothing written.",
                          operation, name.c_str(), why.c_str());
  return false;
}

}  // namespace settings_files
