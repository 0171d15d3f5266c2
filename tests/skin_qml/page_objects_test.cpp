// The four page objects with their QML pages loaded (offscreen, software
// scene graph): what the controller presets and reads back, and what the
// pages write into the objects.
#include <QFont>
#include <QPointer>
#include <QStringListModel>
#include <QTextLayout>
#include <algorithm>
#include <functional>
#include <memory>

#include "broker_url_interaction_qml.h"
#include "connection_manager_interaction_qml.h"
#include "domain_login_interaction_qml.h"
#include "page_fixture.h"
#include "qt_warnings.h"
#include "settings_manager.h"
#include "temp_home.h"
#include "vm_list_interaction_qml.h"

namespace {

using skin_qml_test::PageTest;

// Builds a saved connection with a fixed user name and domain, so the rows below differ only in
// the name, the broker address and the desktop id they pass. The address defaults to
// host.example.com and the desktop id to empty.
SavedConnectionInfo saved(const std::string& name, const std::string& url = "host.example.com",
                          const std::string& desktop = "") {
  SavedConnectionInfo info;
  return info.niceName(name).brokerUrl(url).userName("user").domain("DOM").desktopId(desktop);
}

// Reads the names back from the settings store under kConnectionApplication, in stored order. The
// tests can then check what was written to the store, not just what the page holds.
std::vector<std::string> stored_names(SettingsManager& settings) {
  std::vector<std::string> out;
  for (const auto& c : settings.get_saved_connection_info(SettingsManager::kConnectionApplication))
    out.push_back(c.nice_name_);
  return out;
}

// ---- broker address ----

using BrokerUrlPage = PageTest;

// The page is never shown here, so both getters work on the preset values alone. Blanks around the
// address are cut. In the name, runs of blanks (the tab too) fold into one space and the ends are
// trimmed: " My  Work\tPC " reads back as "My Work PC".
TEST_F(BrokerUrlPage, ReturnsTheAddressAndNameSimplified) {
  BrokerUrlInteraction_Qml page(nullptr);
  page.setBrokerUrl("  host.example.com ");
  page.setConnectionName(" My  Work\tPC ");
  EXPECT_EQ(page.getBrokerUrl(), "host.example.com");
  EXPECT_EQ(page.getConnectionName(), "My Work PC");
}

// Until the page is shown, the preset false reads back unchanged. Showing it turns the answer to
// true whatever was preset.
TEST_F(BrokerUrlPage, AlwaysReportsADirectConnectionOnceShown) {
  BrokerUrlInteraction_Qml page(nullptr);
  page.setDirectConnection(false);
  EXPECT_FALSE(page.isDirectConnection());
  show(page);
  EXPECT_TRUE(page.isDirectConnection());
}

// The QML check compares case-sensitively and keeps single inner blanks ("office" and "Off ice"
// pass against "Office"). It folds runs of blanks on both sides, so "Ze  ta" typed matches "Ze ta"
// stored, and the other way round. An empty name counts as existing only when a saved connection
// has an empty name.
TEST_F(BrokerUrlPage, NameCheckAgainstTheSavedConnections) {
  struct Row {
    const char* name;
    std::vector<SavedConnectionInfo> connections;
    const char* typed;
    bool exists;
  } rows[] = {
      {"empty list accepts any name", {}, "Office", false},
      {"empty list accepts an empty name", {}, "", false},
      {"empty name refused only when one is saved so", {saved("")}, "", true},
      {"same name refused", {saved("Office")}, "Office", true},
      {"other case accepted", {saved("Office")}, "office", false},
      {"inner blank accepted", {saved("Office")}, "Off ice", false},
      {"a name stored with its blanks folded refused", {saved("Ze ta")}, "Ze  ta", true},
      {"a name written by hand unfolded refused", {saved("Ze  ta")}, "Ze ta", true},
  };
  for (const Row& row : rows) {
    // A fresh page per row. It keeps a pointer to the row's vector, which lives in rows for the
    // whole test and so outlives the page.
    BrokerUrlInteraction_Qml page(nullptr);
    page.setSavedConnections(&row.connections);
    show(page);
    // call() runs the root element's connectionNameExists with the typed text as a QVariant and
    // returns its result, read here as a bool.
    EXPECT_EQ(call(page, "connectionNameExists", QString::fromUtf8(row.typed)).toBool(), row.exists) << row.name;
  }
}

// "  Office " trims to "Office", the saved name, so the first CONNECT is refused: the page stays
// open and the name-exists bubble shows.
TEST_F(BrokerUrlPage, ConnectRefusesASavedNameWithBlanksAround) {
  const std::vector<SavedConnectionInfo> connections = {saved("Office")};
  BrokerUrlInteraction_Qml page(nullptr);
  page.setSavedConnections(&connections);
  page.setBrokerUrl("host.example.com");
  page.setConnectionName("  Office ");
  show(page);
  click(item(page, "connectButton"));
  EXPECT_FALSE(page.isFinished());
  EXPECT_TRUE(item(page, "nameExistsBubble")->isVisible());

  // Setting the field's text, as typing would, hides the bubble at once, before any further click.
  item(page, "nameField")->setProperty("text", "Office 2");
  EXPECT_FALSE(item(page, "nameExistsBubble")->isVisible());
  click(item(page, "connectButton"));
  EXPECT_TRUE(page.isFinished());
  EXPECT_EQ(page.result_interaction(), Interaction::kAccepted);
  // Once accepted, the page swaps CONNECT for the stop button, and the name reads back as typed in
  // the field.
  EXPECT_EQ(page.getConnectionName(), "Office 2");
  EXPECT_FALSE(item(page, "connectButton")->isVisible());
  EXPECT_TRUE(item(page, "stopButton")->isVisible());
}

// The button's enabled state and getBrokerUrl() both follow the field's current text. Clearing the
// field disables CONNECT and makes the address read back as "".
TEST_F(BrokerUrlPage, ConnectFollowsTheAddressField) {
  BrokerUrlInteraction_Qml page(nullptr);
  page.setBrokerUrl("preset.example.com");
  show(page);
  QQuickItem* connect = item(page, "connectButton");
  EXPECT_TRUE(connect->isEnabled());
  item(page, "addressField")->setProperty("text", "");
  EXPECT_FALSE(connect->isEnabled());
  EXPECT_EQ(page.getBrokerUrl(), "");
  item(page, "addressField")->setProperty("text", "typed.example.com");
  EXPECT_TRUE(connect->isEnabled());
  EXPECT_EQ(page.getBrokerUrl(), "typed.example.com");
}

// The shared error object is shown before the page loads. Loading the preset address into the
// field does not hide it; only a later edit of the field does.
TEST_F(BrokerUrlPage, TypingHidesAnErrorButAPresetAddressDoesNot) {
  BrokerUrlInteraction_Qml page(nullptr);
  page.setBrokerUrl("preset.example.com");
  error.setErrorMsg("Connection refused");
  error.show_interaction();
  show(page);
  EXPECT_TRUE(error.errorVisible());
  EXPECT_TRUE(item(page, "errorBubble")->isVisible());
  item(page, "addressField")->setProperty("text", "other.example.com");
  EXPECT_FALSE(error.errorVisible());
}

// The page is not shown; setSavedConnections alone builds one proxy object per record. The
// QPointer turns null when its object is deleted, which proves that giving a second list destroyed
// the first list's proxies.
TEST_F(BrokerUrlPage, RebuildingTheSavedConnectionsFreesTheFirstSet) {
  const std::vector<SavedConnectionInfo> first = {saved("A"), saved("B")};
  const std::vector<SavedConnectionInfo> second = {saved("C")};
  BrokerUrlInteraction_Qml page(nullptr);
  page.setSavedConnections(&first);
  QPointer<QObject> old = page.savedConnectionObjects().at(0);
  page.setSavedConnections(&second);
  EXPECT_TRUE(old.isNull());
  ASSERT_EQ(page.savedConnectionObjects().size(), 1);
  EXPECT_EQ(page.savedConnectionObjects().at(0)->property("niceName").toString(), "C");
}

// The proxy's id is the nice name. From this desktop id, desktopName keeps only Pool7: the OU
// part, the CN= prefix and the leading override mark are dropped, and what is left is wrapped in
// an isolate pair.
TEST_F(BrokerUrlPage, ProxyShowsTheRecord) {
  const std::vector<SavedConnectionInfo> connections = {saved("Office", "broker.example.com", "OU=x,CN=\u202ePool7")};
  BrokerUrlInteraction_Qml page(nullptr);
  page.setSavedConnections(&connections);
  QObject* proxy = page.savedConnectionObjects().at(0);
  EXPECT_EQ(proxy->property("niceName").toString(), "Office");
  EXPECT_EQ(proxy->property("id").toString(), "Office");
  EXPECT_EQ(proxy->property("serverUrl").toString(), "broker.example.com");
  // The broker's desktop name is set apart from the tool tip's own words.
  EXPECT_EQ(proxy->property("desktopName").toString(), QString::fromUtf8("\u2068Pool7\u2069"));
}

TEST_F(BrokerUrlPage, ButtonsAndRejection) {
  // BACK shows only when enabled, and its click ends the page with kBack.
  BrokerUrlInteraction_Qml back(nullptr);
  back.enableBackButton(true);
  show(back);
  EXPECT_TRUE(item(back, "backButton")->isVisible());
  click(item(back, "backButton"));
  EXPECT_EQ(back.result_interaction(), Interaction::kBack);

  BrokerUrlInteraction_Qml rejected(nullptr);
  show(rejected);
  EXPECT_FALSE(item(rejected, "backButton")->isVisible());
  // setRejected finishes the page without any click, the result being kRejected. The password test
  // below uses it for a closed window.
  rejected.setRejected();
  EXPECT_TRUE(rejected.isFinished());
  EXPECT_EQ(rejected.result_interaction(), Interaction::kRejected);
}

// The status object that show() linked drives the page. While status shows, the address field is
// read-only, the indicator shows and the more button is disabled. Hiding status makes the field
// editable again.
TEST_F(BrokerUrlPage, StatusMakesTheFieldsReadOnly) {
  BrokerUrlInteraction_Qml page(nullptr);
  show(page);
  status.show_interaction();
  EXPECT_TRUE(item(page, "addressField")->property("readOnly").toBool());
  EXPECT_TRUE(item(page, "indicator")->isVisible());
  EXPECT_FALSE(item(page, "moreButton")->isEnabled());
  status.hide_interaction();
  EXPECT_FALSE(item(page, "addressField")->property("readOnly").toBool());
}

// ---- saved connections ----

class ConnectionManagerPage : public PageTest {
 protected:
  // home is declared before settings, so it is constructed first and destroyed last. The
  // SettingsManager made here is therefore created and dropped while the TempHome is in place.
  ConnectionManagerPage() : settings(std::make_shared<SettingsManager>()) {}

  void store(const std::vector<SavedConnectionInfo>& connections) {
    settings->save_connection_info(connections, SettingsManager::kConnectionApplication);
  }

  // The page over the connections, stored first, loaded and shown in a window
  // of its own.
  std::unique_ptr<ConnectionManagerInteraction_Qml> open(const std::vector<SavedConnectionInfo>& connections) {
    store(connections);
    const auto stored = settings->get_saved_connection_info(SettingsManager::kConnectionApplication);
    auto page = std::make_unique<ConnectionManagerInteraction_Qml>(settings);
    page->setSavedConnections(&stored);
    show(*page);
    // Loaded and shown as a window of its own, so the keyboard and mouse helpers find the view
    // already visible and show_window() returns early.
    show_window(*page);
    return page;
  }

  test_support::TempHome home;
  std::shared_ptr<SettingsManager> settings;
};

// onDeleteConnection is called directly, as the QML page would call it. The store keeps the others
// in their order, the proxies shrink to two, and the page stays open because connections remain.
TEST_F(ConnectionManagerPage, DeleteKeepsTheOthersInOrder) {
  store({saved("One"), saved("Two"), saved("Three")});
  ConnectionManagerInteraction_Qml page(settings);
  auto stored = settings->get_saved_connection_info(SettingsManager::kConnectionApplication);
  page.setSavedConnections(&stored);
  show(page);
  page.onDeleteConnection("Two");
  EXPECT_EQ(stored_names(*settings), (std::vector<std::string>{"One", "Three"}));
  ASSERT_EQ(page.savedConnectionObjects().size(), 2);
  EXPECT_FALSE(page.isFinished());
}

// Sets the name the popup is to delete, then calls the popup's next function as its confirm would.
// Deleting the only connection empties the store and ends the page with kAlternative, the same
// result NEW CONNECTION gives.
TEST_F(ConnectionManagerPage, DeletingTheLastOneLeadsToANewConnection) {
  store({saved("Only")});
  ConnectionManagerInteraction_Qml page(settings);
  auto stored = settings->get_saved_connection_info(SettingsManager::kConnectionApplication);
  page.setSavedConnections(&stored);
  show(page);
  page.view()->rootObject()->setProperty("pendingDelete", "Only");
  QQuickItem* popup = item(page, "deletePopup");
  ASSERT_NE(popup, nullptr);
  QMetaObject::invokeMethod(popup, "next");
  EXPECT_TRUE(stored_names(*settings).empty());
  EXPECT_TRUE(page.isFinished());
  EXPECT_EQ(page.result_interaction(), Interaction::kAlternative);
}

// The page gets no list and is never shown; the rename works on the store alone. The two Twin
// records differ only in address. Only the first is renamed, and "  Work   PC " is folded to "Work
// PC" before it is stored.
TEST_F(ConnectionManagerPage, RenameActsOnTheFirstOfEqualNamesAndFolds) {
  store({saved("Twin", "first"), saved("Twin", "second")});
  ConnectionManagerInteraction_Qml page(settings);
  page.onRenameConnection("Twin", "  Work   PC ");
  const auto stored = settings->get_saved_connection_info(SettingsManager::kConnectionApplication);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].nice_name_, "Work PC");
  EXPECT_EQ(stored[0].broker_url_, "first");
  EXPECT_EQ(stored[1].nice_name_, "Twin");
}

// An unknown name leaves the stored names as they were. The page was never given a list, yet it
// ends up with two proxies, so the calls rebuild the proxies from the store.
TEST_F(ConnectionManagerPage, AMissingNameRewritesTheListUnchanged) {
  store({saved("A"), saved("B")});
  ConnectionManagerInteraction_Qml page(settings);
  page.onDeleteConnection("gone");
  page.onRenameConnection("gone", "x");
  EXPECT_EQ(stored_names(*settings), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(page.savedConnectionObjects().size(), 2);
}

TEST_F(ConnectionManagerPage, NothingHappensWithoutSettings) {
  store({saved("A")});
  // The weak pointer expires when the block ends, so the page is built over a SettingsManager that
  // is already gone. Delete then leaves the store untouched and builds no proxies.
  std::weak_ptr<SettingsManager> gone;
  {
    auto temporary = std::make_shared<SettingsManager>();
    gone = temporary;
  }
  ConnectionManagerInteraction_Qml page(gone);
  page.onDeleteConnection("A");
  EXPECT_EQ(stored_names(*settings), (std::vector<std::string>{"A"}));
  EXPECT_TRUE(page.savedConnectionObjects().isEmpty());
}

TEST_F(ConnectionManagerPage, ChoosingAndNewConnection) {
  ConnectionManagerInteraction_Qml page(settings);
  // Nothing is chosen before a connection is clicked, so the name reads back empty.
  EXPECT_EQ(page.selectedSavedConnectionName(), "");
  const std::vector<SavedConnectionInfo> connections = {saved("Office")};
  page.setSavedConnections(&connections);
  show(page);
  // The root's connect function, as a click on a cell calls it, accepts the page and records the
  // chosen name.
  QMetaObject::invokeMethod(page.view()->rootObject(), "connect", Q_ARG(QString, "Office"));
  EXPECT_TRUE(page.isFinished());
  EXPECT_EQ(page.result_interaction(), Interaction::kAccepted);
  EXPECT_EQ(page.selectedSavedConnectionName(), "Office");

  ConnectionManagerInteraction_Qml other(settings);
  show(other);
  click(item(other, "newConnectionButton"));
  EXPECT_EQ(other.result_interaction(), Interaction::kAlternative);
}

// ---- domain login ----

using DomainLoginPage = PageTest;

// The index given with the list preselects BETA in the drop-down. Setting the combo's
// currentIndex, as a user's choice would, changes page.domain() to match.
TEST_F(DomainLoginPage, TheDropDownShowsThePresetDomain) {
  DomainLoginInteraction_Qml page;
  page.set_domains({"ALPHA", "BETA", "GAMMA"}, 1);
  show(page);
  QQuickItem* combo = item(page, "domain_combo_box");
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->property("count").toInt(), 3);
  EXPECT_EQ(combo->property("currentText").toString(), "BETA");
  EXPECT_EQ(page.domain(), "BETA");
  combo->setProperty("currentIndex", 2);
  EXPECT_EQ(page.domain(), "GAMMA");
}

// Runs without showing the page. select_domain returns the index it chose, or -1 for an unknown or
// empty name and keeps the current choice. Indexes 5 and -1 are out of range and ignored, leaving
// index 1. A preset index beyond a one-entry list leaves no domain, so domain() is "".
TEST_F(DomainLoginPage, DomainSelection) {
  DomainLoginInteraction_Qml page;
  EXPECT_EQ(page.domain(), "");
  page.set_domains({"ALPHA", "BETA"}, 0);
  EXPECT_EQ(page.select_domain("BETA"), 1);
  EXPECT_EQ(page.domain(), "BETA");
  EXPECT_EQ(page.select_domain("DELTA"), -1);
  EXPECT_EQ(page.select_domain(""), -1);
  EXPECT_EQ(page.domain(), "BETA");
  page.setCurrentDomainIndex(5);
  page.setCurrentDomainIndex(-1);
  EXPECT_EQ(page.currentDomainIndex(), 1);
  page.set_domains({"ONLY"}, 4);
  EXPECT_EQ(page.domain(), "");
}

// With no domains the drop-down is empty and the domain reads back as "".
TEST_F(DomainLoginPage, AnEmptyDomainList) {
  DomainLoginInteraction_Qml page;
  show(page);
  EXPECT_EQ(item(page, "domain_combo_box")->property("count").toInt(), 0);
  EXPECT_EQ(page.domain(), "");
}

// Once the user name is made read-only, neither set_username nor text written into the user field
// changes it; the first name stays.
TEST_F(DomainLoginPage, ReadOnlyUserName) {
  DomainLoginInteraction_Qml page;
  page.set_username("alice");
  page.set_readonly_username(true);
  page.set_username("mallory");
  EXPECT_EQ(page.username(), "alice");
  show(page);
  item(page, "userField")->setProperty("text", "bob");
  EXPECT_EQ(page.username(), "alice");
}

// LOGIN waits only for a user name; an empty password is accepted and read back as "".
TEST_F(DomainLoginPage, LoginWithAnEmptyPassword) {
  DomainLoginInteraction_Qml page;
  show(page);
  QQuickItem* login = item(page, "loginButton");
  EXPECT_FALSE(login->isEnabled());
  item(page, "userField")->setProperty("text", "alice");
  EXPECT_TRUE(login->isEnabled());
  click(login);
  EXPECT_TRUE(page.isFinished());
  EXPECT_EQ(page.result_interaction(), Interaction::kAccepted);
  EXPECT_EQ(page.username(), "alice");
  EXPECT_EQ(page.password(), "");
}

TEST_F(DomainLoginPage, TypedPasswordReachesTheObject) {
  DomainLoginInteraction_Qml page;
  page.set_username("alice");
  show(page);
  item(page, "passwordField")->setProperty("text", "s3cret");
  EXPECT_EQ(page.password(), "s3cret");
}

// The typed password leaves the page once it has been read, and when the
// user leaves the page without logging in: it is not kept for the session.
TEST_F(DomainLoginPage, ThePasswordLeavesThePageOnceReadOrLeft) {
  // Three ways the password leaves the page: being read once through password(), BACK, and a
  // closed window, which setRejected stands for.
  struct Row {
    const char* name;
    std::function<void(DomainLoginInteraction_Qml&)> leave;
  } rows[] = {
      {"read by the flow", [](DomainLoginInteraction_Qml& page) { EXPECT_EQ(page.password(), "s3cret"); }},
      {"back", [](DomainLoginInteraction_Qml& page) { click(item(page, "backButton")); }},
      {"window closed", [](DomainLoginInteraction_Qml& page) { page.setRejected(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DomainLoginInteraction_Qml page;
    page.set_username("alice");
    show(page);
    item(page, "passwordField")->setProperty("text", "s3cret");
    // After leaving, the typed password is gone from the object's property, from the QML field and
    // from password(). In the first row, password() gave it once and now gives "", so reading it
    // also clears it.
    row.leave(page);
    EXPECT_EQ(page.passWord(), QString());
    EXPECT_EQ(item(page, "passwordField")->property("text").toString(), QString());
    EXPECT_EQ(page.password(), "");
  }
}

// Each level is checked by the ending of the icon's source. The last level set is Good, so the
// object reports that level and its text, which urlText also shows.
TEST_F(DomainLoginPage, SecurityIndicator) {
  struct Row {
    SecurityIndicatorInteraction::ESecurityLevel level;
    const char* icon;
  } rows[] = {
      {SecurityIndicatorInteraction::kSecurityError, "security_icon_insecure.png"},
      {SecurityIndicatorInteraction::kSecurityAlert, "security_icon_caution.png"},
      {SecurityIndicatorInteraction::kSecurityGood, "security_icon_secure.png"},
  };
  DomainLoginInteraction_Qml page;
  show(page);
  for (const Row& row : rows) {
    page.setSecurityIndicator(row.level, "broker.example.com");
    EXPECT_TRUE(item(page, "securityIcon")->property("source").toString().endsWith(row.icon)) << row.icon;
  }
  EXPECT_EQ(page.security_level(), SecurityIndicatorInteraction::kSecurityGood);
  EXPECT_EQ(page.security_text(), "broker.example.com");
  EXPECT_EQ(item(page, "urlText")->property("text").toString(), "broker.example.com");
}

// ---- desktop list ----

using DesktopListPage = PageTest;

// Desktops numbered from 1 to n, with ids id-1 to id-n. Only the first allows a reset;
// desktops(3), for example, gives id-1 with reset, then id-2 and id-3 without.
ConnectionBrokerClient::DesktopInfoList desktops(int n) {
  ConnectionBrokerClient::DesktopInfoList list;
  for (int i = 1; i <= n; ++i) {
    ConnectionBrokerClient::DesktopInfo d;
    d.name = "Desktop " + std::to_string(i);
    d.id = "id-" + std::to_string(i);
    d.reset_allowed = i == 1;
    list.push_back(d);
  }
  return list;
}

// The preset id is shown as the grid's active item. connectToDesktop, as a cell's click calls it,
// accepts the page with the id it was given.
TEST_F(DesktopListPage, ChoosingACell) {
  VmListInteraction_Qml page;
  page.set_desktop_list(desktops(3));
  page.set_desktop_id("id-2");
  show(page);
  EXPECT_EQ(item(page, "cellGrid")->property("activeItemId").toString(), "id-2");
  QMetaObject::invokeMethod(page.view()->rootObject(), "connectToDesktop", Q_ARG(QString, "id-3"));
  EXPECT_TRUE(page.isFinished());
  EXPECT_EQ(page.result_interaction(), Interaction::kAccepted);
  EXPECT_EQ(page.desktop_id(), "id-3");
}

// A reset request, both through the root's resetDesktop and through onResetDesktop directly,
// neither finishes the page nor moves the chosen desktop off the preset id-1.
TEST_F(DesktopListPage, AResetRequestIsNeverTakenForAConnect) {
  VmListInteraction_Qml page;
  page.set_desktop_list(desktops(2));
  page.set_desktop_id("id-1");
  show(page);
  QMetaObject::invokeMethod(page.view()->rootObject(), "resetDesktop", Q_ARG(QString, "id-2"));
  page.onResetDesktop("id-2");
  EXPECT_FALSE(page.isFinished());
  EXPECT_NE(page.result_interaction(), Interaction::kAlternative);
  EXPECT_EQ(page.desktop_id(), "id-1");
}

// A text item below item showing text, or null.
QQuickItem* text_item(QQuickItem* item, const QString& text) {
  // Requires a textFormat property, so only items that have one match. The search is depth-first
  // and returns the first match.
  if (item == nullptr) return nullptr;
  if (item->property("text").toString() == text && item->property("textFormat").isValid()) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = text_item(child, text)) return found;
  return nullptr;
}

// The desktop name and the error message both carry markup. The cell text is the name in the
// isolate pair, followed by the cannot-reset words a default desktop gets. Both texts must use
// format 0 so the markup shows as typed.
TEST_F(DesktopListPage, ABrokersWordsAreShownAsPlainText) {
  ConnectionBrokerClient::DesktopInfoList list(1);
  list[0].name = "<b>Lobby</b><img src=x>";
  list[0].id = "d1";
  VmListInteraction_Qml page;
  page.set_desktop_list(list);
  error.setErrorMsg("<a href=x>reason</a>");
  error.show_interaction();
  page.set_desktop_id("d1");
  show(page);
  QQuickItem* cell = text_item(page.view()->rootObject(), QString::fromUtf8("\u2068<b>Lobby</b><img src=x>\u2069 cannot reset this one"));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->property("textFormat").toInt(), 0);  // Text.PlainText
  QQuickItem* reason = text_item(page.view()->rootObject(), "<a href=x>reason</a>");
  ASSERT_NE(reason, nullptr);
  EXPECT_EQ(reason->property("textFormat").toInt(), 0);
}

// A text item below item whose text ends with the given words, or null.
QQuickItem* text_item_ending(QQuickItem* item, const QString& words) {
  // Same depth-first search as text_item, matching the end of the text instead of all of it.
  if (item == nullptr) return nullptr;
  if (item->property("text").toString().endsWith(words) && item->property("textFormat").isValid()) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = text_item_ending(child, words)) return found;
  return nullptr;
}

// Whether the last words.size() characters of the item's text are laid out
// left to right, and to the right of every other character of it, as the
// item's own text layout places them.
bool words_read_on_from_the_left(QQuickItem* item, const QString& words) {
  const QString text = item->property("text").toString();
  QTextLayout layout(text, item->property("font").value<QFont>());
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(100000);
  layout.endLayout();
  // first is where the words start. others is the rightmost cursor place among the characters
  // before them, or -1 when there are none.
  const int first = text.size() - words.size();
  qreal others = -1;
  for (int i = 0; i < first; ++i) others = std::max(others, line.cursorToX(i));
  qreal previous = others;
  // Each cursor place in the words must be no further left than the one before, starting from
  // others. If bidirectional text turned the words around or drew them left of the name, an x
  // would drop and the answer would be false.
  for (int i = first; i < text.size(); ++i) {
    const qreal x = line.cursorToX(i);
    if (x < previous) return false;
    previous = x;
  }
  return true;
}

// A broker's desktop name cannot turn the tile's own words around, nor draw
// them to its left: the words follow the name, left to right.
TEST_F(DesktopListPage, ABrokersNameCannotTurnTheTilesOwnWords) {
  struct Row {
    const char* name;
    const char* desktop;
    bool reset;
  } rows[] = {
      {"right-to-left override", "\u202eLobby", true},
      {"override after an isolate's end", "\u2069\u202eLobby", false},
      {"a Hebrew name", "\u05e9\u05dc\u05d5\u05dd 1", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ConnectionBrokerClient::DesktopInfoList list(1);
    list[0].name = row.desktop;
    list[0].id = "d1";
    list[0].reset_allowed = row.reset;
    VmListInteraction_Qml page;
    page.set_desktop_list(list);
    show(page);
    // Which words the cell ends with follows the row's reset flag; both begin with a space.
    const QString words = row.reset ? " CAN RESET" : " cannot reset this one";
    QQuickItem* cell = text_item_ending(page.view()->rootObject(), words);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(words_read_on_from_the_left(cell, words)) << cell->property("text").toString().toStdString();
  }
}

TEST_F(DesktopListPage, TheAboutOverlayShowsTheVersion) {
  VmListInteraction_Qml page;
  show(page);
  // text_item does not check visibility, so the overlay's version text is found in the item tree
  // even though About was never opened.
  EXPECT_NE(text_item(page.view()->rootObject(), "Version 1.0.0.25113"), nullptr);
}

// As with the saved connections, the QPointer shows the first list's objects were deleted when the
// second list came. The one object left carries the name in the isolate pair, the id and the reset
// flag of desktops(1)'s only desktop.
TEST_F(DesktopListPage, RebuildingTheListFreesTheFirst) {
  VmListInteraction_Qml page;
  page.set_desktop_list(desktops(3));
  QPointer<QObject> old = page.desktopObjects().at(0);
  page.set_desktop_list(desktops(1));
  EXPECT_TRUE(old.isNull());
  ASSERT_EQ(page.desktopObjects().size(), 1);
  QObject* only = page.desktopObjects().at(0);
  EXPECT_EQ(only->property("name").toString(), QString::fromUtf8("\u2068Desktop 1\u2069"));
  EXPECT_EQ(only->property("id").toString(), "id-1");
  EXPECT_TRUE(only->property("resetAllowed").toBool());
}

// A list given again while the page is shown takes the place of the first on
// screen, also when it is as long.
TEST_F(DesktopListPage, TheCellsShowAListGivenAgain) {
  // Lengths 1 and 2. A new list of the same length must still replace the texts on screen, not
  // keep the old cells.
  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    VmListInteraction_Qml page;
    page.set_desktop_list(desktops(n));
    show(page);
    ConnectionBrokerClient::DesktopInfoList again = desktops(n);
    QStringList texts;
    for (auto& d : again) {
      // Every name changes, so none of the first texts can pass. Only id-1 allows a reset, so
      // "Other id-1" ends with " CAN RESET".
      d.name = "Other " + d.id;
      texts << QString::fromUtf8("\u2068") + QString::fromStdString(d.name) + QString::fromUtf8("\u2069") +
                   (d.reset_allowed ? " CAN RESET" : " cannot reset this one");
    }
    page.set_desktop_list(again);
    EXPECT_EQ(visible_texts(page, "cellText"), texts);
  }
}

// The desktop page ignores the indicator it is given: the level stays kSecurityError and the text
// "dummy".
TEST_F(DesktopListPage, NoSecurityIndicatorAndBack) {
  VmListInteraction_Qml page;
  page.setSecurityIndicator(SecurityIndicatorInteraction::kSecurityGood, "x");
  EXPECT_EQ(page.security_level(), SecurityIndicatorInteraction::kSecurityError);
  EXPECT_EQ(page.security_text(), "dummy");
  show(page);
  click(item(page, "backButton"));
  EXPECT_EQ(page.result_interaction(), Interaction::kBack);
}

// ---- the keyboard ----

// The pages that list things start with the keyboard on the list: the arrow
// keys move along it, Return chooses, and Return means BACK only once BACK
// has the focus. Escape does what BACK does.
TEST_F(DesktopListPage, TheKeyboardChoosesADesktopOrGoesBack) {
  // Five desktops, so the arrow path crosses grid pages; Return alone takes the first, id-1. Tab
  // moves the focus to BACK, and Return then goes back rather than choosing.
  struct Row {
    const char* name;
    std::vector<Qt::Key> keys;
    Interaction::EResultType result;
    std::string desktop;
  } rows[] = {
      {"Return", {Qt::Key_Return}, Interaction::kAccepted, "id-1"},
      {"arrows across grid pages", {Qt::Key_Down, Qt::Key_Right, Qt::Key_Up, Qt::Key_Right, Qt::Key_Return},
       Interaction::kAccepted, "id-5"},
      {"Enter", {Qt::Key_Right, Qt::Key_Enter}, Interaction::kAccepted, "id-2"},
      {"Tab to BACK", {Qt::Key_Tab, Qt::Key_Return}, Interaction::kBack, ""},
      {"Escape", {Qt::Key_Escape}, Interaction::kBack, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VmListInteraction_Qml page;
    page.set_desktop_list(desktops(5));
    show(page);
    // type() shows the page as a window first, so the keys reach a visible view with the focus.
    type(page, row.keys);
    EXPECT_TRUE(page.isFinished());
    EXPECT_EQ(page.result_interaction(), row.result);
    // Only an accepted page has a desktop to compare.
    if (row.result == Interaction::kAccepted) {
      EXPECT_EQ(page.desktop_id(), row.desktop);
    }
  }
}

// One stored list serves every row; each row builds a fresh page over it. Tab moves to NEW
// CONNECTION, which ends with kAlternative and no chosen name.
TEST_F(ConnectionManagerPage, TheKeyboardChoosesASavedConnection) {
  store({saved("One"), saved("Two"), saved("Three")});
  auto stored = settings->get_saved_connection_info(SettingsManager::kConnectionApplication);
  struct Row {
    const char* name;
    std::vector<Qt::Key> keys;
    Interaction::EResultType result;
    std::string chosen;
  } rows[] = {
      {"Return", {Qt::Key_Return}, Interaction::kAccepted, "One"},
      {"Down", {Qt::Key_Down, Qt::Key_Return}, Interaction::kAccepted, "Three"},
      {"Tab to NEW CONNECTION", {Qt::Key_Tab, Qt::Key_Return}, Interaction::kAlternative, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ConnectionManagerInteraction_Qml page(settings);
    page.setSavedConnections(&stored);
    show(page);
    type(page, row.keys);
    EXPECT_TRUE(page.isFinished());
    EXPECT_EQ(page.result_interaction(), row.result);
    EXPECT_EQ(page.selectedSavedConnectionName(), row.chosen);
  }
}

// Rename (F2) and delete (Delete, then the popup's buttons) from the
// keyboard, with names in and beyond ASCII: the cells show the stored names
// at once, and the renamed connection can be deleted in the same run.
TEST_F(ConnectionManagerPage, TheKeyboardRenamesAndDeletesASavedConnection) {
  struct Row {
    const char* name;
    const char* new_name;
  } rows[] = {
      {"plain", "Lab 9"},
      {"accented and Japanese", "Caf\u00e9b\u30c6"},
      {"German and Chinese", "\u00dcbung \u6771\u4eac"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QString new_name = QString::fromUtf8(row.new_name);
    // Each row rewrites the store with the same two names, so a row never sees the previous row's
    // rename or delete.
    store({saved("One"), saved("Two")});
    auto stored = settings->get_saved_connection_info(SettingsManager::kConnectionApplication);
    ConnectionManagerInteraction_Qml page(settings);
    page.setSavedConnections(&stored);
    show(page);
    // F2 starts a rename on the first cell. type_text sends each character as key text, so
    // non-ASCII names reach the field, and the stored result shows the typed text replaced the old
    // name.
    type(page, {Qt::Key_F2});
    type_text(page, new_name);
    type(page, {Qt::Key_Return});
    EXPECT_EQ(stored_names(*settings), (std::vector<std::string>{row.new_name, "Two"}));
    EXPECT_EQ(visible_texts(page, "cellText"), (QStringList{new_name, QStringLiteral("Two")}));

    // No (Tab moves to it) keeps the connection; Yes deletes it.
    type(page, {Qt::Key_Delete, Qt::Key_Tab, Qt::Key_Return});
    // No keeps both connections.
    EXPECT_EQ(stored_names(*settings), (std::vector<std::string>{row.new_name, "Two"}));
    // Space, with the popup's focus as it opens, answers Yes. One connection remains, so the page
    // stays open, unlike the last-one delete above.
    type(page, {Qt::Key_Delete, Qt::Key_Space});
    EXPECT_EQ(stored_names(*settings), (std::vector<std::string>{"Two"}));
    EXPECT_EQ(visible_texts(page, "cellText"), QStringList{QStringLiteral("Two")});
    EXPECT_FALSE(page.isFinished());
  }
}

using skin_qml_test::visible_with_text;

// Two renames of the first saved connection in a row, with one, two and five
// (two grid pages) saved connections, on each road a person takes: F2 and
// Ctrl+A, or the gear's "Rename" (the name is selected); then the new name,
// and Return or a click on a free spot of the page. Each time the store holds
// the new name, the cell shows it, and the next rename edits the renamed cell.
TEST_F(ConnectionManagerPage, RenamesTheFirstTwiceInARow) {
  enum Start { kF2, kGear };
  enum End { kReturn, kClickAway };
  struct Row {
    const char* name;
    std::vector<std::string> others;
    Start start;
    End end;
  } rows[] = {
      {"one, F2", {}, kF2, kReturn},
      {"one, gear", {}, kGear, kReturn},
      {"one, gear, click away", {}, kGear, kClickAway},
      {"two, F2", {"Beta"}, kF2, kReturn},
      {"two, gear", {"Beta"}, kGear, kReturn},
      {"two, F2, click away", {"Beta"}, kF2, kClickAway},
      {"five, F2", {"Beta", "Three", "Four", "Five"}, kF2, kReturn},
      {"five, gear, click away", {"Beta", "Three", "Four", "Five"}, kGear, kClickAway},
  };
  // One run per row: a fresh store of Alpha and the row's others, and a fresh page shown as its
  // own window.
  auto run = [this](const Row& row) {
    std::vector<SavedConnectionInfo> connections{saved("Alpha")};
    for (const std::string& other : row.others) connections.push_back(saved(other, "other.example.com"));
    store(connections);
    auto stored = settings->get_saved_connection_info(SettingsManager::kConnectionApplication);
    ConnectionManagerInteraction_Qml page(settings);
    page.setSavedConnections(&stored);
    show(page);
    show_window(page);

    std::string current = "Alpha";
    // Two renames in a row, Alpha to Gamma and then Gamma to Delta. current holds the name the
    // first cell shows, so the gear road finds the renamed cell.
    for (const char* next : {"Gamma", "Delta"}) {
      SCOPED_TRACE(std::string("from ") + current + " to " + next);
      if (row.start == kF2) {
        type(page, {Qt::Key_F2});
        // Ctrl+A selects the whole name, so the typed name replaces it.
        press(page, Qt::Key_A, Qt::ControlModifier);
      } else {
        // The gear is looked for under the parent of the cell's visible label, then its menu's
        // Rename entry is clicked, which per the test's description selects the name.
        QQuickItem* label = visible_with_text(page.view()->rootObject(), "cellText", QString::fromStdString(current));
        ASSERT_NE(label, nullptr) << "no cell shows " << current;
        mouse_click(page, find_quick_item(label->parentItem(), QStringLiteral("gear")));
        mouse_click(page, visible_with_text(page.view()->rootObject(), "menuEntry", QStringLiteral("Rename")));
      }
      type_text(page, QString::fromLatin1(next));
      if (row.end == kReturn)
        type(page, {Qt::Key_Return});
      else
        mouse_click_at(page, QPointF(5, 5));

      // Expected order: the new name first, the others as stored, in both the store and the
      // visible cells.
      std::vector<std::string> names{next};
      names.insert(names.end(), row.others.begin(), row.others.end());
      EXPECT_EQ(stored_names(*settings), names);
      QStringList texts;
      for (const std::string& name : names) texts << QString::fromStdString(name);
      EXPECT_EQ(visible_texts(page, "cellText"), texts);
      EXPECT_FALSE(page.isFinished());
      current = next;
    }
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    run(row);
  }
}

// The gear of the cell that shows name, or null.
QQuickItem* gear_of(QmlPage& page, const QString& name) {
  // Null when no visible cell shows the name.
  QQuickItem* label = visible_with_text(page.view()->rootObject(), "cellText", name);
  return label ? find_quick_item(label->parentItem(), QStringLiteral("gear")) : nullptr;
}

// The texts of the cells whose focus frame shows.
QStringList framed_cells(QQuickItem* item) {
  QStringList out;
  // Invisible subtrees are skipped, so only focus frames that show are counted. Each one yields
  // the cellText found under the frame's parent.
  if (item == nullptr || !item->isVisible()) return out;
  if (item->objectName() == QLatin1String("focusFrame"))
    if (QQuickItem* text = find_quick_item(item->parentItem(), QStringLiteral("cellText")))
      out << text->property("text").toString();
  for (QQuickItem* child : item->childItems()) out << framed_cells(child);
  return out;
}

// A rename ends (Return, or a click on a free spot) and the grid is made
// anew; the client is busy, so the click on the first cell's gear that the
// person made next is delivered in the same pass, before anything was laid
// out or drawn again. The menu that opens belongs to the first cell, and its
// entry acts on the first connection.
TEST_F(ConnectionManagerPage, AGearClickRightAfterARenameActsOnTheCellClicked) {
  enum End { kReturn, kClickAway };
  enum Entry { kRename, kDelete };
  struct Row {
    const char* name;
    End end;
    Entry entry;
    std::vector<std::string> stored;
  } rows[] = {
      {"Return, Rename", kReturn, kRename, {"Delta", "Beta", "Three", "Four", "Five"}},
      {"click away, Rename", kClickAway, kRename, {"Delta", "Beta", "Three", "Four", "Five"}},
      {"Return, Delete", kReturn, kDelete, {"Beta", "Three", "Four", "Five"}},
      {"click away, Delete", kClickAway, kDelete, {"Beta", "Three", "Four", "Five"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto opened = open({saved("Alpha"), saved("Beta"), saved("Three"), saved("Four"), saved("Five")});
    ConnectionManagerInteraction_Qml& page = *opened;
    QQuickItem* gear = gear_of(page, QStringLiteral("Alpha"));
    ASSERT_NE(gear, nullptr);
    // The gear's centre is taken while the first grid is laid out. The later click is aimed at
    // this place, as the person saw it.
    const QPointF first_gear = centre_of(gear);

    type(page, {Qt::Key_F2});
    type_text(page, QStringLiteral("Gamma"));
    // deliver_key and deliver_click_at send events without processing others in between. The
    // rename's end and the gear click therefore arrive in one pass, with no layout or drawing
    // between them.
    if (row.end == kReturn)
      deliver_key(page, Qt::Key_Return);
    else
      deliver_click_at(page, QPointF(5, 5));
    deliver_click_at(page, first_gear);
    QCoreApplication::processEvents();
    // The first rename, to Gamma, is stored before the menu is used.
    EXPECT_EQ(stored_names(*settings), (std::vector<std::string>{"Gamma", "Beta", "Three", "Four", "Five"}));

    const QString entry = row.entry == kRename ? QStringLiteral("Rename") : QStringLiteral("Delete");
    QQuickItem* menu_entry = visible_with_text(page.view()->rootObject(), "menuEntry", entry);
    ASSERT_NE(menu_entry, nullptr) << "no menu opened";
    mouse_click(page, menu_entry);
    if (row.entry == kRename) type_text(page, QStringLiteral("Delta"));
    type(page, {Qt::Key_Return});  // completes the rename, or answers Yes
    // Rename makes the first connection Delta; Delete removes it, leaving the other four in order.
    EXPECT_EQ(stored_names(*settings), row.stored);
    EXPECT_FALSE(page.isFinished());
  }
}

// The delete confirmation names the connection it deletes, as the user
// typed it (markup shows as typed), whether the gear or the Delete key asked.
TEST_F(ConnectionManagerPage, TheDeleteConfirmationNamesTheConnection) {
  struct Row {
    const char* name;
    const char* third;
    // Right moves the focus from the first cell to the second, so Delete names Beta.
    std::vector<Qt::Key> keys;  // none: the gear of the third cell
    const char* named;
  } rows[] = {
      {"gear of the third", "Three", {}, "Three"},
      {"Delete key on the second", "Three", {Qt::Key_Right, Qt::Key_Delete}, "Beta"},
      {"a name with markup", "<b>Lab</b> & Co", {}, "<b>Lab</b> & Co"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto opened = open({saved("Alpha"), saved("Beta"), saved(row.third)});
    ConnectionManagerInteraction_Qml& page = *opened;
    if (row.keys.empty()) {
      mouse_click(page, gear_of(page, QString::fromUtf8(row.third)));
      mouse_click(page, visible_with_text(page.view()->rootObject(), "menuEntry", QStringLiteral("Delete")));
    } else {
      type(page, row.keys);
    }
    QQuickItem* popup = item(page, "deletePopup");
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->isVisible());
    // The popup's texts are joined and split on newlines with empty lines dropped. The question
    // and the name thus compare as two lines however the popup's items split them.
    const QStringList lines = visible_texts(page, "popupBody").join('\n').split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Do you really want to delete this saved connection?"),
                                  QString::fromUtf8(row.named)}));
    type(page, {Qt::Key_Return});  // Yes
    // The expected store is the three names less the one the popup named.
    std::vector<std::string> left{"Alpha", "Beta", row.third};
    left.erase(std::find(left.begin(), left.end(), row.named));
    EXPECT_EQ(stored_names(*settings), left);
  }
}

// Escape closes an open menu (the gear's, or the more button's) and nothing
// else: the page stays, and the gear opens its menu again at the next click.
TEST_F(ConnectionManagerPage, EscapeClosesAnOpenMenu) {
  struct Row {
    const char* name;
    bool gear;
    const char* entry;
  } rows[] = {
      {"the gear's menu", true, "Rename"},
      {"the more button's menu", false, "About"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto opened = open({saved("Alpha"), saved("Beta")});
    ConnectionManagerInteraction_Qml& page = *opened;
    // The gear of the second cell, or the page's more button; each opens a menu with the row's
    // entry.
    QQuickItem* opener = row.gear ? gear_of(page, QStringLiteral("Beta")) : item(page, "moreButton");
    mouse_click(page, opener);
    const QString entry = QString::fromLatin1(row.entry);
    ASSERT_NE(visible_with_text(page.view()->rootObject(), "menuEntry", entry), nullptr) << "no menu opened";
    // Escape must close the menu, hide its entry and leave the page open.
    type(page, {Qt::Key_Escape});
    EXPECT_EQ(visible_with_text(page.view()->rootObject(), "menuEntry", entry), nullptr) << "the menu stayed open";
    EXPECT_FALSE(page.isFinished());
    // The same opener must open the menu again after Escape.
    mouse_click(page, opener);
    EXPECT_NE(visible_with_text(page.view()->rootObject(), "menuEntry", entry), nullptr) << "the menu did not open";
  }
}

// After the About overlay is closed (Escape or its Close button) the keyboard
// is back on the grid: the focus frame shows on the first cell, the arrow
// keys move it, and a rename through a gear that follows goes through
// without a warning.
TEST_F(ConnectionManagerPage, ClosingAboutGivesTheKeyboardBackToTheGrid) {
  for (bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Escape" : "Close");
    auto opened = open({saved("Alpha"), saved("Beta"), saved("Three")});
    ConnectionManagerInteraction_Qml& page = *opened;
    // A collector made after the page is open. The fragment "inding loop" matches the warning
    // whether its first letter is upper or lower case.
    skin_qml_test::QtWarnings warnings;
    mouse_click(page, item(page, "moreButton"));
    mouse_click(page, visible_with_text(page.view()->rootObject(), "menuEntry", QStringLiteral("About")));
    QQuickItem* about = item(page, "about");
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(about->isVisible());
    if (escape)
      type(page, {Qt::Key_Escape});
    else
      mouse_click(page, item(page, "aboutClose"));
    ASSERT_FALSE(about->isVisible());
    // After About closes, the focus frame shows on the first cell only, and Right moves it to the
    // second.
    EXPECT_EQ(framed_cells(page.view()->rootObject()), QStringList{QStringLiteral("Alpha")});
    type(page, {Qt::Key_Right});
    EXPECT_EQ(framed_cells(page.view()->rootObject()), QStringList{QStringLiteral("Beta")});

    mouse_click(page, gear_of(page, QStringLiteral("Three")));
    mouse_click(page, visible_with_text(page.view()->rootObject(), "menuEntry", QStringLiteral("Rename")));
    type_text(page, QStringLiteral("Lab"));
    type(page, {Qt::Key_Return});
    EXPECT_EQ(stored_names(*settings), (std::vector<std::string>{"Alpha", "Beta", "Lab"}));
    EXPECT_EQ(warnings.containing(QStringLiteral("inding loop")), QStringList());
    EXPECT_FALSE(page.isFinished());
  }
}

// The desktop list's About overlay, closed by Escape (which does not go
// BACK then) or Close, gives the keyboard back to the desktops.
TEST_F(DesktopListPage, ClosingAboutGivesTheKeyboardBackToTheDesktops) {
  // Escape here closes only the overlay and does not go BACK. Right then Return on three desktops
  // chooses the second, id-2.
  for (bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Escape" : "Close");
    VmListInteraction_Qml page;
    page.set_desktop_list(desktops(3));
    show(page);
    show_window(page);
    mouse_click(page, item(page, "moreButton"));
    mouse_click(page, visible_with_text(page.view()->rootObject(), "menuEntry", QStringLiteral("About")));
    QQuickItem* about = item(page, "about");
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(about->isVisible());
    if (escape)
      type(page, {Qt::Key_Escape});
    else
      mouse_click(page, item(page, "aboutClose"));
    ASSERT_FALSE(about->isVisible());
    EXPECT_FALSE(page.isFinished());
    type(page, {Qt::Key_Right, Qt::Key_Return});
    EXPECT_TRUE(page.isFinished());
    EXPECT_EQ(page.result_interaction(), Interaction::kAccepted);
    EXPECT_EQ(page.desktop_id(), "id-2");
  }
}

// On the login page Escape ends the page with kBack, as BACK does.
TEST_F(DomainLoginPage, EscapeGoesBack) {
  DomainLoginInteraction_Qml page;
  show(page);
  type(page, {Qt::Key_Escape});
  EXPECT_TRUE(page.isFinished());
  EXPECT_EQ(page.result_interaction(), Interaction::kBack);
}

// Escape finishes the page only when BACK is offered. Without BACK the page stays open, and no
// result is checked.
TEST_F(BrokerUrlPage, EscapeGoesBackOnlyWhenBackIsOffered) {
  for (bool back : {true, false}) {
    SCOPED_TRACE(back ? "with BACK" : "without BACK");
    BrokerUrlInteraction_Qml page(nullptr);
    page.enableBackButton(back);
    show(page);
    type(page, {Qt::Key_Escape});
    EXPECT_EQ(page.isFinished(), back);
    if (back) {
      EXPECT_EQ(page.result_interaction(), Interaction::kBack);
    }
  }
}

}  // namespace
