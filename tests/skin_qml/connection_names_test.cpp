// Names on the saved-connection page, driven as a person drives it: a rename
// to a name that would be stored as another connection's is refused, and of
// two entries that a list written by hand holds under one name, each cell
// connects, renames and deletes its own entry and never the other.
#include <QColor>
#include <QDir>
#include <QFile>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "connection_manager_interaction_qml.h"
#include "page_fixture.h"
#include "qt_warnings.h"
#include "settings_manager.h"
#include "temp_home.h"

namespace {

using skin_qml_test::PageTest;

// A saved connection as the store holds it: name and address.
using Entry = std::pair<std::string, std::string>;

class ConnectionNames : public PageTest {
 protected:
  ConnectionNames() : settings(std::make_shared<SettingsManager>()) {}

  // The connection-info file as a person writes it by hand, entries in order,
  // in a home of its own: the settings library would take a file of the size
  // and time of one it has read for that one.
  void write_by_hand(const std::vector<Entry>& entries) {
    home.reset();
    home = std::make_unique<test_support::TempHome>();
    const QString folder = home->user_settings_dir() + "/Vorlane";
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + "/" + SettingsManager::kConnectionApplication + ".conf");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    std::string text = "[connection]\n";
    for (std::size_t i = 0; i < entries.size(); ++i)
      text += std::to_string(i + 1) + "\\info=" + entries[i].first + ", " + entries[i].second +
              ", user, DOM, \"\", 0\n";
    text += "size=" + std::to_string(entries.size()) + "\n";
    file.write(text.c_str());
  }

  void store(const std::vector<Entry>& entries) {
    std::vector<SavedConnectionInfo> connections;
    for (const Entry& e : entries) {
      SavedConnectionInfo info;
      connections.push_back(
          info.niceName(e.first).brokerUrl(e.second).userName("user").domain("DOM"));
    }
    settings->save_connection_info(connections, SettingsManager::kConnectionApplication);
  }

  // The page over the stored list, shown as a window with the keyboard.
  void open(ConnectionManagerInteraction_Qml& page) {
    const auto stored =
        settings->get_saved_connection_info(SettingsManager::kConnectionApplication);
    page.setSavedConnections(&stored);
    show(page);
    show_window(page);
  }

  std::vector<Entry> stored() {
    std::vector<Entry> out;
    for (const auto& c :
         settings->get_saved_connection_info(SettingsManager::kConnectionApplication))
      out.emplace_back(c.nice_name_, c.broker_url_);
    return out;
  }

  static std::vector<QQuickItem*> visible(QmlPage& page, const char* name) {
    std::vector<QQuickItem*> out;
    skin_qml_test::collect_visible(page.view()->rootObject(), QString::fromLatin1(name), out);
    return out;
  }

  // The cells' names that read text, in the grid's order.
  static std::vector<QQuickItem*> labels(QmlPage& page, const char* text) {
    std::vector<QQuickItem*> out;
    for (QQuickItem* i : visible(page, "cellText"))
      if (i->property("text").toString() == QString::fromUtf8(text)) out.push_back(i);
    return out;
  }
  static QQuickItem* gear_of(QQuickItem* label) {
    return find_quick_item(label->parentItem(), QStringLiteral("gear"));
  }

  // Clicks the gear of the cell of that label, then the menu's entry.
  void choose_from_gear(QmlPage& page, QQuickItem* label, const char* entry) {
    mouse_click(page, gear_of(label));
    QQuickItem* menu_entry = skin_qml_test::visible_with_text(
        page.view()->rootObject(), QStringLiteral("menuEntry"), QLatin1String(entry));
    ASSERT_NE(menu_entry, nullptr) << "the gear opened no menu";
    mouse_click(page, menu_entry);
  }

  QStringList page_warnings() const { return qt_warnings.containing(QStringLiteral("qrc:/qml/")); }

  std::unique_ptr<test_support::TempHome> home = std::make_unique<test_support::TempHome>();
  std::shared_ptr<SettingsManager> settings;
  skin_qml_test::QtWarnings qt_warnings;
};

// Beta renamed "Ze ta"; then a rename of Gamma to the same name with blanks
// that the store folds away is refused as a name in use, in red while typed,
// and nothing is stored. Escape leaves it.
TEST_F(ConnectionNames, ARenameToANameInUseOnceStoredIsRefused) {
  struct Row {
    const char* name;
    const char* typed;
  } rows[] = {
      {"two blanks inside", "Ze  ta"},
      {"blanks around and inside", "  Ze   ta "},
  };
  const std::vector<Entry> renamed = {
      {"Alpha", "a"}, {"Ze ta", "b"}, {"Gamma", "c"}, {"Delta", "d"}, {"Epsilon", "e"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    store({{"Alpha", "a"}, {"Beta", "b"}, {"Gamma", "c"}, {"Delta", "d"}, {"Epsilon", "e"}});
    ConnectionManagerInteraction_Qml page(settings);
    open(page);
    choose_from_gear(page, labels(page, "Beta").at(0), "Rename");
    type_text(page, QStringLiteral("Ze ta"));
    type(page, {Qt::Key_Return});
    ASSERT_EQ(stored(), renamed);

    choose_from_gear(page, labels(page, "Gamma").at(0), "Rename");
    type_text(page, QString::fromUtf8(row.typed));
    ASSERT_EQ(visible(page, "renameField").size(), 1u);
    EXPECT_EQ(visible(page, "renameField")[0]->property("textColor").value<QColor>(),
              QColor("red"));
    type(page, {Qt::Key_Return});
    EXPECT_EQ(item(page, "cellGrid")->property("renameBubbleText").toString(),
              "Name already exists");
    EXPECT_EQ(visible(page, "renameField").size(), 1u) << "the rename ended";
    EXPECT_EQ(stored(), renamed);

    type(page, {Qt::Key_Escape});
    EXPECT_TRUE(visible(page, "renameField").empty());
    EXPECT_EQ(stored(), renamed);
    EXPECT_FALSE(page.isFinished());
    EXPECT_TRUE(page_warnings().isEmpty()) << page_warnings().join('\n').toStdString();
  }
}

// A file written by hand holds two connections named Twin. What is done on
// the second Twin's cell, by mouse or keyboard, reaches the second entry
// alone; the first keeps its name and address, and both stay listed until
// one is deleted.
TEST_F(ConnectionNames, EachCellOfOneNameActsOnItsOwnEntry) {
  enum Action { kConnect, kRenameByGear, kRenameByKey, kDeleteByGear, kDeleteByKey };
  struct Row {
    const char* name;
    Action action;
    std::vector<Entry> left;
  } rows[] = {
      {"a click on the name",
       kConnect,
       {{"Twin", "first"}, {"Twin", "second"}, {"Other", "other"}}},
      {"Rename from the gear",
       kRenameByGear,
       {{"Twin", "first"}, {"Solo", "second"}, {"Other", "other"}}},
      {"Rename by F2", kRenameByKey, {{"Twin", "first"}, {"Solo", "second"}, {"Other", "other"}}},
      {"Delete from the gear", kDeleteByGear, {{"Twin", "first"}, {"Other", "other"}}},
      {"Delete by the key", kDeleteByKey, {{"Twin", "first"}, {"Other", "other"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    write_by_hand({{"Twin", "first"}, {"Twin", "second"}, {"Other", "other"}});
    ConnectionManagerInteraction_Qml page(settings);
    open(page);
    ASSERT_EQ(labels(page, "Twin").size(), 2u);
    QQuickItem* second = labels(page, "Twin")[1];

    switch (row.action) {
      case kConnect:
        mouse_click(page, second);
        ASSERT_TRUE(page.isFinished());
        EXPECT_EQ(page.result_interaction(), Interaction::kAccepted);
        EXPECT_EQ(page.selectedSavedConnectionName(), "Twin");
        EXPECT_EQ(page.selectedSavedConnectionRank(), 1u);
        // While the client connects, the spinner turns in the cell clicked
        // alone, in place of its gear.
        status.show_interaction();
        EXPECT_FALSE(gear_of(second)->isVisible());
        EXPECT_TRUE(gear_of(labels(page, "Twin")[0])->isVisible());
        status.hide_interaction();
        break;
      case kRenameByGear:
      case kRenameByKey:
        if (row.action == kRenameByGear)
          choose_from_gear(page, second, "Rename");
        else
          type(page, {Qt::Key_Right, Qt::Key_F2});
        ASSERT_EQ(visible(page, "renameField").size(), 1u)
            << "a name field in more than the cell renamed";
        type_text(page, QStringLiteral("Solo"));
        type(page, {Qt::Key_Return});
        EXPECT_EQ(visible_texts(page, "cellText"), (QStringList{"Twin", "Solo", "Other"}));
        break;
      case kDeleteByGear:
      case kDeleteByKey:
        if (row.action == kDeleteByGear)
          choose_from_gear(page, second, "Delete");
        else
          type(page, {Qt::Key_Right, Qt::Key_Delete});
        ASSERT_TRUE(item(page, "deletePopup")->isVisible());
        EXPECT_EQ(visible_texts(page, "popupBody").join('\n').split('\n', Qt::SkipEmptyParts),
                  (QStringList{"Do you really want to delete this saved connection?", "Twin"}));
        type(page, {Qt::Key_Return});  // Yes
        EXPECT_EQ(visible_texts(page, "cellText"), (QStringList{"Twin", "Other"}));
        break;
    }
    EXPECT_EQ(stored(), row.left);
    EXPECT_TRUE(page_warnings().isEmpty()) << page_warnings().join('\n').toStdString();
  }
}

}  // namespace
