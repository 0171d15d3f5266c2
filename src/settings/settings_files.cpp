#include "settings_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "own_file.h"
#include "path_parts.h"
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

// Whether `what` (a reason, a file) is said for the first time this run.
bool first_time(const std::string& what) {
  static std::mutex mutex;
  static std::set<std::string> said;
  std::lock_guard<std::mutex> lock(mutex);
  return said.insert(what).second;
}

void report_refused_once(const char* operation, const std::string& reason) {
  if (!first_time(reason)) return;
  mZORV_EVENT_LOG_MESSAGE(
      0, 1, -500,
      "%s: settings file refused (%s): it cannot be read; nothing written. Its settings "
      "take their defaults.",
      operation, reason.c_str());
}

// Makes the folders missing on the way to `folder`, each private to the
// user (as the desktop's base folders are made) and keeping only what its
// mode says: whatever the settings library later puts in one, while it
// writes, no one else can reach, nor can a later change of its mode or a
// file made in it give anyone else a way in.
bool make_folders(const std::string& folder, std::string& why) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) return true;
  const std::string above = own_file::folder_of(folder);
  if (above != folder && !make_folders(above, why)) return false;
  return own_file::make_folder(folder, why) != own_file::Making::kFailed;
}

// Makes the store's file where it is missing, empty, with the mode it keeps:
// the umask's, less write access for the group and others. The settings
// library would make it with the umask's mode and write it at once. Its
// access list keeps to that mode: the entries the folder's list for new
// files gave it (whom the umask does not hold back) are dropped, or the
// file is not used. `found` says that a file was there already.
bool make_file(const std::string& file, bool& found, std::string& why) {
  const own_file::Making made = own_file::make_file(file, 0644, why);
  found = made == own_file::Making::kThere;
  return made != own_file::Making::kFailed;
}

// How long a write waits for the lock that another run of the user's holds
// while it writes the same file (a moment, as a rule).
constexpr int kLockWaitMs = 2000;

// The library writes the file only once it holds a lock file beside it, and
// waits for that without end: on a lock that another run of the user's
// keeps, and on a FIFO it reads there. The folder is the user's alone (a
// shared one is never written), yet a lock file there is judged as the
// settings file is (the user's own regular file); where it is there, the
// lock is taken here in bounded time (one that an ended run left behind is
// taken over) and let go again for the library to take.
bool lock_free(const std::string& file, std::string& why) {
  const std::string lock = file + ".lock";
  own_file::Verdict verdict;
  const int fd = own_file::open_for_reading(lock, kMaxBytes, verdict);
  if (fd >= 0) ::close(fd);
  if (verdict.outcome == own_file::Outcome::kMissing) return true;
  if (verdict.outcome == own_file::Outcome::kRefused) {
    why = verdict.reason;
    return false;
  }
  QLockFile taken(QFile::decodeName(lock.c_str()));
  if (taken.tryLock(kLockWaitMs)) return true;
  why = lock + " is held by another run (not free within " + std::to_string(kLockWaitMs / 1000) +
        " s)";
  return false;
}

// The library writes a new file beside the store's, with the store's mode,
// and puts it in its place: it must not be open to anyone else meanwhile.
bool replacement_kept_private(const std::string& file, std::string& why) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    why = "cannot examine " + file + ": " + std::strerror(errno);
    return false;
  }
  why = own_file::new_files_open_to_others(file, st.st_mode);
  return why.empty();
}

// Which file a name leads to now; none (zero) where there is nothing.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
};
FileIdentity identity_of(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return FileIdentity();
  return {st.st_dev, st.st_ino};
}

// The store's file, named as read_by_store names it.
std::string file_name(const QSettings& store) {
  return QFile::encodeName(QFileInfo(store.fileName()).absoluteFilePath()).toStdString();
}

// A store whose file the library replaces on writing: the new file takes
// the folder's list for new files, which the client's own file was kept
// from, so once the store has written, the file it leaves (another than
// the one there when it was opened) is kept to its mode in turn. It keeps
// what its file was judged at its opening (there and the user's, or
// missing in folders that pass).
//
// A store whose file lies in a shared folder is only read: it is never
// synchronised again, since the library would read the file anew by name.
class RuledStore : public QSettings {
 public:
  RuledStore(const char* operation, QSettings::Scope scope, const QString& organization,
             const QString& application, const std::vector<own_file::Judged>& judged)
      : QSettings(QSettings::NativeFormat, scope, organization, application),
        m_operation(operation),
        m_file(file_name(*this)),
        m_opened(identity_of(m_file)) {
    for (const own_file::Judged& one : judged) {
      if (one.path != m_file) continue;
      m_judged = one.verdict.outcome;
      m_read_only = !one.shared_folder.empty();
    }
  }
  ~RuledStore() override {
    if (m_read_only) return;
    sync();
    const FileIdentity left = identity_of(m_file);
    if (left == FileIdentity() || left == m_opened) return;
    std::string error;
    if (!own_file::keep_to_mode(m_file, error)) {
      mZORV_EVENT_LOG_MESSAGE(0, 1, -500, "%s: cannot keep the access list of %s to its mode (%s)",
                              m_operation.c_str(), m_file.c_str(), error.c_str());
    }
  }

  // None where the file was not among those judged (the library named it
  // otherwise).
  std::optional<own_file::Outcome> judged_at_opening() const { return m_judged; }
  bool read_only() const { return m_read_only; }

 private:
  const std::string m_operation;
  const std::string m_file;
  const FileIdentity m_opened;  // the file there when the store was opened
  std::optional<own_file::Outcome> m_judged;
  bool m_read_only = false;
};

// Whether the library may write `file`, which exists, in its way: nothing
// beside it would make the write wait or open its new file to others.
bool replaceable(const std::string& file, std::string& why) {
  return lock_free(file, why) && replacement_kept_private(file, why);
}

// The settings library writes a file by way of names it puts beside it (a
// lock file, the name it takes over a stale lock by, a new file to take the
// file's place), opening, making and waiting on them: in a folder that
// others may add names to, they could put theirs there first and hold the
// client up for ever, or read what is written. A file there is only read,
// and a missing one is not made (its settings take their defaults). Said
// once a file and run.
void report_only_read_once(const char* operation, const own_file::Judged& file) {
  if (!first_time(file.path)) return;
  const bool missing = file.verdict.outcome == own_file::Outcome::kMissing;
  mZORV_EVENT_LOG_MESSAGE(0, 1, -500,
                          "%s: settings store %s is not written%s: its folder %s lets other users "
                          "add names. Its settings are %s.",
                          operation, file.path.c_str(), missing ? " nor made" : "",
                          file.shared_folder.c_str(), missing ? "the defaults" : "only read");
}

void report_not_written(const char* operation, const std::string& file, const std::string& why) {
  mZORV_EVENT_LOG_MESSAGE(0, 1, -500,
                          "%s: settings store %s cannot be written (%s); nothing written.",
                          operation, file.c_str(), why.c_str());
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
  std::vector<std::string> files;
  for (const QString& file : read_by_store(org, app, scope)) {
    files.push_back(QFile::encodeName(file).toStdString());
  }
  // A file that changes while the library reads it (another run of the
  // user's writing it first) is judged again, a few times.
  for (int tries = 1;; ++tries) {
    // The store's own file, the one written, comes first.
    const std::vector<own_file::Judged> judged =
        own_file::claim_and_judge(files, kMaxBytes, files.front());
    if (!judged.empty() && judged.back().verdict.outcome == own_file::Outcome::kRefused) {
      report_refused_once(operation, judged.back().verdict.reason);
      return nullptr;
    }
    const own_file::Judged& own = judged.front();
    if (!own.shared_folder.empty()) {
      report_only_read_once(operation, own);
      // Others could put a FIFO under the missing name for the library to
      // open: it is not read at all.
      if (own.verdict.outcome == own_file::Outcome::kMissing) return nullptr;
    }
    auto store = std::make_unique<RuledStore>(operation, scope, org, app, judged);
    // The library opens the files by name, and has read them now: they
    // must be the ones judged.
    const own_file::Verdict read = own_file::as_judged(judged);
    if (read.outcome != own_file::Outcome::kRefused) return store;
    if (tries == 3) {
      report_refused_once(operation, read.reason);
      return nullptr;
    }
  }
}

bool may_write(QSettings* store, const char* operation) {
  const auto* ruled = dynamic_cast<const RuledStore*>(store);
  if (!ruled || ruled->read_only()) return false;
  const std::string name = QFile::encodeName(store->fileName()).toStdString();
  if (store->status() != QSettings::NoError) {
    mZORV_EVENT_LOG_MESSAGE(0, 1, -500, "%s: settings store %s cannot be read; nothing written.",
                            operation, name.c_str());
    return false;
  }
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0) return false;
  std::string why;
  if (replaceable(name, why)) return true;
  report_not_written(operation, name, why);
  return false;
}

bool make_writable(QSettings* store, const char* operation) {
  auto* ruled = dynamic_cast<RuledStore*>(store);
  if (!ruled || ruled->read_only()) return false;
  if (store->status() != QSettings::NoError) return may_write(store, operation);
  const std::string name = file_name(*store);
  // The store's opening judged the file and its folders: nothing is made
  // where others may change them (they could read what is written, or put
  // their own file in its place), and below the folders that passed no one
  // else may add a name. The file and its folders are made with their final
  // modes before the library writes a byte: in a folder or file it made,
  // another member of a group the umask lets write could open it and keep
  // it open.
  std::optional<own_file::Outcome> file = ruled->judged_at_opening();
  if (!file) {
    const own_file::Verdict judged = own_file::claim_and_judge({name}, kMaxBytes).back().verdict;
    if (judged.outcome == own_file::Outcome::kRefused) {
      report_refused_once(operation, judged.reason);
      return false;
    }
    file = judged.outcome;
  }
  std::string why;
  if (*file == own_file::Outcome::kMissing) {
    bool found = false;
    if (!make_folders(own_file::folder_of(name), why) || !make_file(name, found, why)) {
      report_not_written(operation, name, why);
      return false;
    }
    // Made meanwhile by another run of the user's: judged as any file found.
    const own_file::Verdict made =
        found ? own_file::claim_and_judge({name}, kMaxBytes).back().verdict
              : own_file::Verdict{own_file::Outcome::kUsable, std::string()};
    if (made.outcome != own_file::Outcome::kUsable) {
      report_refused_once(operation, made.reason);
      return false;
    }
  }
  if (replaceable(name, why)) return true;
  report_not_written(operation, name, why);
  return false;
}

}  // namespace settings_files
