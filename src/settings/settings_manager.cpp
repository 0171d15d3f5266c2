#include "settings_manager.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "settings_files.h"
#include "zorv_event.h"

const char* const SettingsManager::kOrganization = "Vorlane";
const char* const SettingsManager::kProgramApplication = "Vorlane Kovra Client";
const char* const SettingsManager::kConnectionApplication = "Kovra Client Connection Info";

namespace {

const int kMaxRecentServers = 5;
const int kMaxSavedConnections = 20;
const char* const kRecentServersKey = "mru_connection_servers";
const char* const kRecentLoginKey = "mru_domain_login_details";

// The store, or nullptr when one of its files is refused (settings_files.h):
// every read then gives the default, and nothing is written.
std::unique_ptr<QSettings> open_store(const char* operation, const char* application,
                                      QSettings::Scope scope = QSettings::UserScope) {
  return settings_files::open(operation, SettingsManager::kOrganization, application, scope);
}

QVariant stored(const QSettings* store, const char* key, const QVariant& fallback = QVariant()) {
  return store ? store->value(key, fallback) : fallback;
}

int read_int(const char* operation, const char* key, int fallback) {
  QVariant value =
      stored(open_store(operation, SettingsManager::kProgramApplication).get(), key, fallback);
  bool ok = false;
  int number = value.toInt(&ok);
  return ok ? number : 0;
}

// A stored mode that is not a number counts as no stored mode, so that it
// can never turn certificate checks off.
int read_mode(QSettings::Scope scope) {
  bool ok = false;
  int mode = stored(open_store("secuirty_level", SettingsManager::kProgramApplication, scope).get(),
                    "security_mode", -1)
                 .toInt(&ok);
  return ok ? mode : -1;
}

// A list for a log line: the first entries, joined, cut to a bounded length
// (at a character's start), whatever the list holds.
std::string for_log(const QStringList& list, int entries) {
  const std::size_t kMaxBytes = 512;
  std::string text;
  for (int i = 0; i < std::min<int>(entries, list.size()); ++i) {
    if (i > 0) text += ", ";
    text += list[i].toStdString();
    if (text.size() > kMaxBytes) break;
  }
  if (text.size() > kMaxBytes) {
    std::size_t cut = kMaxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    text += "...";
  }
  return text;
}

QStringList to_qt(const std::vector<std::string>& texts) {
  QStringList list;
  for (const std::string& t : texts) list << QString::fromStdString(t);
  return list;
}

// Decimal text read like strtol: leading white space, optional sign, digits;
// anything out of the 32-bit range or not a number gives the fallback.
int32_t parse_type(const std::string& text, int32_t fallback) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(begin, &end, 10);
  if (end == begin || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return fallback;
  return static_cast<int32_t>(value);
}

// How many entries of the saved-connection list to read: the stored count,
// but never more than the list holds when written (twenty) nor past the last
// entry present, so that a count from a damaged or hostile file costs nothing.
int entries_to_read(QSettings& store) {
  const int stored = store.beginReadArray("connection");
  store.endArray();
  store.beginGroup("connection");
  int last = 0;  // entries are numbered from 1
  for (const QString& group : store.childGroups()) {
    bool ok = false;
    const int number = group.toInt(&ok);
    if (ok && number <= kMaxSavedConnections) last = std::max(last, number);
  }
  store.endGroup();
  return std::min({stored, kMaxSavedConnections, last});
}

}  // namespace

SettingsManager::SettingsManager() {
  auto program = open_store("SettingsManager", kProgramApplication);
  if (!program) return;
  auto connection = open_store("SettingsManager", kConnectionApplication);
  for (const char* key : {kRecentServersKey, kRecentLoginKey}) {
    if (!program->contains(key)) continue;
    if (!settings_files::make_writable(connection.get(), "SettingsManager")) break;
    connection->setValue(key, program->value(key));
    connection->sync();
    if (connection->status() != QSettings::NoError) break;  // keep the original where it is
    // Only from the user's own file: a key that the system-wide file holds
    // stays, and no file is made for nothing to be removed from it.
    if (settings_files::may_write(program.get(), "SettingsManager")) program->remove(key);
  }
}

std::vector<std::string> SettingsManager::mru_server_list() const {
  QStringList list =
      stored(open_store("mru_server_list", kConnectionApplication).get(), kRecentServersKey)
          .toStringList();
  mZORV_EVENT_LOG_MESSAGE(0, 3, 0, "%s: out_servers has %d elements.", "mru_server_list",
                          static_cast<int>(list.size()));
  // The entries kept, in one line: a list that others stored may be long.
  if (!list.isEmpty())
    mZORV_EVENT_LOG_MESSAGE(0, 3, 0, "%s :    %s", "mru_server_list",
                            for_log(list, kMaxRecentServers).c_str());
  std::vector<std::string> servers;
  for (int i = 0; i < std::min(list.size(), kMaxRecentServers); ++i)
    servers.push_back(list[i].toStdString());
  return servers;
}

bool SettingsManager::set_mru_server_list(const std::vector<std::string>& servers) {
  mZORV_EVENT_LOG_MESSAGE(0, 3, 0, "%s: in_servers has %d elements", "set_mru_server_list",
                          static_cast<int>(servers.size()));
  std::vector<std::string> kept(servers.begin(),
                                servers.begin() + std::min<size_t>(servers.size(), kMaxRecentServers));
  if (!kept.empty()) {
    mZORV_EVENT_LOG_MESSAGE(0, 3, 0, "%s:     %s", "set_mru_server_list",
                            for_log(to_qt(kept), kMaxRecentServers).c_str());
  }
  auto store = open_store("set_mru_server_list", kConnectionApplication);
  if (settings_files::make_writable(store.get(), "set_mru_server_list"))
    store->setValue(kRecentServersKey, to_qt(kept));
  return true;
}

domain_login_details SettingsManager::mru_domain_login_details() const {
  QStringList list =
      stored(open_store("mru_domain_login_details", kConnectionApplication).get(), kRecentLoginKey)
          .toStringList();
  mZORV_EVENT_LOG_MESSAGE(0, 2, 0, "%s: : out_details has %d elements.", "mru_domain_login_details",
                          static_cast<int>(list.size()));
  domain_login_details details;
  if (list.size() >= 2) {
    details.user_name = list[0].toStdString();
    details.domain = list[1].toStdString();
  }
  return details;
}

bool SettingsManager::set_mru_domain_login_details(const domain_login_details& details) {
  auto store = open_store("set_mru_domain_login_details", kConnectionApplication);
  if (settings_files::make_writable(store.get(), "set_mru_domain_login_details"))
    store->setValue(kRecentLoginKey, to_qt({details.user_name, details.domain}));
  return true;
}

bool SettingsManager::zandrel_brivane_enabled() {
  return read_int("zandrel_brivane_enabled", "enable_zandrel_brivane", 0) != 0;
}

bool SettingsManager::hardhost_connection_enabled() {
  return read_int("hardhost_connection_enabled", "enable_hardhost_direct_connect", 1) != 0;
}

bool SettingsManager::kovra_connection_manager_enabled() {
  return read_int("kovra_connection_manager_enabled", "enable_kovra_connection_manager", 1) != 0;
}

Security::Modes SettingsManager::secuirty_level(Security::Modes requested) {
  int system_value = read_mode(QSettings::SystemScope);
  int user_value = read_mode(QSettings::UserScope);
  auto valid = [](int v) { return v >= 0 && v <= 2; };
  if (valid(system_value)) return static_cast<Security::Modes>(system_value);
  if (requested == Security::kAskSettings) {
    // Without a valid stored choice, the user decides on certificates that
    // cannot be verified rather than every certificate being accepted.
    return valid(user_value) ? static_cast<Security::Modes>(user_value) : Security::kAllowUserOverride;
  }
  return requested;
}

bool SettingsManager::pre_session_fullscreen() const {
  return read_int("pre_session_fullscreen", "start_windowed", 0) == 0;
}

void SettingsManager::saveWindowMaximizeState(bool maximized) {
  auto store = open_store("saveWindowMaximizeState", kProgramApplication);
  if (settings_files::make_writable(store.get(), "saveWindowMaximizeState"))
    store->setValue("start_windowed", maximized ? 0 : 1);
}

std::vector<SavedConnectionInfo> SettingsManager::get_saved_connection_info(
    const char* application) {
  std::vector<SavedConnectionInfo> connections;
  auto store = open_store("get_saved_connection_info", application);
  if (!store) return connections;
  const int size = entries_to_read(*store);
  store->beginReadArray("connection");
  for (int i = 0; i < size; ++i) {
    store->setArrayIndex(i);
    QStringList info = store->value("info").toStringList();
    if (info.size() < 6) continue;
    SavedConnectionInfo c;
    c.nice_name_ = info[0].toStdString();
    c.broker_url_ = info[1].toStdString();
    c.user_name_ = info[2].toStdString();
    c.domain_ = info[3].toStdString();
    c.desktop_id_ = info[4].toStdString();
    c.connection_type_ = static_cast<SavedConnectionInfo::ConnectionType>(
        parse_type(info[5].toStdString(), SavedConnectionInfo::kBrokered));
    connections.push_back(c);
  }
  store->endArray();
  return connections;
}

void SettingsManager::save_connection_info(const std::vector<SavedConnectionInfo>& connections,
                                           const char* application) {
  auto store = open_store("save_connection_info", application);
  if (!settings_files::make_writable(store.get(), "save_connection_info")) return;
  store->remove("connection");
  store->beginWriteArray("connection");
  int index = 0;
  for (const SavedConnectionInfo& c : connections) {
    if (index == kMaxSavedConnections) break;
    store->setArrayIndex(index++);
    store->setValue("info", QStringList{QString::fromStdString(c.nice_name_), QString::fromStdString(c.broker_url_),
                                        QString::fromStdString(c.user_name_), QString::fromStdString(c.domain_),
                                        QString::fromStdString(c.desktop_id_),
                                        QString::number(static_cast<int32_t>(c.connection_type_))});
  }
  store->endArray();
}
