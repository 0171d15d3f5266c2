// desk_gallery: shows one dialog (or page) with canned data, for people and
// for the screenshot tests.
//
//   desk_gallery --list
//   desk_gallery [--locale NAME] PAGE [--out FILE.png] [--show]
//   desk_gallery [--locale NAME] --all DIR
//
// --out writes a picture of the page; --show keeps the window open until it
// is closed; --all writes DIR/PAGE.png for every page. Settings go to a
// scratch folder, never to the user's own.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "gallery_pages.h"
#include "settings_manager.h"
#include "view_factory.h"
#include "view_qt.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: desk_gallery --list\n"
               "       desk_gallery [--locale NAME] PAGE [--out FILE.png] [--show]\n"
               "       desk_gallery [--locale NAME] --all DIR\n");
  return 2;
}

const GalleryPage* find_page(const std::string& name) {
  for (const GalleryPage& page : gallery_pages())
    if (page.name == name) return &page;
  return nullptr;
}

// Whether a declarative page is still being laid out (its root not yet at
// its view's size) or loading a picture (the background comes
// asynchronously, once the page has its size).
bool page_settling(const QWidget& widget) {
  for (const QQuickWidget* view : widget.findChildren<QQuickWidget*>()) {
    if (!view->rootObject()) continue;
    if (view->rootObject()->size() != QSizeF(view->size())) return true;
    QList<QQuickItem*> items{view->rootObject()};
    while (!items.isEmpty()) {
      const QQuickItem* item = items.takeLast();
      if (item->inherits("QQuickImageBase") && item->property("status").toInt() == 2) return true;  // Loading
      items += item->childItems();
    }
  }
  return false;
}

// Shows the page, lets it lay itself out, load its pictures and paint, and
// writes its picture.
bool photograph(const GalleryPage& page, GalleryContext& context, const QString& file,
                std::unique_ptr<QWidget>* keep = nullptr) {
  std::unique_ptr<QWidget> widget = page.make(context);
  widget->show();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  // Then until every declarative page has its size and its pictures, and the
  // page is drawn as it now is: two pictures in a row alike.
  const auto pump = [] {
    QEventLoop wait;
    QTimer::singleShot(20, &wait, &QEventLoop::quit);
    wait.exec();
  };
  QElapsedTimer clock;
  clock.start();
  while (page_settling(*widget) && clock.elapsed() < 10000) pump();
  QImage before = widget->grab().toImage();
  while (clock.elapsed() < 10000) {
    pump();
    QImage now = widget->grab().toImage();
    if (now == before) break;
    before = std::move(now);
  }
  bool ok = true;
  if (!file.isEmpty()) {
    ok = widget->grab().save(file, "PNG");
    if (!ok) std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    else std::printf("%s %dx%d %s\n", page.name.c_str(), widget->width(), widget->height(), qPrintable(file));
  }
  if (keep) *keep = std::move(widget);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string locale, page_name, out, all_dir;
  bool list = false, show = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--list") list = true;
    else if (arg == "--show") show = true;
    else if (arg == "--locale" && i + 1 < argc) locale = argv[++i];
    else if (arg == "--out" && i + 1 < argc) out = argv[++i];
    else if (arg == "--all" && i + 1 < argc) all_dir = argv[++i];
    else if (!arg.empty() && arg[0] != '-' && page_name.empty()) page_name = arg;
    else return usage();
  }
  if (list) {
    for (const GalleryPage& page : gallery_pages()) std::printf("%-22s %s\n", page.name.c_str(), page.description.c_str());
    return 0;
  }
  if (page_name.empty() == all_dir.empty()) return usage();

  // Canned settings live in a scratch folder for the program's life.
  QTemporaryDir scratch;
  if (!scratch.isValid()) return 1;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch.path());
  QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, scratch.path() + "/system");

  SettingsManager settings;
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  std::unique_ptr<View> view(ViewFactory::createView("qt", "", qt_argc, qt_argv, locale, settings));
  GalleryContext context;
  context.view = view.get();

  if (!all_dir.empty()) {
    QDir().mkpath(QString::fromLocal8Bit(all_dir.c_str()));
    bool ok = true;
    for (const GalleryPage& page : gallery_pages())
      ok = photograph(page, context, QString::fromLocal8Bit(all_dir.c_str()) + "/" +
                                         QString::fromStdString(page.name) + ".png") && ok;
    return ok ? 0 : 1;
  }

  const GalleryPage* page = find_page(page_name);
  if (page == nullptr) {
    std::fprintf(stderr, "no page \"%s\" (see --list)\n", page_name.c_str());
    return 2;
  }
  std::unique_ptr<QWidget> widget;
  if (!photograph(*page, context, QString::fromLocal8Bit(out.c_str()), &widget)) return 1;
  if (!show) return 0;
  QObject::connect(qApp, &QApplication::lastWindowClosed, qApp, &QApplication::quit);
  return view->exec_view();
}
