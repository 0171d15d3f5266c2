// The saved-connection grid driven as a person drives it: mouse clicks at the
// places of the cells, gears, menu entries and pager, and typed keys, with
// five and nine saved connections (two and three grid pages). A gear menu
// lives only while its cell is on screen, and a rename ends with the name the
// user saw in the field, whatever ends it.
#include <QApplication>
#include <QWidget>
#include <chrono>
#include <memory>

#include "connection_manager_interaction_qml.h"
#include "eventually.h"
#include "page_fixture.h"
#include "settings_manager.h"
#include "temp_home.h"

namespace {

using skin_qml_test::PageTest;

const char* const kNames[] = {"Alpha", "Beta", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"};

class ConnectionGrid : public PageTest {
 protected:
  ConnectionGrid() : settings(std::make_shared<SettingsManager>()) {}

  // The page over the first n names, stored and shown as a window with the
  // keyboard.
  void load(ConnectionManagerInteraction_Qml& page, int n) {
    std::vector<SavedConnectionInfo> connections;
    for (int i = 0; i < n; ++i) {
      SavedConnectionInfo info;
      connections.push_back(info.niceName(kNames[i]).brokerUrl("host.example.com").userName("user"));
    }
    settings->save_connection_info(connections, SettingsManager::kConnectionApplication);
    auto stored = settings->get_saved_connection_info(SettingsManager::kConnectionApplication);
    page.setSavedConnections(&stored);
    show(page);
    show_window(page);
  }

  // The first n names, with the one at index renamed to name when given.
  static std::vector<std::string> names(int n, int index = -1, const char* name = nullptr) {
    std::vector<std::string> out(kNames, kNames + n);
    if (index >= 0) out[index] = name;
    return out;
  }

  std::vector<std::string> stored_names() {
    std::vector<std::string> out;
    for (const auto& c : settings->get_saved_connection_info(SettingsManager::kConnectionApplication))
      out.push_back(c.nice_name_);
    return out;
  }

  static std::vector<QQuickItem*> visible(QmlPage& page, const char* name) {
    std::vector<QQuickItem*> out;
    skin_qml_test::collect_visible(page.view()->rootObject(), QString::fromLatin1(name), out);
    return out;
  }

  // The visible item named name whose text is text, or null.
  static QQuickItem* visible_with_text(QmlPage& page, const char* name, const QString& text) {
    return skin_qml_test::visible_with_text(page.view()->rootObject(), QString::fromLatin1(name),
                                            text);
  }

  static QQuickItem* label(QmlPage& page, const char* name) {
    return visible_with_text(page, "cellText", QString::fromLatin1(name));
  }
  static QQuickItem* menu_entry(QmlPage& page, const char* entry) {
    return visible_with_text(page, "menuEntry", QString::fromLatin1(entry));
  }
  // The name fields shown: one while a rename is in progress.
  static std::vector<QQuickItem*> fields(QmlPage& page) { return visible(page, "renameField"); }

  // Clicks the gear of the cell that shows name, then the menu's entry.
  void choose_from_gear(QmlPage& page, const char* name, const char* entry) {
    QQuickItem* text = label(page, name);
    ASSERT_NE(text, nullptr) << "no cell shows " << name;
    mouse_click(page, find_quick_item(text->parentItem(), QStringLiteral("gear")));
    ASSERT_NE(menu_entry(page, entry), nullptr) << "the gear of " << name << " opened no menu";
    mouse_click(page, menu_entry(page, entry));
  }

  // Waits until the grid shows the page and has stopped sliding.
  static bool shows_page(QmlPage& page, int index) {
    QQuickItem* grid = item(page, "cellGrid");
    return test_support::pump_until(
        [&] { return grid->property("currentPage").toInt() == index && grid->property("settled").toBool(); },
        std::chrono::seconds(10), [] { QCoreApplication::processEvents(); });
  }

  test_support::TempHome home;
  std::shared_ptr<SettingsManager> settings;
  // What the QML engine warns of (a binding loop) while the test runs.
  QStringList page_warnings() const { return qt_warnings.containing(QStringLiteral("qrc:/qml/")); }
};

// Paging, by the pager's arrow or dot or by the arrow keys, takes the gear
// menu's cell off the screen: the menu closes with it, and the gear of a cell
// on the new page opens a menu that acts on that cell.
TEST_F(ConnectionGrid, AGearMenuClosesWhenItsCellLeavesTheScreen) {
  enum Move { kNextArrow, kSecondDot, kArrowKeys };
  struct Row {
    const char* name;
    int n;
    Move move;
  } rows[] = {
      {"five, the pager's arrow", 5, kNextArrow}, {"five, the second dot", 5, kSecondDot},
      {"five, the arrow keys", 5, kArrowKeys},    {"nine, the pager's arrow", 9, kNextArrow},
      {"nine, the second dot", 9, kSecondDot},    {"nine, the arrow keys", 9, kArrowKeys},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ConnectionManagerInteraction_Qml page(settings);
    load(page, row.n);
    QQuickItem* gear = find_quick_item(label(page, "Alpha")->parentItem(), QStringLiteral("gear"));
    mouse_click(page, gear);
    ASSERT_NE(menu_entry(page, "Rename"), nullptr);

    switch (row.move) {
      case kNextArrow:
        mouse_click(page, item(page, "nextPage"));
        break;
      case kSecondDot:
        ASSERT_GE(visible(page, "pageDot").size(), 2u);
        mouse_click(page, visible(page, "pageDot")[1]);
        break;
      case kArrowKeys:
        type(page, {Qt::Key_Right, Qt::Key_Right});
        break;
    }
    ASSERT_TRUE(shows_page(page, 1));
    EXPECT_EQ(menu_entry(page, "Rename"), nullptr) << "the menu of a cell off the screen still shows";
    EXPECT_EQ(menu_entry(page, "Delete"), nullptr);

    choose_from_gear(page, "Five", "Rename");
    type_text(page, QStringLiteral("Zed"));
    type(page, {Qt::Key_Return});
    EXPECT_EQ(stored_names(), names(row.n, 4, "Zed"));
    EXPECT_FALSE(page.isFinished());
    EXPECT_TRUE(page_warnings().isEmpty()) << page_warnings().join('\n').toStdString();
  }
}

// A rename started from the gear while the keyboard is on NEW CONNECTION
// keeps the name typed, whether Return or a click beside the field ends it,
// and leaves the cells as a fresh page shows them.
TEST_F(ConnectionGrid, ARenameStartedWhileTheKeyboardIsElsewhereIsKept) {
  enum End { kReturn, kClickBeside };
  struct Row {
    const char* name;
    int n;
    End end;
  } rows[] = {
      {"five, click beside", 5, kClickBeside},
      {"five, Return", 5, kReturn},
      {"nine, click beside", 9, kClickBeside},
      {"nine, Return", 9, kReturn},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ConnectionManagerInteraction_Qml page(settings);
    load(page, row.n);
    type(page, {Qt::Key_Tab});
    ASSERT_TRUE(item(page, "newConnectionButton")->hasActiveFocus());

    choose_from_gear(page, "Beta", "Rename");
    ASSERT_EQ(fields(page).size(), 1u);
    type_text(page, QStringLiteral("Zed"));
    if (row.end == kReturn)
      type(page, {Qt::Key_Return});
    else
      mouse_click_at(page, QPointF(5, 5));

    EXPECT_EQ(stored_names(), names(row.n, 1, "Zed"));
    EXPECT_TRUE(fields(page).empty()) << "a name field still shows";
    // The first grid page's cells, as a fresh page shows them.
    EXPECT_EQ(visible_texts(page, "cellText").mid(0, 4).join(',').toStdString(), "Alpha,Zed,Three,Four");
    EXPECT_FALSE(page.isFinished());
    EXPECT_TRUE(page_warnings().isEmpty()) << page_warnings().join('\n').toStdString();
  }
}

// A click on another cell's name during a rename ends the rename with the
// name typed, as a click beside the field does; it does not leave the page.
TEST_F(ConnectionGrid, AClickOnAnotherCellEndsTheRenameWithTheNameTyped) {
  enum Start { kF2, kGear };
  struct Row {
    const char* name;
    int n;
    Start start;
    bool keyboard_elsewhere;
  } rows[] = {
      {"five, F2", 5, kF2, false},
      {"five, gear", 5, kGear, false},
      {"five, gear, keyboard on NEW CONNECTION", 5, kGear, true},
      {"nine, F2", 9, kF2, false},
      {"nine, gear", 9, kGear, false},
      {"nine, gear, keyboard on NEW CONNECTION", 9, kGear, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ConnectionManagerInteraction_Qml page(settings);
    load(page, row.n);
    if (row.keyboard_elsewhere) type(page, {Qt::Key_Tab});
    if (row.start == kF2)
      type(page, {Qt::Key_F2});
    else
      choose_from_gear(page, "Alpha", "Rename");
    ASSERT_EQ(fields(page).size(), 1u);
    type_text(page, QStringLiteral("Zed"));
    mouse_click(page, label(page, "Beta"));

    EXPECT_EQ(stored_names(), names(row.n, 0, "Zed"));
    EXPECT_FALSE(page.isFinished()) << "the click connected " << page.selectedSavedConnectionName();
    EXPECT_TRUE(fields(page).empty());
    EXPECT_TRUE(page_warnings().isEmpty()) << page_warnings().join('\n').toStdString();
  }
}

// A click on NEW CONNECTION or the more button during a rename ends it
// first, by the rename's own rules (a new name is stored, a name in use or
// an empty one is not), and then does what it does: the address page is
// asked for, the more menu opens. A click on the pager abandons the rename
// (its cell leaves the screen) and pages; the field goes in every case.
TEST_F(ConnectionGrid, AClickOnThePagerOrAButtonEndsTheRenameFirst) {
  enum Click { kNextArrow, kPreviousArrow, kDot, kNewConnection, kMore };
  struct Row {
    const char* name;
    int n;
    Click click;
    int dot;  // kDot: the dot clicked; the page expected after the click
    const char* typed;
    bool stored;
  } rows[] = {
      {"five, the right arrow", 5, kNextArrow, 1, "Zed", false},
      {"five, the second dot", 5, kDot, 1, "Zed", false},
      {"five, the left arrow on the second page", 5, kPreviousArrow, 0, "Zed", false},
      {"five, NEW CONNECTION", 5, kNewConnection, 0, "Zed", true},
      {"five, the more button", 5, kMore, 0, "Zed", true},
      {"nine, the third dot", 9, kDot, 2, "Zed", false},
      {"nine, the left arrow on the second page", 9, kPreviousArrow, 0, "Zed", false},
      {"nine, the first dot on the second page", 9, kDot, 0, "Zed", false},
      {"nine, NEW CONNECTION", 9, kNewConnection, 0, "Zed", true},
      {"five, the right arrow, a name in use", 5, kNextArrow, 1, "Four", false},
      {"five, NEW CONNECTION, a name in use", 5, kNewConnection, 0, "Four", false},
      {"five, the right arrow, no name", 5, kNextArrow, 1, "", false},
      {"five, NEW CONNECTION, no name", 5, kNewConnection, 0, "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ConnectionManagerInteraction_Qml page(settings);
    load(page, row.n);
    // On the second page its first cell (Five) is renamed, else Beta.
    const bool from_second = row.click == kPreviousArrow || (row.click == kDot && row.dot == 0);
    int renamed = 1;
    if (from_second) {
      mouse_click(page, item(page, "nextPage"));
      ASSERT_TRUE(shows_page(page, 1));
      renamed = 4;
    }
    choose_from_gear(page, kNames[renamed], "Rename");
    ASSERT_EQ(fields(page).size(), 1u);
    if (*row.typed == '\0')
      type(page, {Qt::Key_Backspace});
    else
      type_text(page, QString::fromLatin1(row.typed));

    switch (row.click) {
      case kNextArrow:
        mouse_click(page, item(page, "nextPage"));
        break;
      case kPreviousArrow:
        mouse_click(page, item(page, "previousPage"));
        break;
      case kDot:
        ASSERT_GT(visible(page, "pageDot").size(), static_cast<size_t>(row.dot));
        mouse_click(page, visible(page, "pageDot")[row.dot]);
        break;
      case kNewConnection:
        mouse_click(page, item(page, "newConnectionButton"));
        break;
      case kMore:
        mouse_click(page, item(page, "moreButton"));
        break;
    }

    EXPECT_EQ(stored_names(), row.stored ? names(row.n, renamed, row.typed) : names(row.n));
    EXPECT_TRUE(fields(page).empty()) << "a name field still shows";
    if (row.click == kNewConnection) {
      EXPECT_TRUE(page.isFinished());
      EXPECT_EQ(page.result_interaction(), Interaction::kAlternative);
    } else {
      EXPECT_FALSE(page.isFinished());
      EXPECT_TRUE(shows_page(page, row.dot));
    }
    if (row.click == kMore) {
      EXPECT_NE(menu_entry(page, "About"), nullptr) << "the more menu did not open";
    }
    EXPECT_TRUE(page_warnings().isEmpty()) << page_warnings().join('\n').toStdString();
  }
}

// The window loses the focus to another one during a rename and gets it
// back: the field is still there with the text typed and the keyboard, so
// that what Return stores is what the user sees; Escape stores nothing.
TEST_F(ConnectionGrid, ARenameSurvivesTheWindowLosingTheFocus) {
  enum End { kTypeOnAndReturn, kEscapeThenReturn };
  struct Row {
    const char* name;
    int n;
    End end;
  } rows[] = {
      {"five, go on typing", 5, kTypeOnAndReturn},
      {"five, Escape", 5, kEscapeThenReturn},
      {"nine, go on typing", 9, kTypeOnAndReturn},
      {"nine, Escape", 9, kEscapeThenReturn},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ConnectionManagerInteraction_Qml page(settings);
    load(page, row.n);
    choose_from_gear(page, "Beta", "Rename");
    type_text(page, QStringLiteral("Ze"));

    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(test_support::pump_until([&] { return QApplication::activeWindow() == &other; },
                                         std::chrono::seconds(10), [] { QCoreApplication::processEvents(); }));
    page.view()->activateWindow();
    ASSERT_TRUE(test_support::pump_until([&] { return QApplication::activeWindow() == page.view(); },
                                         std::chrono::seconds(10), [] { QCoreApplication::processEvents(); }));

    ASSERT_EQ(fields(page).size(), 1u) << "the name field went with the focus";
    EXPECT_EQ(fields(page)[0]->property("text").toString(), "Ze");
    EXPECT_TRUE(fields(page)[0]->hasActiveFocus());
    if (row.end == kTypeOnAndReturn) {
      type_text(page, QStringLiteral("d"));
      type(page, {Qt::Key_Return});
      EXPECT_EQ(stored_names(), names(row.n, 1, "Zed"));
    } else {
      type(page, {Qt::Key_Escape});
      EXPECT_TRUE(fields(page).empty());
      type(page, {Qt::Key_Return});
      EXPECT_EQ(stored_names(), names(row.n));
    }
    EXPECT_TRUE(page_warnings().isEmpty()) << page_warnings().join('\n').toStdString();
  }
}

}  // namespace
