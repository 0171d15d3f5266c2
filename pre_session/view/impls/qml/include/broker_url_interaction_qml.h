// The address page: the host to connect to and an optional name under which
// the connection is saved once connected. This skin's page always reports a
// direct connection (its direct switch is hidden and set) and keeps no list
// of recent servers.
#pragma once

#include <QString>

#include "broker_url_interaction.h"
#include "qml_page.h"
#include "saved_connection_info_qml_proxy.h"

class BrokerUrlInteraction_Qml : public PageInteraction<BrokerUrlInteraction> {
  Q_OBJECT
  Q_PROPERTY(QString brokerUrl READ brokerUrl WRITE setBrokerUrlText NOTIFY onBrokerUrlChanged)
  Q_PROPERTY(QString connectionName READ connectionName WRITE setConnectionNameText NOTIFY onConnectionNameChanged)
  Q_PROPERTY(bool isDirectConnection READ isDirectConnection WRITE setDirectConnection NOTIFY
                 onIsDirectConnectionChanged)
  Q_PROPERTY(bool isBackEnabled READ isBackEnabled NOTIFY onIsBackEnabled)

 public:
  explicit BrokerUrlInteraction_Qml(PreSessionController* controller);

  void show_interaction() override;

  void setBrokerUrl(const std::string& url) override { setBrokerUrlText(QString::fromStdString(url)); }
  void setSavedConnections(const std::vector<SavedConnectionInfo>* connections) override;
  void setConnectionName(const std::string& name) override {
    setConnectionNameText(QString::fromStdString(name));
  }
  void setDirectConnection(bool direct) override;
  // Emits nothing: call it before the page is shown.
  void enableBackButton(bool enable) override { m_back_enabled = enable; }
  std::string getBrokerUrl() override { return m_broker_url.simplified().toStdString(); }
  // The name as it is stored, which the page's name check compares.
  std::string getConnectionName() override;
  bool isDirectConnection() override { return m_direct; }
  void load_recent_servers() override {}
  void save_recent_servers() override {}
  void display() override {}

  QString brokerUrl() const { return m_broker_url; }
  QString connectionName() const { return m_connection_name; }
  bool isBackEnabled() const { return m_back_enabled; }
  void setBrokerUrlText(const QString& url);
  void setConnectionNameText(const QString& name);
  const QList<QObject*>& savedConnectionObjects() const { return m_saved.objects(); }

 signals:
  void onBrokerUrlChanged();
  void onConnectionNameChanged();
  void onIsDirectConnectionChanged();
  void onIsBackEnabled();

 public slots:
  void onPrevious() { m_outcome.finish(kBack); }
  void onNext() { m_outcome.finish(kAccepted); }
  void onQuit() { m_outcome.finish(kRejected); }

 private:
  QString m_broker_url;
  QString m_connection_name;
  bool m_direct = false;
  bool m_back_enabled = false;
  SavedConnectionProxyList m_saved;
};
