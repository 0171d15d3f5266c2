// The broker-address dialog: an editable list of the recently used addresses
// and a check box for a host reached directly. The list is read from the
// settings when the dialog is bound to a run's settings and written back when
// the user accepts.
#pragma once

#include <memory>

#include "broker_url_interaction.h"
#include "ui_connection_server_interaction.h"
#include "widget_interaction.h"

class SettingsManager;

class BrokerUrlInteraction_Qt : public WidgetInteraction<BrokerUrlInteraction> {
  Q_OBJECT

 public:
  // The controller asking, and its settings (reached through it by the view).
  BrokerUrlInteraction_Qt(PreSessionController* controller, std::weak_ptr<SettingsManager> settings);

  // The view hands every request's controller and settings on: the dialog
  // works with that run's settings and never with a controller of an earlier
  // run. Other settings than before reload the list.
  void bind(PreSessionController* controller, std::weak_ptr<SettingsManager> settings);

  // This skin offers no saved connections, names, presets or back button.
  void setBrokerUrl(const std::string&) override {}
  void setSavedConnections(const std::vector<SavedConnectionInfo>*) override {}
  void setConnectionName(const std::string&) override {}
  void setDirectConnection(bool) override {}
  void enableBackButton(bool) override {}
  std::string getBrokerUrl() override;
  std::string getConnectionName() override { return std::string(); }
  bool isDirectConnection() override;

 public slots:
  void load_recent_servers() override;
  void save_recent_servers() override;
  void display() override;

 protected:
  // Return or Enter on the address as the dialog offers it again (the whole
  // text selected by the focus it is shown with) confirms it at once: without
  // this the address box's inline completion took the first press for itself.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void commit_combobox();

  Ui_connection_server_interactionClass m_ui;
  std::weak_ptr<SettingsManager> m_settings;
};
