// The declarative pages with canned data, each in a window of the main
// window's smallest size. The window owns the page object and the status and
// error objects it is linked to.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

#include "broker_url_interaction_qml.h"
#include "catastrophic_error_interaction.h"
#include "connection_manager_interaction_qml.h"
#include "declarative_types.h"
#include "domain_login_interaction_qml.h"
#include "error_interaction_qml.h"
#include "gallery_pages.h"
#include "status_interaction_qml.h"
#include "status_page_qml.h"
#include "vm_list_interaction_qml.h"

namespace {

// The size of every gallery window, and the size each page declares for its picture.
const QSize kWindow(1024, 640);

// The window a page goes in, with one status object and one error object that its page is linked
// to. Each page function moves the widget out and lets the rest of Window go. By then the widget
// is parent of the page, the status and the error, and owns them.
struct Window {
  std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
  StatusInteraction_Qml* status = new StatusInteraction_Qml;
  ErrorInteraction_Qml* error = new ErrorInteraction_Qml("");

  // Declarative types are registered and the scene-graph backend is chosen here. Every page
  // function constructs its Window before it creates its page object.
  Window() {
    register_declarative_types();
    choose_scene_graph_backend();
    widget->setWindowTitle(QStringLiteral("Vorlane Kovra Client"));
    widget->resize(kWindow);
    // The layout is created with the widget as parent and becomes its layout; zero margins let the
    // page's view fill the whole window.
    new QVBoxLayout(widget.get());
    widget->layout()->setContentsMargins(0, 0, 0, 0);
  }

  // Links and loads the page, and puts its view into the window.
  template <typename Page>
  Page* show(Page* page) {
    // The default load just shows the page's interaction; the status pages pass their own, which
    // calls load_page.
    return show(page, [page] { page->show_interaction(); });
  }
  template <typename Page, typename Load>
  Page* show(Page* page, Load load) {
    // The window becomes the page's parent, and the page is linked to the status and error objects
    // before load runs.
    page->setParent(widget.get());
    page->link(*status);
    page->link(*error);
    load();
    widget->layout()->addWidget(page->view());
    // Children go in the order they came: the view first, then the objects
    // its bindings read.
    status->setParent(widget.get());
    error->setParent(widget.get());
    return page;
  }
};

// Five saved connections, all for one user name and domain, each taking its name, broker address
// and desktop id from a row of the table; an empty third column gives an empty desktop id.
std::vector<SavedConnectionInfo> five_saved_connections() {
  const char* const names[][3] = {
      {"Office", "office.example.com", "CN=Finance Desktops,OU=Pools"},
      {"Home Lab", "lab.example.net", ""},
      {"Design Studio Workstation", "studio.example.com", "CN=Design,OU=Pools"},
      {"Build Server", "build-07.example.com", ""},
      {"Reception", "reception.example.com", "cn=Front Desk"},
  };
  std::vector<SavedConnectionInfo> out;
  for (const auto& n : names) {
    SavedConnectionInfo info;
    out.push_back(info.niceName(n[0]).brokerUrl(n[1]).userName("alice").domain("EXAMPLE").desktopId(n[2]));
  }
  return out;
}

// Three desktops with ids "desktop-1" to "desktop-3"; only the first allows a reset.
ConnectionBrokerClient::DesktopInfoList desktops() {
  ConnectionBrokerClient::DesktopInfoList list;
  // The last name is a hostile broker's: markup and a right-to-left override,
  // neither of which may reach the tile's own words.
  const char* const names[] = {"Windows 10 Engineering", "Finance Desktop", "\u202eKiosk <b>Lobby</b>"};
  for (int i = 0; i < 3; ++i) {
    ConnectionBrokerClient::DesktopInfo d;
    d.name = names[i];
    d.id = "desktop-" + std::to_string(i + 1);
    d.reset_allowed = i == 0;
    list.push_back(d);
  }
  return list;
}

// Pumps events until the grid has slid to its current page.
void settle_grid(QQuickItem* grid) {
  // Gives up after three seconds, leaving a grid that has not settled as it is. Each pass
  // processes pending events for at most 20 ms.
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 3000 && !grid->property("settled").toBool())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The saved connections, then what a person did on the page, told through
// the page's own functions on its grid and overlays.
std::unique_ptr<QWidget> connection_manager(const std::function<void(QQuickItem* root)>& then) {
  // The saved list is a local of the immediately called lambda and ends when that lambda returns,
  // which is before show links and loads the page.
  Window window;
  auto* page = window.show([] {
    auto* p = new ConnectionManagerInteraction_Qml({});
    const auto saved = five_saved_connections();
    p->setSavedConnections(&saved);
    return p;
  }());
  // The follow-up runs only when the view has a root object; without one, the picture shows the
  // page as first loaded.
  if (QQuickItem* root = page->view()->rootObject()) then(root);
  // Only the widget survives; the page, status and error go with it as its children.
  return std::move(window.widget);
}

// grid_page 0 is the first grid page and 1 the second. Without a "cellGrid" item the page is left
// as loaded.
std::unique_ptr<QWidget> connection_manager(int grid_page) {
  return connection_manager([grid_page](QQuickItem* root) {
    if (QQuickItem* grid = find_quick_item(root, QStringLiteral("cellGrid"))) {
      grid->setProperty("currentPage", grid_page);
      settle_grid(grid);
    }
  });
}

// These entries are added during this file's static initialization, in array order, which is the
// order --list and --all follow.
const GalleryRegistration pages[] = {
    GalleryRegistration({"qml_broker_url", "declarative address page, name typed", kWindow,
                         [](GalleryContext&) {
                           Window window;
                           auto* page = new BrokerUrlInteraction_Qml(nullptr);
                           // Unlike in connection_manager, saved here stays alive until this
                           // lambda returns, which covers show below.
                           const auto saved = five_saved_connections();
                           page->setSavedConnections(&saved);
                           page->enableBackButton(true);
                           page->setBrokerUrl("desktop-17.example.com");
                           page->setConnectionName("My Work PC");
                           window.show(page);
                           return std::move(window.widget);
                         }}),
    GalleryRegistration({"qml_connection_manager", "declarative saved connections (5), first grid page", kWindow,
                         [](GalleryContext&) { return connection_manager(0); }}),
    GalleryRegistration({"qml_connection_manager_page2", "declarative saved connections (5), second grid page",
                         kWindow, [](GalleryContext&) { return connection_manager(1); }}),
    GalleryRegistration({"qml_connection_manager_delete",
                         "declarative saved connections: the Delete key on the second asks to delete it", kWindow,
                         [](GalleryContext&) {
                           return connection_manager([](QQuickItem* root) {
                             QQuickItem* grid = find_quick_item(root, QStringLiteral("cellGrid"));
                             if (grid == nullptr) return;
                             // Index 1 is the second saved connection, and the same index is
                             // passed to settingsForFocused.
                             grid->setProperty("focusIndex", 1);
                             QMetaObject::invokeMethod(grid, "settingsForFocused", Q_ARG(QVariant, 1));
                           });
                         }}),
    GalleryRegistration({"qml_connection_manager_name_exists",
                         "declarative saved connections: a rename to \"Home  Lab\", which is stored as the "
                         "second's name, refused",
                         kWindow,
                         [](GalleryContext&) {
                           return connection_manager([](QQuickItem* root) {
                             QQuickItem* grid = find_quick_item(root, QStringLiteral("cellGrid"));
                             if (grid == nullptr) return;
                             grid->setProperty("focusIndex", 0);
                             QMetaObject::invokeMethod(grid, "settingsForFocused", Q_ARG(QVariant, 0));
                             // If settingsForFocused opened no editing field, nothing is typed and
                             // the page is pictured without the rename.
                             auto* field = grid->property("editingItem").value<QQuickItem*>();
                             if (field == nullptr) return;
                             field->setProperty("text", QStringLiteral("Home  Lab"));
                             QMetaObject::invokeMethod(grid, "proceedRename");
                           });
                         }}),
    GalleryRegistration({"qml_connection_manager_after_about",
                         "declarative saved connections: About closed, the keyboard back on the cells", kWindow,
                         [](GalleryContext&) {
                           return connection_manager([](QQuickItem* root) {
                             QQuickItem* about = find_quick_item(root, QStringLiteral("about"));
                             if (about == nullptr) return;
                             // The About overlay is made visible and then closed through its own
                             // close function, so the picture shows the state left after closing.
                             about->setVisible(true);
                             QMetaObject::invokeMethod(about, "close");
                           });
                         }}),
    GalleryRegistration({"qml_domain_login", "declarative domain login with an error bubble", kWindow,
                         [](GalleryContext&) {
                           Window window;
                           auto* page = new DomainLoginInteraction_Qml;
                           page->set_domains({"EXAMPLE", "ENGINEERING", "FINANCE"}, 1);
                           page->set_username("alice");
                           page->setSecurityIndicator(SecurityIndicatorInteraction::kSecurityGood,
                                                      "https://broker.example.com");
                           window.show(page);
                           // As a failed login leaves it: the bubble comes after the page loaded.
                           window.error->setErrorMsg("Unknown user name or bad password.");
                           window.error->show_interaction();
                           return std::move(window.widget);
                         }}),
    GalleryRegistration({"qml_vm_list", "declarative desktop list, connecting to the second", kWindow,
                         [](GalleryContext&) {
                           Window window;
                           auto* page = new VmListInteraction_Qml;
                           page->set_desktop_list(desktops());
                           // "desktop-2" is the id that desktops() gives its second entry.
                           page->set_desktop_id("desktop-2");
                           // The status object is shown before the page is linked to it and
                           // loaded.
                           window.status->show_interaction();
                           window.show(page);
                           return std::move(window.widget);
                         }}),
    GalleryRegistration({"qml_status", "declarative status page: connecting, before any page is up", kWindow,
                         [](GalleryContext&) {
                           Window window;
                           auto* page = new StatusPage_Qml;
                           // The status text and its showing come before the page loads, while on
                           // the error page below the error is set only after load.
                           window.status->set_my_status_text("Connecting", "PreSessionController");
                           window.status->show_interaction();
                           window.show(page, [page] { page->load_page(); });
                           return std::move(window.widget);
                         }}),
    GalleryRegistration({"qml_status_error", "declarative status page: an error before any page is up", kWindow,
                         [](GalleryContext&) {
                           Window window;
                           auto* page = new StatusPage_Qml;
                           // The error is set and shown after the page has loaded, as on the
                           // domain-login page.
                           window.show(page, [page] { page->load_page(); });
                           window.error->setErrorMsg(
                               "Unable to find connection broker. Please enter a new name or IP address.");
                           window.error->show_interaction();
                           return std::move(window.widget);
                         }}),
    GalleryRegistration({"qml_catastrophic_error", "declarative catastrophic error over the desktop list", kWindow,
                         [](GalleryContext&) {
                           Window window;
                           auto* page = new VmListInteraction_Qml;
                           page->set_desktop_list(desktops());
                           // The overlay is linked to this page only, not to the Window. It is
                           // linked before show and shown only after the page has loaded.
                           auto* overlay = new CatastrophicErrorInteraction("");
                           overlay->setErrorMsg("The connection to the broker was lost.");
                           page->link(*overlay);
                           window.show(page);
                           overlay->show_interaction();
                           return std::move(window.widget);
                         }}),
};

}  // namespace
