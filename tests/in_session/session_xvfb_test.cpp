// A whole session on a real X server: the widget skin's View_Qt, the
// in-session controller and the SDK simulator. The windows are made once, the
// frames reach the screen (a screenshot's pixel at the window's centre has the
// display's colour), keys and clicks reach the simulator's trace, and the
// cause the host ends with is shown in the error dialog before run_session
// returns. Screenshots go to DESK_SCREENSHOT_DIR.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "background_window.h"
#include "eventually.h"
#include "in_session_controller.h"
#include "in_session_gui.h"
#include "pervasive_session_data.h"
#include "qt_platform_leaks.h"
#include "screen_provider.h"
#include "sdk_trace.h"
#include "sent_keys.h"
#include "view_qt.h"

using in_session_test::TraceFile;

namespace {

int g_argc = 1;
char g_arg0[] = "in_session_xvfb_tests";
char* g_argv[] = {g_arg0, nullptr};

View_Qt* g_view = nullptr;

bool pump_until(const std::function<bool()>& done) {
  return test_support::pump_until(done, std::chrono::seconds(20), [] { QCoreApplication::processEvents(); });
}

QImage screenshot() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

void save(const QImage& image, const QString& name) {
  const QString dir = QString::fromLocal8Bit(qgetenv("DESK_SCREENSHOT_DIR"));
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  image.save(dir + "/" + name);
}

struct Row {
  const char* name;
  int cause;
  const char* settings;
  const char* message;
  QRgb colour;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// The application object lives for the suite; listing the cases makes none.
class XSession : public testing::Test {
 public:
  static void SetUpTestSuite() {
    // No session bus on this server (libdbus would leave a buffer behind).
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    g_view = new View_Qt(g_argc, g_argv, "en");
  }
  static void TearDownTestSuite() {
    delete g_view;
    g_view = nullptr;
  }
};

class SessionOnX : public XSession, public testing::WithParamInterface<Row> {};

TEST_P(SessionOnX, FramesInputAndTheEndingMessage) {
  const Row row = GetParam();
  TraceFile trace;
  PervasiveSessionData data(g_view);
  InSessionController controller(data);
  // F10 (scan code 0x44) makes the simulated host end the session.
  controller.initialize(std::string(row.settings) + ";disconnect=" + std::to_string(row.cause) +
                        "@key:44;trace=" + trace.path());

  BackgroundWindow* window = nullptr;
  QRgb centre_pixel = 0;
  QString shown_message;
  int session_windows = 0;

  // The host's message: read it, show it to the screenshot, close it.
  QTimer answer;
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    if (auto* label = modal->findChild<QLabel*>("lblErrorMessage")) shown_message = label->text();
    // The screenshot once the screen shows the dialog as it paints itself.
    answer.stop();
    const QImage drawn = modal->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage shot;
    EXPECT_TRUE(pump_until([&] {
      shot = screenshot();
      const QRect where(modal->mapToGlobal(QPoint(0, 0)), modal->size());
      return shot.copy(where).convertToFormat(QImage::Format_RGB32) == drawn;
    }));
    save(shot, QString("session_%1_message.png").arg(row.name));
    QTest::keyClick(modal, Qt::Key_Return);
  });

  QTimer::singleShot(0, [&] {
    // Whatever the checks find, F10 ends the session so that the loop returns.
    const auto end = qScopeGuard([&] {
      answer.start();
      if (window)
        QTest::keyClick(window, Qt::Key_F10);
      else
        Kovra_Keyboard_SendKey(0x44, 1);
    });
    ASSERT_TRUE(pump_until([&] {
      InSessionGui* gui = controller.window_layer();
      return gui && gui->windows().size() == 1 && gui->windows()[0]->isVisible() &&
             gui->windows()[0]->image() && trace.contains("callback display_refresh");
    }));
    window = controller.window_layer()->windows()[0];
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<BackgroundWindow*>(w)) ++session_windows;
    const QRect client = window->client_rect();
    const QPoint centre = window->mapToGlobal(client.center());
    EXPECT_TRUE(pump_until([&] {
      centre_pixel = screenshot().pixel(centre);
      return centre_pixel == row.colour;
    }));
    save(screenshot(), QString("session_%1.png").arg(row.name));

    QTest::keyClick(window, Qt::Key_A);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(100, window->menu_height() + 60));
    EXPECT_TRUE(pump_until([&] {
      return in_session_test::was_sent(0x1E, 1) && in_session_test::was_sent(0x1E, 0) &&
             trace.contains("buttons=1");
    }));
  });

  EXPECT_EQ(controller.run_session("desktop.example", "4172", "session-id-value", boost::none, false, true, false,
                                   row.name, true),
            0);
  EXPECT_EQ(session_windows, 1);
  EXPECT_EQ(centre_pixel, row.colour);
  EXPECT_EQ(shown_message.toStdString(), row.message);
  EXPECT_TRUE(trace.has_line("callback connection_status connected=0 cause=" + std::to_string(row.cause)));
  EXPECT_FALSE(trace.contains("session-id-value"));
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->isVisible());  // forgotten and hidden when the session ended
}

const Row kRows[] = {
    {"network_lost", 1024, "displays=1280x1024;colours=#2b6cb0", "The network connection has been lost (TCP/TLS)",
     qRgb(0x2b, 0x6c, 0xb0)},
    {"timed_out", 258, "displays=1024x768;colours=#3c7d3c",
     "You have been disconnected because your session timed out. Click OK to continue.", qRgb(0x3c, 0x7d, 0x3c)},
};

INSTANTIATE_TEST_SUITE_P(Causes, SessionOnX, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Full screen over two local screens, the X server's one screen told to the
// session as two halves through the screen seam: a window on each, and each
// shows frames of its own host display.
TEST_F(XSession, FullScreenOverTwoScreensShowsFramesOnBoth) {
  const QRect whole = QGuiApplication::primaryScreen()->geometry();
  const QRect halves[] = {QRect(0, 0, whole.width() / 2, whole.height()),
                          QRect(whole.width() / 2, 0, whole.width() / 2, whole.height())};
  ScopedScreenProvider screens(std::make_shared<FixedScreenProvider>(std::initializer_list<QRect>{halves[0], halves[1]}));
  TraceFile trace;
  PervasiveSessionData data(g_view);
  InSessionController controller(data);
  const std::string size = std::to_string(halves[0].width()) + "x" + std::to_string(halves[0].height());
  controller.initialize("displays=" + size + "," + size + ";colours=#b03a2e,#1e8449;trace=" + trace.path());
  const QRgb colours[] = {qRgb(0xb0, 0x3a, 0x2e), qRgb(0x1e, 0x84, 0x49)};

  QRgb centre_pixels[2] = {0, 0};
  bool checked = false;
  QTimer::singleShot(0, [&] {
    // Whatever the checks find, the session ends so that the loop returns.
    const auto end = qScopeGuard([&] { controller.handle_close_event(0); });
    ASSERT_TRUE(pump_until([&] {
      InSessionGui* gui = controller.window_layer();
      if (!gui || gui->windows().size() != 2) return false;
      for (BackgroundWindow* w : gui->windows())
        if (!w->isVisible() || !w->image()) return false;
      return true;
    }));
    EXPECT_TRUE(pump_until([&] {
      const QImage shot = screenshot();
      for (int i = 0; i < 2; ++i) centre_pixels[i] = shot.pixel(halves[i].center());
      return centre_pixels[0] == colours[0] && centre_pixels[1] == colours[1];
    }));
    save(screenshot(), "session_two_screens.png");
    for (BackgroundWindow* w : controller.window_layer()->windows())
      EXPECT_EQ(w->frameGeometry(), halves[w->display()]) << "display " << w->display();
    checked = true;
  });
  EXPECT_EQ(controller.run_session("desktop.example", "4172", "session-id-value", boost::none, false, false, true,
                                   "two screens", true),
            0);
  EXPECT_TRUE(checked);
  EXPECT_EQ(centre_pixels[0], colours[0]);
  EXPECT_EQ(centre_pixels[1], colours[1]);
  EXPECT_FALSE(trace.contains("refused"));
}

}  // namespace
