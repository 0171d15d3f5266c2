// The desktops the broker offers, one row each; Connect (or a double click)
// chooses the current row. Connect is offered only while a row is current.
#pragma once

#include "ui_vm_list_interaction.h"
#include "vm_list_interaction.h"
#include "widget_interaction.h"

class QPushButton;

class VMListInteraction_Qt : public WidgetSecurityInteraction<VmListInteraction> {
  Q_OBJECT

 public:
  VMListInteraction_Qt();

  // Replaces the rows and the ids; the first row becomes current.
  void set_desktop_list(const ConnectionBrokerClient::DesktopInfoList& desktops) override;
  // The id of the current row; empty when no row is current.
  std::string desktop_id() const override;
  // A preset desktop is chosen by the flow without this dialog.
  void set_desktop_id(const std::string&) override {}

  // Refuses to accept while no row is current (Enter, a stray click).
  void accept() override;

  const Ui_vm_list_interactionClass& form() const { return m_ui; }
  QPushButton* connect_button() const { return m_connect; }

 private slots:
  void cell_double_clicked_slot(int row, int column);
  void current_row_changed();

 private:
  int current_row() const;

  Ui_vm_list_interactionClass m_ui;
  QPushButton* m_connect;
};
