/*
 * Shows the broker's desktops in a one-column table and keeps desktop_ids parallel to its rows, so
 * row i's name and id come from the same entry. Each change of the current cell and each rebuild
 * of the list re-checks whether Connect is enabled. accept() runs the same check whether it comes
 * from the button, from Enter or from a double click, so the dialog ends accepted only with a
 * valid row.
 */
#include "vm_list_interaction_qt.h"

#include <QPushButton>
#include <QTableWidgetItem>

VMListInteraction_Qt::VMListInteraction_Qt() {
  m_ui.setupUi(this);
  set_security_labels(m_ui.imgSecurity, m_ui.lblServer);
  setWindowTitle(QStringLiteral("Vorlane Kovra Client"));
  // Connect is the default button, so Enter triggers it; Cancel is kept from becoming the default
  // when it has focus.
  m_connect = new QPushButton(tr("Co&nnect"), this);
  m_connect->setDefault(true);
  auto* cancel = new QPushButton(tr("&Cancel"), this);
  cancel->setAutoDefault(false);
  m_ui.buttonBox->addButton(m_connect, QDialogButtonBox::AcceptRole);
  m_ui.buttonBox->addButton(cancel, QDialogButtonBox::RejectRole);
  connect(m_ui.desktopList, &QTableWidget::cellDoubleClicked, this,
          &VMListInteraction_Qt::cell_double_clicked_slot);
  connect(m_ui.desktopList, &QTableWidget::currentCellChanged, this, &VMListInteraction_Qt::current_row_changed);
  // Called once here while the table is empty, which disables Connect until a list arrives.
  current_row_changed();
}

void VMListInteraction_Qt::set_desktop_list(const ConnectionBrokerClient::DesktopInfoList& desktops) {
  desktop_ids.clear();
  QTableWidget* table = m_ui.desktopList;
  table->clear();
  table->setRowCount(static_cast<int>(desktops.size()));
  table->setColumnCount(1);
  table->setColumnWidth(0, table->width());
  for (std::size_t i = 0; i < desktops.size(); ++i) {
    table->setItem(static_cast<int>(i), 0, new QTableWidgetItem(qt_text(desktops[i].name)));
    desktop_ids.push_back(desktops[i].id);
  }
  // With an empty list there is no row 0; current_row() maps whatever the table reports outside
  // desktop_ids to -1, so Connect stays disabled.
  table->setCurrentCell(0, 0);
  table->setFocus(Qt::OtherFocusReason);
  current_row_changed();
}

int VMListInteraction_Qt::current_row() const {
  const int row = m_ui.desktopList->currentRow();
  // Example: with 3 desktops a current row of 2 is kept, while 3 or -1 both give -1.
  return row >= 0 && row < static_cast<int>(desktop_ids.size()) ? row : -1;
}

std::string VMListInteraction_Qt::desktop_id() const {
  const int row = current_row();
  return row < 0 ? std::string() : desktop_ids[static_cast<std::size_t>(row)];
}

void VMListInteraction_Qt::accept() {
  if (current_row() < 0) return;
  BasicInteractionImpl_Qt::accept();
}

// Row and column are not used; accept() checks the current row instead.
void VMListInteraction_Qt::cell_double_clicked_slot(int, int) { accept(); }

void VMListInteraction_Qt::current_row_changed() { m_connect->setEnabled(current_row() >= 0); }
