// Shared helpers for the tests that load the declarative pages: the types the
// pages import, the shared status and error objects, and access to the
// elements of a loaded page by object name.
#pragma once

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointF>
#include <QQuickItem>
#include <QStringList>
#include <QVariant>
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "declarative_types.h"
#include "domain_login_interaction_qml.h"
#include "error_interaction_qml.h"
#include "qml_page.h"
#include "qt_warnings.h"
#include "status_interaction_qml.h"

// A failed comparison shows the texts as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace skin_qml_test {

// A press and release of the left button at a point of the view, as a
// person's mouse gives them, delivered at once.
inline void send_click(QWidget* view, QPointF at) {
  const QPointF global = view->mapToGlobal(at.toPoint());
  QMouseEvent press(QEvent::MouseButtonPress, at, at, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, at, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(view, &press);
  QCoreApplication::sendEvent(view, &release);
}

// The middle of the item, in the coordinates of its page's view.
inline QPointF centre_of(QQuickItem* item) {
  return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

// The visible items named name below item, in the order of the item tree.
inline void collect_visible(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& out) {
  if (item == nullptr || !item->isVisible()) return;
  if (item->objectName() == name) out.push_back(item);
  for (QQuickItem* child : item->childItems()) collect_visible(child, name, out);
}

// The visible item named name below root whose text is text, or null.
inline QQuickItem* visible_with_text(QQuickItem* root, const QString& name, const QString& text) {
  std::vector<QQuickItem*> found;
  collect_visible(root, name, found);
  for (QQuickItem* i : found)
    if (i->property("text").toString() == text) return i;
  return nullptr;
}

class PageTest : public ::testing::Test {
 protected:
  PageTest() { register_declarative_types(); }

  // A page that loads, changes or closes with a QML warning fails its test.
  void TearDown() override {
    EXPECT_TRUE(qt_warnings.qml().isEmpty()) << qt_warnings.qml().join('\n').toStdString();
  }

  // Links the page to the status and error objects as the pre-session view
  // does, then loads it.
  template <typename Page>
  void show(Page& page) {
    page.link(status);
    page.link(error);
    page.show_interaction();
    ASSERT_NE(page.view(), nullptr);
    ASSERT_NE(page.view()->rootObject(), nullptr) << "the page did not load";
    ASSERT_TRUE(page.view()->errors().isEmpty());
  }

  static QQuickItem* item(QmlPage& page, const char* name) {
    return find_quick_item(page.view()->rootObject(), QString::fromLatin1(name));
  }

  // Calls a function of the page's root element.
  static QVariant call(QmlPage& page, const char* function, const QVariant& argument) {
    QVariant result;
    QMetaObject::invokeMethod(page.view()->rootObject(), function, Q_RETURN_ARG(QVariant, result),
                              Q_ARG(QVariant, argument));
    return result;
  }

  // Presses a NettoButton as a click would.
  static void click(QQuickItem* button) {
    ASSERT_NE(button, nullptr);
    QMetaObject::invokeMethod(button, "clicked");
  }

  // Shows the page's view as a window of its own, with the keyboard.
  static void show_window(QmlPage& page) {
    QWidget* view = page.view();
    if (view->isVisible()) return;
    view->resize(1024, 640);
    view->show();
    view->activateWindow();
    view->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
  }

  // Types the keys into the page's view, shown as a window of its own, as
  // a person's keyboard would.
  static void type(QmlPage& page, const std::vector<Qt::Key>& keys) {
    for (Qt::Key key : keys) press(page, key, Qt::NoModifier);
  }

  // One key with its modifiers held (Ctrl+A: Qt::Key_A, Qt::ControlModifier).
  static void press(QmlPage& page, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    deliver_key(page, key, modifiers);
    QCoreApplication::processEvents();
  }

  // A click of the left button at the middle of the item, or at the point
  // of the page's root given, as a person's mouse would.
  static void mouse_click(QmlPage& page, QQuickItem* target) {
    ASSERT_NE(target, nullptr);
    mouse_click_at(page, centre_of(target));
  }
  static void mouse_click_at(QmlPage& page, QPointF at) {
    deliver_click_at(page, at);
    QCoreApplication::processEvents();
  }

  // A key or a click alone, without the events that follow it: several in a
  // row are what a busy client finds waiting and delivers in one pass, with
  // nothing laid out or drawn between them.
  static void deliver_key(QmlPage& page, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    show_window(page);
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(page.view(), &press);
    QCoreApplication::sendEvent(page.view(), &release);
  }
  static void deliver_click_at(QmlPage& page, QPointF at) {
    show_window(page);
    send_click(page.view(), at);
  }
  static QPointF centre_of(QQuickItem* item) { return skin_qml_test::centre_of(item); }

  // Types text into the page's view (shown by an earlier type()), one
  // character a key, as a keyboard with those characters would.
  static void type_text(QmlPage& page, const QString& text) {
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QCoreApplication::sendEvent(page.view(), &press);
      QCoreApplication::sendEvent(page.view(), &release);
    }
    QCoreApplication::processEvents();
  }

  // The texts of the visible items named name below the page's root, in
  // the order of the item tree.
  static QStringList visible_texts(QmlPage& page, const char* name) {
    QStringList out;
    collect_texts(page.view()->rootObject(), QString::fromLatin1(name), out);
    return out;
  }

  // Made first, so that it hears the pages that the test makes go.
  QtWarnings qt_warnings;
  StatusInteraction_Qml status;
  ErrorInteraction_Qml error{""};
 private:
  static void collect_texts(QQuickItem* item, const QString& name, QStringList& out) {
    if (item == nullptr) return;
    if (item->objectName() == name && item->isVisible()) out << item->property("text").toString();
    for (QQuickItem* child : item->childItems()) collect_texts(child, name, out);
  }
};

}  // namespace skin_qml_test
