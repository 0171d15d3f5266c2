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
// reason. The files are judged before the library reads them (a name that
// others could put on their way first is made the user's own: own_file.h),
// and again once it has: what it read must be what was judged. A file the
// library writes in place of the store's keeps only what its mode says, as
// a file the client makes does (make_writable).
//
// A store whose own file lies in a folder that others may add names to (a
// shared folder) is only read, never written: the settings library writes by
// way of names beside the file that others could put there first. Where
// that file is missing, it is not made and the store is nullptr (its
// settings take their defaults). A log line says so once per file.
std::unique_ptr<QSettings> open(const char* operation, const char* organization,
                                const char* application, QSettings::Scope scope);

// Whether `store` may be written as it stands, making nothing: it was opened
// (not refused), read without error (a write would replace what is on disk
// with what little was read; a log line under `operation` says so), its
// file is there and not in a shared folder, and the write is ready (below).
bool may_write(QSettings* store, const char* operation);

// Makes `store`'s file and the folders on the way where missing, with the
// modes they keep (the folders private to the user, the file with the
// umask's mode less write access for the group and others, its access list
// no wider than that mode), before the settings library writes a byte, and
// says whether it may be written (never for a store that is only read).
// The way was judged when the store was opened (a store refused then has
// said so, and nothing is made in folders that others may change), so it
// is not walked again; a file found made
// meanwhile (by another run) is judged first. A refusal is logged once under
// `operation`, as for a refused file, and so is a failure to make them.
//
// A write is ready when the file's lock file is none, or the user's own
// regular file in the folder judged that is free within a bounded time
// (the library would wait for it without end), and the new file the
// library writes in the file's place, with its mode, would be open to
// nobody else through the folder's list for new files. Otherwise a log line
// under `operation` says why, naming the file.
bool make_writable(QSettings* store, const char* operation);

}  // namespace settings_files
