// A read-only object view of one saved connection for the pages, and the
// list of them that the address and connection-manager pages publish as
// "connectionsList". The nice name is a saved connection's identity on every
// page, so id repeats it; only a later entry under a name already listed
// (a list written by hand or by an older build) has an id of its own, so that
// each cell stands for exactly one entry.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <cstddef>
#include <string>
#include <vector>

#include "saved_connection_info.h"

class QQuickWidget;

class SavedConnectionInfoQmlProxy : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString niceName READ niceName NOTIFY niceNameChanged)
  Q_PROPERTY(QString id READ id NOTIFY niceNameChanged)
  Q_PROPERTY(QString serverUrl READ serverUrl NOTIFY serverUrlChanged)
  Q_PROPERTY(QString desktopName READ desktopName NOTIFY desktopNameChanged)

 public:
  // rank: how many entries before this one bear its name.
  SavedConnectionInfoQmlProxy(const SavedConnectionInfo& info, const std::string& id,
                              std::size_t rank);

  QString niceName() const;
  QString id() const { return m_id; }
  QString serverUrl() const;
  QString desktopName() const;

  // Whether a name typed would be stored as this connection's name.
  Q_INVOKABLE bool isNamed(const QString& name) const;

  const std::string& name() const { return m_info.nice_name_; }
  std::size_t rank() const { return m_rank; }

 signals:
  // The copy never changes; declared for the bindings.
  void niceNameChanged();
  void serverUrlChanged();
  void desktopNameChanged();

 private:
  SavedConnectionInfo m_info;
  QString m_id;
  std::size_t m_rank;
};

// The proxies a page owns: rebuilt from the records and published on the
// page's view, where the page sees them at once.
class SavedConnectionProxyList {
 public:
  SavedConnectionProxyList() = default;
  ~SavedConnectionProxyList() { qDeleteAll(m_proxies); }

  // New proxies for the records take the place of the current ones on the
  // view (none yet while it has no page loaded).
  void replace(const std::vector<SavedConnectionInfo>& connections, QQuickWidget* view);
  void publish(QQuickWidget* view) const;
  const QList<QObject*>& objects() const { return m_proxies; }
  // The entry listed under id, or null.
  const SavedConnectionInfoQmlProxy* find(const QString& id) const;

 private:
  SavedConnectionProxyList(const SavedConnectionProxyList&) = delete;
  SavedConnectionProxyList& operator=(const SavedConnectionProxyList&) = delete;

  QList<QObject*> m_proxies;
};

// Publishes a list of objects under a root-context name, as a
// "QList<QObject*>" (registered on first use).
void publish_object_list(QQuickWidget* view, const char* name, const QList<QObject*>& objects);

// Publishes fresh under name in place of current and only then destroys the
// objects of current. The page never shows a list of destroyed objects, and
// no new object can take the address of one still listed: a grid compares
// its old and new lists by address, and a new list that compares equal
// leaves its cells on the destroyed objects, blank.
void replace_object_list(QQuickWidget* view, const char* name, QList<QObject*>& current, QList<QObject*> fresh);
