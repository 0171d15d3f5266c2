// Both skins' application objects on a real X server: neither loads an
// OpenGL driver (nothing of the client draws with OpenGL, and loading one is
// most of a cold start), a user's own choice of the X11 platform's OpenGL
// stays in force, and the declarative pages still draw, on the software
// scene graph.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QScreen>
#include <QSet>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "qt_platform_leaks.h"
#include "scoped_environment.h"
#include "settings_manager.h"
#include "temp_home.h"
#include "view.h"
#include "view_factory.h"
#include "view_qml.h"

namespace {

// The OpenGL drivers of the machine's X server (Mesa's GLX vendor library,
// its DRI drivers and the LLVM they pull in); the vendor-neutral libGL that
// Qt links is not one.
std::string opengl_drivers_mapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line, found;
  while (std::getline(maps, line)) {
    for (const char* driver : {"libGLX_mesa", "_dri.so", "libLLVM"}) {
      if (line.find(driver) != std::string::npos && found.find(driver) == std::string::npos)
        found += std::string(found.empty() ? "" : ", ") + driver;
    }
  }
  return found;
}

bool pump_until(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 20000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Shows a widget and waits until the X server has it on screen.
void show_and_wait(QWidget& widget) {
  widget.show();
  ASSERT_TRUE(pump_until([&] { return widget.windowHandle() && widget.windowHandle()->isExposed(); }));
}

class WithoutOpenGL : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::string(std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : ""), "xcb")
        << "runs on a private X server";
    m_env.unset("QT_XCB_GL_INTEGRATION");
    m_env.unset("QT_QUICK_BACKEND");
    // No session bus on this server (libdbus would leave a buffer behind).
    m_env.set("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  }
  void TearDown() override { m_view.reset(); }

  void make_view(const std::string& skin) {
    m_view.reset(ViewFactory::createView(skin, "", m_argc, m_argv, "", m_settings));
    ASSERT_NE(m_view, nullptr);
  }

  test_support::TempHome m_home;
  test_support::ScopedEnvironment m_env;
  SettingsManager m_settings;
  std::unique_ptr<View> m_view;

 private:
  int m_argc = 1;
  char m_name[16] = "desk_client";
  char* m_argv[2] = {m_name, nullptr};
};

TEST_F(WithoutOpenGL, TheWidgetSkinShowsItsWindowsWithoutAnOpenGLDriver) {
  make_view("qt");
  QWidget window;
  window.resize(400, 300);
  show_and_wait(window);
  EXPECT_EQ(qgetenv("QT_XCB_GL_INTEGRATION").toStdString(), "none");
  EXPECT_EQ(opengl_drivers_mapped(), "");
}

TEST_F(WithoutOpenGL, AUsersOwnChoiceIsKept) {
  m_env.set("QT_XCB_GL_INTEGRATION", "xcb_glx");
  make_view("qt");
  EXPECT_EQ(qgetenv("QT_XCB_GL_INTEGRATION").toStdString(), "xcb_glx");
}

TEST_F(WithoutOpenGL, TheDeclarativeSkinDrawsItsPagesInSoftware) {
  make_view("qml");
  EXPECT_EQ(QQuickWindow::sceneGraphBackend().toStdString(), "software");
  auto* root = static_cast<View_Qml*>(m_view.get());
  std::shared_ptr<QMainWindow> window = root->getMainWindow();
  // The window's background and marks, as every page has them.
  auto* page = new QQuickWidget;
  page->setResizeMode(QQuickWidget::SizeRootObjectToView);
  page->setSource(QUrl(QStringLiteral("qrc:/qml/Background.qml")));
  ASSERT_TRUE(page->errors().isEmpty()) << page->errors().first().toString().toStdString();
  window->setCentralWidget(page);
  show_and_wait(*window);
  // Drawn, the background included (it comes asynchronously): the
  // picture's many shades on screen, not one colour.
  int colours = 0;
  EXPECT_TRUE(pump_until([&] {
    const QImage shot = window->windowHandle()->screen()->grabWindow(window->winId()).toImage();
    QSet<QRgb> seen;
    for (int y = 0; y < shot.height(); y += 4)
      for (int x = 0; x < shot.width(); x += 4) seen.insert(shot.pixel(x, y));
    colours = seen.size();
    return colours > 50;
  })) << colours << " colours";
  EXPECT_EQ(opengl_drivers_mapped(), "");
}

}  // namespace
