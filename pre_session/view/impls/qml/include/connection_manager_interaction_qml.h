// The saved-connections page: a click on a cell connects (result 2), NEW
// CONNECTION goes on to the address page (4); rename and delete change the
// stored list at once, without leaving the page. A saved connection is named
// by its nice name alone: the first stored record with that name is the one
// renamed or deleted.
#pragma once

#include <QString>

#include "connection_manager_interaction.h"
#include "qml_page.h"
#include "saved_connection_info_qml_proxy.h"

class ConnectionManagerInteraction_Qml : public PageInteraction<ConnectionManagerInteraction> {
  Q_OBJECT
  Q_PROPERTY(QString connectionName READ connectionName NOTIFY connectionChanged)

 public:
  explicit ConnectionManagerInteraction_Qml(std::weak_ptr<SettingsManager> settings);

  void show_interaction() override;

  void setSavedConnections(const std::vector<SavedConnectionInfo>* connections) override;
  std::string selectedSavedConnectionName() override { return m_connection_name.toStdString(); }
  void display() override {}

  QString connectionName() const { return m_connection_name; }
  const QList<QObject*>& savedConnectionObjects() const { return m_saved.objects(); }

 signals:
  void connectionChanged();

 public slots:
  void onNewConnection() { m_outcome.finish(kAlternative); }
  void onQuit() { m_outcome.finish(kRejected); }
  void onConnect(QString connection_name);
  void onDeleteConnection(QString connectionName);
  void onRenameConnection(QString fromname, QString toname);

 private:
  // Reads the stored list, lets edit change it, writes it back (also when
  // unchanged) and shows the stored state.
  template <typename Edit>
  void change_stored_connections(Edit edit);

  QString m_connection_name;
  SavedConnectionProxyList m_saved;
};
