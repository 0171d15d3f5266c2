/*
 * Saves and restores two window-layout strings, geometry and state, in the program's user-scope
 * settings store; each call opens its own store under an operation name.
 */
#include "window_layout.h"

#include <QByteArray>
#include <QSettings>
#include <QVariant>

#include "settings_files.h"
#include "settings_manager.h"

namespace window_layout {
namespace {

const char kGeometryKey[] = "geometry";
const char kStateKey[] = "state";

std::unique_ptr<QSettings> open_store(const char* operation) {
  return settings_files::open(operation, SettingsManager::kOrganization,
                              SettingsManager::kProgramApplication, QSettings::UserScope);
}

std::optional<std::string> stored(const QSettings& store, const char* key) {
  // An absent key gives nullopt, so a caller can tell no saved layout from a saved empty one.
  if (!store.contains(key)) return std::nullopt;
  return store.value(key).toByteArray().toStdString();
}

}  // namespace

Layout restore() {
  Layout layout;
  const auto store = open_store("restore_geometry");
  if (!store) return layout;
  layout.geometry = stored(*store, kGeometryKey);
  layout.state = stored(*store, kStateKey);
  return layout;
}

void save(const std::string& geometry, const std::string& state) {
  auto store = open_store("save_geometry");
  // Nothing is written unless the store is open and writable.
  if (!settings_files::make_writable(store.get(), "save_geometry")) return;
  store->setValue(kGeometryKey, QByteArray::fromStdString(geometry));
  store->setValue(kStateKey, QByteArray::fromStdString(state));
}

}  // namespace window_layout
