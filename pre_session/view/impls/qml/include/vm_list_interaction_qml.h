// The desktop-list page: a click on a cell chooses that desktop (result 2).
// The page offers no reset: a reset request is refused and the page stays
// open, since the controller would take the reset result for a plain connect.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "qml_page.h"
#include "vm_list_interaction.h"

// One desktop as the page sees it (not the broker client's record).
class DesktopInfo : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
  Q_PROPERTY(QString id READ identifier WRITE setIdentifier NOTIFY identifierChanged)
  Q_PROPERTY(bool resetAllowed READ resetAllowed NOTIFY resetAllowedChanged)

 public:
  explicit DesktopInfo(QObject* parent = nullptr) : QObject(parent) {}
  DesktopInfo(const QString& name, const QString& id, bool resetAllowed, QObject* parent)
      : QObject(parent), m_name(name), m_id(id), m_reset_allowed(resetAllowed) {}

  QString name() const { return m_name; }
  QString identifier() const { return m_id; }
  bool resetAllowed() const { return m_reset_allowed; }
  void setName(const QString& name);
  void setIdentifier(const QString& id);

 signals:
  void nameChanged();
  void identifierChanged();
  void resetAllowedChanged();

 private:
  QString m_name;
  QString m_id;
  bool m_reset_allowed = false;
};

class VmListInteraction_Qml : public PageInteraction<VmListInteraction> {
  Q_OBJECT
  Q_PROPERTY(QString desktopId READ desktopId NOTIFY desktopIdChanged)

 public:
  VmListInteraction_Qml();

  void show_interaction() override;

  // This page has no security indicator.
  void setSecurityIndicator(ESecurityLevel, const std::string&) override {}
  ESecurityLevel security_level() const override { return kSecurityError; }
  std::string security_text() const override { return "dummy"; }

  void set_desktop_list(const ConnectionBrokerClient::DesktopInfoList& desktops) override;
  void set_desktop_id(const std::string& id) override;
  std::string desktop_id() const override { return m_desktop_id.toStdString(); }

  QString desktopId() const { return m_desktop_id; }
  const QList<QObject*>& desktopObjects() const { return m_desktops; }

 signals:
  void desktopIdChanged();

 public slots:
  void onPrevious() { m_outcome.finish(kBack); }
  void onQuit() { m_outcome.finish(kRejected); }
  void onConnectToDesktop(QString desktop_id);
  // Refused: logged, and the page stays open with its choice unchanged.
  void onResetDesktop(QString desktop_id);

 private:
  QList<QObject*> m_desktops;
  QString m_desktop_id;
};
