// The base of every declarative page object: its own view, in which the
// page's QML file is loaded, published with the page object under its
// context name and the version object under "tolvexVersion". The pre-session
// view links the page to the shared status, error and catastrophic-error
// objects and puts its view into the main window.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWidget>
#include <QString>
#include <memory>
#include <utility>

#include "interaction.h"
#include "version_qml.h"

class CatastrophicErrorInteraction;
class ErrorInteraction_Qml;
class QMainWindow;
class QQuickItem;
class StatusInteraction_Qml;

// A page's view. It announces its destruction first, while it and its child
// widgets are still whole, so that the catastrophic-error overlay can leave.
class ZorvDeclarativeView : public QQuickWidget {
  Q_OBJECT

 public:
  explicit ZorvDeclarativeView(QWidget* parent = nullptr);
  ~ZorvDeclarativeView() override;

 signals:
  void aboutToBeDestroyed();
};

// How the user left a page: the result and the finished flag that the
// pre-session loop polls.
struct PageOutcome {
  Interaction::EResultType result = Interaction::kNone;
  bool finished = false;
  void finish(Interaction::EResultType r) {
    result = r;
    finished = true;
  }
};

class QmlPage : public QObject {
  Q_OBJECT

 public:
  explicit QmlPage(const QString& name);
  // A view that was never put into the main window goes with the page; one
  // that was belongs to the window, which frees it once another page has
  // taken its place.
  ~QmlPage() override;

  void link(StatusInteraction_Qml& status);
  void link(ErrorInteraction_Qml& error);
  // Moves the overlay out of the view it last covered and over this page.
  void link(CatastrophicErrorInteraction& overlay);
  // Makes this page's view the only one in the window's page stack; the view
  // it replaces is freed.
  void showInWindow(std::shared_ptr<QMainWindow> window);

  // Null once the window has freed the view.
  ZorvDeclarativeView* view() const { return m_declarative_view.data(); }
  const QString& context_name() const { return m_context_name; }

 protected:
  // Loads a page file into the view, sized with the view, and connects the
  // engine's quit() (Escape on a bare page) to the page's onQuit().
  // Returns the root object, or null when the file did not load.
  QQuickItem* load(const char* url);

  QPointer<ZorvDeclarativeView> m_declarative_view;
  VersionQml m_version;
  QString m_context_name;
};

// A page object: the page base first, then its interaction interface, with
// the answers every page gives alike. Hiding a page does nothing: it stays in
// the window until the next page takes its place.
template <typename Interface>
class PageInteraction : public QmlPage, public Interface {
 public:
  template <typename... Args>
  explicit PageInteraction(const QString& name, Args&&... args)
      : QmlPage(name), Interface(std::forward<Args>(args)...) {}

  void hide_interaction() override {}
  Interaction::EResultType result_interaction() const override { return m_outcome.result; }
  bool isFinished() const override { return m_outcome.finished; }
  void setFinished(bool finished) override { m_outcome.finished = finished; }
  // The main window was closed.
  void setRejected() override { m_outcome.finish(Interaction::kRejected); }

 protected:
  PageOutcome m_outcome;
};
