// The saved-connections page: a click on a cell connects (result 2), NEW
// CONNECTION goes on to the address page (4); rename and delete change the
// stored list at once, without leaving the page. The page names a saved
// connection by its entry's id (its nice name, unless the name is listed
// twice), and each action reaches exactly the entry of the cell used.
#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <utility>

#include "connection_manager_interaction.h"
#include "qml_page.h"
#include "saved_connection_info_qml_proxy.h"

class ConnectionManagerInteraction_Qml : public PageInteraction<ConnectionManagerInteraction> {
  Q_OBJECT
  Q_PROPERTY(QString connectionName READ connectionName NOTIFY connectionChanged)
  Q_PROPERTY(QString connectionId READ connectionId NOTIFY connectionChanged)

 public:
  explicit ConnectionManagerInteraction_Qml(std::weak_ptr<SettingsManager> settings);

  void show_interaction() override;

  void setSavedConnections(const std::vector<SavedConnectionInfo>* connections) override;
  std::string selectedSavedConnectionName() override { return m_connection_name.toStdString(); }
  std::size_t selectedSavedConnectionRank() override { return m_connection_rank; }
  void display() override {}

  QString connectionName() const { return m_connection_name; }
  // The entry chosen, as the page lists it: its cell is the active one.
  QString connectionId() const { return m_connection_id; }
  const QList<QObject*>& savedConnectionObjects() const { return m_saved.objects(); }

 signals:
  void connectionChanged();

 public slots:
  void onNewConnection() { m_outcome.finish(kAlternative); }
  void onQuit() { m_outcome.finish(kRejected); }
  // Each takes the entry's id; a name not listed as an id stands for the
  // first stored connection of that name.
  void onConnect(QString connection_name);
  void onDeleteConnection(QString connectionName);
  void onRenameConnection(QString fromname, QString toname);

 private:
  // Reads the stored list, lets edit change it, writes it back (also when
  // unchanged) and shows the stored state.
  template <typename Edit>
  void change_stored_connections(Edit edit);

  // The name and rank of the entry listed under id.
  std::pair<std::string, std::size_t> entry(const QString& id) const;

  QString m_connection_name;
  QString m_connection_id;
  std::size_t m_connection_rank = 0;
  SavedConnectionProxyList m_saved;
};
