// Opening a settings store only when every file that the settings library
// reads for it is one the user alone can have put there, no larger than any
// settings file the client writes.
#pragma once

#include <QSettings>

#include <memory>

namespace settings_files {

// The settings files are never larger than this; the twenty saved
// connections at their longest take a small part of it.
constexpr long kMaxBytes = 1 << 20;

// The files that the settings library reads for the store of `application`
// under `organization` in `scope`, in its order, whether they exist or not.
QStringList read_by_store(const QString& organization, const QString& application,
                          QSettings::Scope scope);

// The store in the native format, or nullptr when one of its files is
// refused: its settings then take their defaults, nothing is written, and a
// log line (once per file and run, under `operation`) names the file and the
// reason.
std::unique_ptr<QSettings> open(const char* operation, const char* organization,
                                const char* application, QSettings::Scope scope);

}  // namespace settings_files
