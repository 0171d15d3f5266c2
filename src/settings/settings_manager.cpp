#include "settings_manager.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "zorv_event.h"

const char* const SettingsManager::kOrganization = "Vorlane";
const char* const SettingsManager::kProgramApplication = "Vorlane Kovra Client";
const char* const SettingsManager::kConnectionApplication = "Kovra Client Connection Info";

namespace {

const int kMaxRecentServers = 5;
const int kMaxSavedConnections = 20;
const char* const kRecentServersKey = "mru_connection_servers";
const char* const kRecentLoginKey = "mru_domain_login_details";

std::unique_ptr<QSettings> open_store(const char* application,
                                      QSettings::Scope scope = QSettings::UserScope) {
  return std::make_unique<QSettings>(QSettings::NativeFormat, scope, SettingsManager::kOrganization,
                                     QString::fromUtf8(application));
}

// A store whose file exists but cannot be read must not be written: the
// write would replace what is on disk with what little was read.
bool writable(const QSettings& store, const char* operation) {
  if (store.status() == QSettings::NoError) return true;
  mZORV_EVENT_LOG_MESSAGE(0, 1, -500, "%s: settings store %s cannot be read; nothing written.", operation,
                          store.fileName().toUtf8().constData());
  return false;
}

int read_int(const QSettings& store, const char* key, int fallback) {
  QVariant value = store.value(key, fallback);
  bool ok = false;
  int number = value.toInt(&ok);
  return ok ? number : 0;
}

// A stored mode that is not a number counts as no stored mode, so that it
// can never turn certificate checks off.
int read_mode(const QSettings& store) {
  bool ok = false;
  int mode = store.value("security_mode", -1).toInt(&ok);
  return ok ? mode : -1;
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

}  // namespace

SettingsManager::SettingsManager() {
  auto program = open_store(kProgramApplication);
  auto connection = open_store(kConnectionApplication);
  for (const char* key : {kRecentServersKey, kRecentLoginKey}) {
    if (!program->contains(key)) continue;
    if (!writable(*connection, "SettingsManager")) break;
    connection->setValue(key, program->value(key));
    connection->sync();
    if (connection->status() != QSettings::NoError) break;  // keep the original where it is
    if (writable(*program, "SettingsManager")) program->remove(key);
  }
}

std::vector<std::string> SettingsManager::mru_server_list() const {
  auto store = open_store(kConnectionApplication);
  QStringList stored = store->value(kRecentServersKey).toStringList();
  mZORV_EVENT_LOG_MESSAGE(0, 3, 0, "%s: out_servers has %d elements.", "mru_server_list",
                          static_cast<int>(stored.size()));
  std::vector<std::string> servers;
  for (const QString& s : stored) {
    servers.push_back(s.toStdString());
    mZORV_EVENT_LOG_MESSAGE(0, 3, 0, "%s :    %s", "mru_server_list", servers.back().c_str());
  }
  if (servers.size() > static_cast<size_t>(kMaxRecentServers)) servers.resize(kMaxRecentServers);
  return servers;
}

bool SettingsManager::set_mru_server_list(const std::vector<std::string>& servers) {
  mZORV_EVENT_LOG_MESSAGE(0, 3, 0, "%s: in_servers has %d elements", "set_mru_server_list",
                          static_cast<int>(servers.size()));
  std::vector<std::string> kept(servers.begin(),
                                servers.begin() + std::min<size_t>(servers.size(), kMaxRecentServers));
  for (const std::string& s : kept)
    mZORV_EVENT_LOG_MESSAGE(0, 3, 0, "%s:     %s", "set_mru_server_list", s.c_str());
  auto store = open_store(kConnectionApplication);
  if (writable(*store, "set_mru_server_list")) store->setValue(kRecentServersKey, to_qt(kept));
  return true;
}

domain_login_details SettingsManager::mru_domain_login_details() const {
  auto store = open_store(kConnectionApplication);
  QStringList stored = store->value(kRecentLoginKey).toStringList();
  mZORV_EVENT_LOG_MESSAGE(0, 2, 0, "%s: : out_details has %d elements.", "mru_domain_login_details",
                          static_cast<int>(stored.size()));
  domain_login_details details;
  if (stored.size() >= 2) {
    details.user_name = stored[0].toStdString();
    details.domain = stored[1].toStdString();
  }
  return details;
}

bool SettingsManager::set_mru_domain_login_details(const domain_login_details& details) {
  auto store = open_store(kConnectionApplication);
  if (writable(*store, "set_mru_domain_login_details"))
    store->setValue(kRecentLoginKey, to_qt({details.user_name, details.domain}));
  return true;
}

bool SettingsManager::zandrel_brivane_enabled() {
  return read_int(*open_store(kProgramApplication), "enable_zandrel_brivane", 0) != 0;
}

bool SettingsManager::hardhost_connection_enabled() {
  return read_int(*open_store(kProgramApplication), "enable_hardhost_direct_connect", 1) != 0;
}

bool SettingsManager::kovra_connection_manager_enabled() {
  return read_int(*open_store(kProgramApplication), "enable_kovra_connection_manager", 1) != 0;
}

Security::Modes SettingsManager::secuirty_level(Security::Modes requested) {
  int system_value = read_mode(*open_store(kProgramApplication, QSettings::SystemScope));
  int user_value = read_mode(*open_store(kProgramApplication, QSettings::UserScope));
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
  return read_int(*open_store(kProgramApplication), "start_windowed", 0) == 0;
}

void SettingsManager::saveWindowMaximizeState(bool maximized) {
  auto store = open_store(kProgramApplication);
  if (writable(*store, "saveWindowMaximizeState")) store->setValue("start_windowed", maximized ? 0 : 1);
}

std::vector<SavedConnectionInfo> SettingsManager::get_saved_connection_info(const char* application) {
  auto store = open_store(application);
  std::vector<SavedConnectionInfo> connections;
  int size = store->beginReadArray("connection");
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
  auto store = open_store(application);
  if (!writable(*store, "save_connection_info")) return;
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
