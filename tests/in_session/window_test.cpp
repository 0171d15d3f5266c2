// The background windows and the window layer on Qt's offscreen platform:
// titles and menus, mouse and keys, frame buffers, cursor, full screen and
// its saved geometry, routing, two screens through the screen seam, window
// creation from another thread, activation, the About dialog.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QBitmap>
#include <QDialogButtonBox>
#include <QLayout>
#include <QPushButton>
#include <QTextDocument>
#include <QTranslator>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include "about_interaction_qt.h"
#include "background_window.h"
#include "error_interaction_qt.h"
#include "eventually.h"
#include "in_session_gui.h"
#include "in_session_view_qt.h"
#include "log_capture.h"
#include "recording_view.h"
#include "screen_provider.h"
#include "skin_resources.h"
#include "temp_home.h"

using test_support::RecordingView;
using test_support::LogCapture;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Pointer position and button state as one mouse report carries them; the tests expect a mask
// where 1 is left, 2 is right and 4 is middle, so left and right held together read 3.
struct Mouse {
  unsigned x, y;
  int wheel;
  unsigned buttons;
  bool operator==(const Mouse& o) const { return x == o.x && y == o.y && wheel == o.wheel && buttons == o.buttons; }
};
// Lets gmock print a Mouse in its failure messages as (x,y,wheel,buttons).
std::ostream& operator<<(std::ostream& os, const Mouse& m) {
  return os << "(" << m.x << "," << m.y << "," << m.wheel << "," << m.buttons << ")";
}

// One buffer report, with the pixel pointer reduced to whether it was null, so that expectations
// need not know the address.
struct Buffer {
  int display;
  bool bits;
  unsigned width, height, stride;
  bool operator==(const Buffer& o) const {
    return display == o.display && bits == o.bits && width == o.width && height == o.height && stride == o.stride;
  }
};
// Lets gmock print a Buffer, with "null" standing for a report that carried no pixels.
std::ostream& operator<<(std::ostream& os, const Buffer& b) {
  return os << "(" << b.display << "," << (b.bits ? "bits" : "null") << "," << b.width << "x" << b.height << ","
            << b.stride << ")";
}

// Everything a window reports.
struct WindowSink {
  // Each vector keeps its reports in arrival order, so ElementsAre checks both the values and
  // their sequence.
  std::vector<Mouse> mouse;
  std::vector<std::pair<int, char>> keys;
  std::vector<Buffer> buffers;
  std::vector<int> closes;
  std::vector<std::pair<int, bool>> counts;
  int abouts = 0;
  // A QPointer becomes null when the window is destroyed first, so the destructor never touches a
  // window that has already gone.
  QPointer<BackgroundWindow> attached;

  // A window that outlives the sink reports to it no more.
  ~WindowSink() {
    // Without this, a window that outlives the sink would call lambdas that still hold the dead
    // sink's this pointer.
    if (attached) attached->clear_receivers();
  }
  // Replaces every receiver on the window. A later attach, or a direct assignment to one receiver,
  // overrides what is set here.
  void attach(BackgroundWindow& w) {
    attached = &w;
    w.mouse_receiver = [this](unsigned x, unsigned y, int wheel, unsigned b) { mouse.push_back({x, y, wheel, b}); };
    w.key_receiver = [this](int code, char pressed) { keys.push_back({code, pressed}); };
    w.buffer_receiver = [this](int d, void* bits, unsigned wd, unsigned h, unsigned s) {
      buffers.push_back({d, bits != nullptr, wd, h, s});
    };
    w.close_receiver = [this](int d) { closes.push_back(d); };
    w.display_count_receiver = [this](int n, bool fs) { counts.push_back({n, fs}); };
    w.about_receiver = [this] { ++abouts; };
  }
};

// Builds a window for display 0 that is not full screen. Multimonitor and a frame buffer are off
// unless the caller asks for them.
std::unique_ptr<BackgroundWindow> windowed(bool frame_buffer = false, const std::string* title = nullptr,
                                           bool multimonitor = false) {
  return std::make_unique<BackgroundWindow>(0, frame_buffer, false, multimonitor, nullptr, title);
}

// Sent with sendEvent, which is synchronous, so the receivers have already run when this returns.
// The global position comes from mapToGlobal so the event is consistent with the local point.
void press(QWidget& w, Qt::MouseButton button, Qt::MouseButtons held, QPoint at) {
  QMouseEvent e(QEvent::MouseButtonPress, at, w.mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(&w, &e);
}
void release(QWidget& w, Qt::MouseButton button, Qt::MouseButtons held, QPoint at) {
  QMouseEvent e(QEvent::MouseButtonRelease, at, w.mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(&w, &e);
}
// A move carries no changed button, only the held mask, which defaults to none.
void move(QWidget& w, QPoint at, Qt::MouseButtons held = Qt::NoButton) {
  QMouseEvent e(QEvent::MouseMove, at, w.mapToGlobal(at), Qt::NoButton, held, Qt::NoModifier);
  QApplication::sendEvent(&w, &e);
}
// The text is always empty, so the window has only the key code and modifiers to translate. repeat
// marks auto-repeat events.
void key(QWidget& w, QEvent::Type type, int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
         bool repeat = false) {
  QKeyEvent e(type, k, modifiers, QString(), repeat);
  QApplication::sendEvent(&w, &e);
}

// Each test gets its own temporary home, so geometry saved in one test is never seen by another.
class WindowTest : public testing::Test {
 protected:
  test_support::TempHome home;  // the saved geometry goes here
};

// ---- titles and menus ----

TEST_F(WindowTest, TitlesAndMenus) {
  // A null pointer and an empty string are separate rows: both must give the bare base title.
  const std::string empty, named = "Finance desktop";
  struct Row {
    const std::string* title;
    bool full_screen, multimonitor;
    const char* expected_title;
  } rows[] = {
      {nullptr, false, false, "Vorlane Kovra Client"},
      {&empty, false, true, "Vorlane Kovra Client"},
      {&named, false, false, "Vorlane Kovra Client - Finance desktop"},
      {&named, true, true, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.expected_title);
    // Display 0 and no frame buffer; only the title, full screen and multimonitor vary by row.
    BackgroundWindow w(0, false, r.full_screen, r.multimonitor, nullptr, r.title);
    EXPECT_EQ(w.windowTitle().toStdString(), r.expected_title);
    EXPECT_TRUE(w.statusBar()->isHidden());
    // The size hint is 800x600 in every row, full screen or not.
    EXPECT_EQ(w.sizeHint(), QSize(800, 600));
    // A full-screen window has no menus at all: no actions, no menu bar height, and strong focus
    // so that it still takes keys.
    if (r.full_screen) {
      EXPECT_EQ(w.exit_action(), nullptr);
      EXPECT_EQ(w.file_menu(), nullptr);
      EXPECT_TRUE(w.windowState() & Qt::WindowFullScreen);
      EXPECT_EQ(w.focusPolicy(), Qt::StrongFocus);
      EXPECT_EQ(w.menu_height(), 0);
      continue;
    }
    ASSERT_NE(w.exit_action(), nullptr);
    EXPECT_EQ(w.file_menu()->title(), "&File");
    EXPECT_EQ(w.view_menu()->title(), "&View");
    EXPECT_EQ(w.help_menu()->title(), "&Help");
    EXPECT_EQ(w.exit_action()->text(), "Exit");
    EXPECT_EQ(w.exit_action()->shortcut(), QKeySequence("Ctrl+Alt+F12"));
    EXPECT_EQ(w.fullscreen_action()->text(), "Show &Fullscreen");
    // The full-screen action is also on the window itself, presumably so its shortcut still works
    // when the menus are hidden; the test checks only that it is there.
    EXPECT_TRUE(w.actions().contains(w.fullscreen_action()));
    EXPECT_EQ(w.about_action()->text(), "&About...");
    EXPECT_TRUE(w.multimonitor_action()->isCheckable());
    // The multimonitor entry is in the View menu only when the window was built with multimonitor,
    // though the action is checkable either way.
    EXPECT_EQ(w.view_menu()->actions().contains(w.multimonitor_action()), r.multimonitor);
  }
}

// ---- mouse ----

TEST_F(WindowTest, MouseUnderTheMenuBarAndButtons) {
  auto w = windowed();
  WindowSink sink;
  sink.attach(*w);
  w->resize(400, 300);
  w->show();
  // Client y is measured from below the menu bar, so each press at menu + 5 must be reported with
  // y = 5.
  const int menu = w->menu_height();
  ASSERT_GT(menu, 0);
  press(*w, Qt::LeftButton, Qt::LeftButton, QPoint(30, menu + 5));
  // Right is pressed while left is still held, so the mask is 1|2 = 3.
  press(*w, Qt::RightButton, Qt::LeftButton | Qt::RightButton, QPoint(31, menu + 5));
  // Left is released with right still held, so the report carries only 2.
  release(*w, Qt::LeftButton, Qt::RightButton, QPoint(32, menu + 5));
  press(*w, Qt::LeftButton, Qt::LeftButton, QPoint(30, menu - 1));  // on the menu bar: dropped
  move(*w, QPoint(-20, menu + 10));                                  // a drag outside: kept inside
  // Clamped to the last client pixel, (client_w - 1, client_h - 1), not to the window size, since
  // the menu bar is not client area.
  move(*w, QPoint(5000, 5000));
  // A vertical delta of 120 at y = menu + 1 must come out as wheel 120 at client y 1.
  QWheelEvent wheel(QPointF(10, menu + 1), QPointF(), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(w.get(), &wheel);
  // Read only after show, since the client rectangle depends on the shown menu bar.
  const unsigned client_w = static_cast<unsigned>(w->client_rect().width());
  const unsigned client_h = static_cast<unsigned>(w->client_rect().height());
  EXPECT_THAT(sink.mouse, ElementsAre(Mouse{30, 5, 0, 1}, Mouse{31, 5, 0, 3}, Mouse{32, 5, 0, 2},
                                      Mouse{0, 10, 0, 1}, Mouse{client_w - 1, client_h - 1, 0, 1},
                                      Mouse{10, 1, 120, 1}));
}

// A double click is delivered like a press: the middle button adds 4 to the mask at client (3,3).
TEST_F(WindowTest, DoubleClickAddsItsButton) {
  auto w = windowed();
  WindowSink sink;
  sink.attach(*w);
  w->show();
  const int menu = w->menu_height();
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPoint(3, menu + 3), QPoint(), Qt::MiddleButton, Qt::MiddleButton,
                  Qt::NoModifier);
  QApplication::sendEvent(w.get(), &dbl);
  EXPECT_THAT(sink.mouse, ElementsAre(Mouse{3, 3, 0, 4}));
}

// ---- keys ----

TEST_F(WindowTest, KeysAsScanCodes) {
  // Keys are sent straight to the window without showing it, so no focus or visibility is needed
  // for key routing.
  auto w = windowed();
  WindowSink sink;
  sink.attach(*w);
  key(*w, QEvent::KeyPress, Qt::Key_A);
  key(*w, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, true);   // held: repeats go out as presses
  key(*w, QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, true);  // X11's repeat releases are dropped
  key(*w, QEvent::KeyRelease, Qt::Key_A);
  key(*w, QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
  key(*w, QEvent::KeyPress, Qt::Key_Tab);  // not a focus change: the host's
  key(*w, QEvent::KeyPress, Qt::Key_F25);  // no row: scan code 0
  // Six sends give six reports: the repeat release is the one that is missing. The pressed flag is
  // 1 for a press and 0 for a release.
  EXPECT_THAT(sink.keys, ElementsAre(std::make_pair(0x1E, char(1)), std::make_pair(0x1E, char(1)),
                                     std::make_pair(0x1E, char(0)), std::make_pair(0x11C, char(1)),
                                     std::make_pair(0x0F, char(1)), std::make_pair(0, char(1))));
}

// ---- frame buffer ----

TEST_F(WindowTest, ResizeRegistersTheNewBufferBeforeTheOldGoes) {
  // Frame-buffer mode, so every resize that leaves a usable client area registers a new image.
  auto w = windowed(true);
  w->show();
  const int menu = w->menu_height();
  std::vector<Buffer> buffers;
  const QImage* image_during_report = nullptr;
  // Set directly rather than through WindowSink, so the lambda can also look at which image the
  // window holds at the moment it reports.
  w->buffer_receiver = [&](int d, void* bits, unsigned wd, unsigned h, unsigned s) {
    buffers.push_back({d, bits != nullptr, wd, h, s});
    image_during_report = w->image();
  };
  // The guard is declared after buffers and w, so it runs first, clearing the receiver before w's
  // destructor can report into a lambda whose captured locals are being destroyed.
  const auto forget = qScopeGuard([&] { w->buffer_receiver = nullptr; });
  const QImage* before = w->image();
  ASSERT_NE(before, nullptr);
  w->resize(1024, 768);
  // With a 1024x768 window, the client height is 768 minus the menu height. In these expectations
  // the stride equals the width, 1024.
  ASSERT_THAT(buffers, ElementsAre(Buffer{0, true, 1024, static_cast<unsigned>(768 - menu), 1024}));
  EXPECT_EQ(image_during_report, before);  // the old image still lived when the new one was told
  EXPECT_NE(w->image(), before);
  EXPECT_EQ(w->image()->size(), QSize(1024, 768 - menu));
  // Too small for a buffer: nothing registered (never a null buffer read as
  // "gave up its buffer"), the last one kept.
  w->resize(300, menu);
  EXPECT_EQ(buffers.size(), 1u);
  EXPECT_NE(w->image(), nullptr);
}

TEST_F(WindowTest, DirectAndFrameBufferModes) {
  // Direct mode: the window holds no image of its own.
  auto w = windowed(false);
  WindowSink sink;
  sink.attach(*w);
  w->resize(640, 480);
  w->show();
  EXPECT_THAT(sink.buffers, IsEmpty());  // direct mode: no buffer on resize
  EXPECT_EQ(w->image(), nullptr);
  const QRect client = w->client_rect();
  const unsigned cw = static_cast<unsigned>(client.width()), ch = static_cast<unsigned>(client.height());
  // Leaving direct mode allocates an image for the current client size and reports it with stride
  // cw.
  w->set_display_buffer_direct(false);
  EXPECT_TRUE(w->frame_buffer_mode());
  ASSERT_NE(w->image(), nullptr);
  w->fill(Qt::red);
  EXPECT_EQ(w->image()->pixel(5, 5), qRgb(255, 0, 0));
  // Going back to direct mode frees the image and reports a null buffer with stride 0 but the same
  // size.
  w->set_display_buffer_direct(true);
  EXPECT_EQ(w->image(), nullptr);
  EXPECT_THAT(sink.buffers, ElementsAre(Buffer{0, true, cw, ch, cw}, Buffer{0, false, cw, ch, 0}));
  w->fill(Qt::red);  // no image: nothing to fill
  // Destroying the window makes one more report, this time of size zero.
  w.reset();
  EXPECT_EQ(sink.buffers.back(), (Buffer{0, false, 0, 0, 0}));  // destruction hands the buffer back
}

// ---- cursor ----

TEST_F(WindowTest, CursorShowsOnlyWhenVisibleAndEnabled) {
  // The window starts with the cursor hidden. set_cursor only records the shape until display is
  // enabled and the cursor is visible.
  auto w = windowed();
  const QCursor arrow(Qt::PointingHandCursor);
  w->set_cursor(arrow);
  EXPECT_EQ(w->cursor().shape(), Qt::BlankCursor);
  w->enable_cursor_display(true);
  // Enabling display alone is not enough; visibility is the second condition.
  EXPECT_EQ(w->cursor().shape(), Qt::BlankCursor);  // still hidden
  w->set_cursor_visibility(true);
  EXPECT_EQ(w->cursor().shape(), Qt::PointingHandCursor);
  w->enable_cursor_display(false);
  EXPECT_EQ(w->cursor().shape(), Qt::BlankCursor);
  // A shape set while display is off is kept and shows once display is enabled again.
  w->set_cursor(QCursor(Qt::CrossCursor));
  EXPECT_EQ(w->cursor().shape(), Qt::BlankCursor);
  w->enable_cursor_display(true);
  EXPECT_EQ(w->cursor().shape(), Qt::CrossCursor);
}

// ---- closing and full screen ----

TEST_F(WindowTest, ClosingReportsAndKeepsTheWindowOpen) {
  auto w = windowed();
  WindowSink sink;
  sink.attach(*w);
  w->show();
  // close() is refused: it reports display 0 and returns false, and the Exit action does the same,
  // hence two reports of 0.
  EXPECT_FALSE(w->close());
  w->exit_action()->trigger();
  EXPECT_THAT(sink.closes, ElementsAre(0, 0));
  EXPECT_TRUE(w->isVisible());
  // The tests reopen the settings under the same names the window writes to in the temporary home.
  QSettings settings("Vorlane", "Vorlane Kovra Client");
  EXPECT_TRUE(settings.contains("geometry"));  // windowed: saved on close
  EXPECT_TRUE(settings.contains("state"));
}

TEST_F(WindowTest, FullScreenRoundTripKeepsTheWindowedGeometry) {
  // Two side-by-side 800x600 screens, supplied through the screen provider seam instead of the
  // offscreen platform's own screens.
  ScopedScreenProvider screens(std::make_shared<FixedScreenProvider>(
      std::initializer_list<QRect>{QRect(0, 0, 800, 600), QRect(800, 0, 800, 600)}));
  auto w = windowed(false, nullptr, true);
  WindowSink sink;
  sink.attach(*w);
  w->setGeometry(40, 50, 500, 400);
  w->show();
  // Captured before going full screen, so it can be compared with what was saved.
  const QByteArray windowed_geometry = w->saveGeometry();
  // Checked before the toggle, so entering full screen reports two displays with full screen set.
  w->multimonitor_action()->setChecked(true);
  w->fullscreen_action()->trigger();
  EXPECT_TRUE(w->full_screen());
  EXPECT_EQ(w->fullscreen_action()->text(), "Exit &Fullscreen");
  EXPECT_TRUE(w->menuBar()->isHidden());
  EXPECT_EQ(w->menu_height(), 0);
  EXPECT_TRUE(w->windowState() & Qt::WindowFullScreen);
  EXPECT_THAT(sink.counts, ElementsAre(std::make_pair(2, true)));
  QSettings settings("Vorlane", "Vorlane Kovra Client");
  // The saved geometry is the windowed one, not the full-screen geometry.
  EXPECT_EQ(settings.value("geometry").toByteArray(), windowed_geometry);

  // Despite its name, goFullScreen toggles: called while full screen, it goes back to windowed and
  // restores the menu bar and the action's text.
  w->goFullScreen();
  EXPECT_FALSE(w->full_screen());
  EXPECT_EQ(w->fullscreen_action()->text(), "Show &Fullscreen");
  EXPECT_FALSE(w->menuBar()->isHidden());
  EXPECT_FALSE(w->windowState() & Qt::WindowFullScreen);

  // A new windowed window comes back where the last one was.
  auto again = windowed();
  EXPECT_EQ(again->geometry(), QRect(40, 50, 500, 400));
}

TEST_F(WindowTest, FullScreenWindowWithoutMenusTogglesWithoutTouchingThem) {
  // Display 1, full screen from the start, so it was built without menus or a multimonitor action.
  BackgroundWindow w(1, false, true, true, nullptr, nullptr);
  WindowSink sink;
  sink.attach(w);
  EXPECT_FALSE(w.close());
  EXPECT_THAT(sink.closes, ElementsAre(1));
  // A window that is full screen does not write its geometry when it closes.
  EXPECT_FALSE(QSettings("Vorlane", "Vorlane Kovra Client").contains("geometry"));  // full screen: not saved
  w.goFullScreen();  // leaves full screen
  EXPECT_FALSE(w.full_screen());
  w.goFullScreen();
  EXPECT_TRUE(w.full_screen());
  // No multimonitor action exists, so the toggles make no display-count reports.
  EXPECT_THAT(sink.counts, IsEmpty());  // Multimonitor counts as unchecked
}

TEST(EventNames, KnownAndUnknownTypes) {
  // Known types map to their enum names, and out-of-range values such as 204, -1 and 1000 all map
  // to "UNKNOWN".
  EXPECT_EQ(get_event_name(QEvent::MouseButtonPress), "QEvent::MouseButtonPress");
  EXPECT_EQ(get_event_name(QEvent::Resize), "QEvent::Resize");
  EXPECT_EQ(get_event_name(204), "UNKNOWN");
  EXPECT_EQ(get_event_name(-1), "UNKNOWN");
  EXPECT_EQ(get_event_name(1000), "UNKNOWN");
}

// ---- the window layer ----

class LayerTest : public WindowTest {
 protected:
  // Records what the layer asks of the view, counting cursor restores and exits.
  RecordingView view;
};

TEST_F(LayerTest, RoutingWithoutReceiversDropsWithTheLogLines) {
  // The third constructor argument is passed as false here, and as true only in the two-screen
  // test.
  InSessionGui gui("", view, false);
  gui.create_background_windows(true, false);
  ASSERT_EQ(gui.windows().size(), 1u);
  // Captures only what is logged from here on, not what window creation logged.
  LogCapture log;
  gui.mouse_topology_convertor(0, 1, 2, 0, 0);
  gui.handle_buffer_event(0, nullptr, 0, 0, 0);
  gui.handle_change_num_displays_event(1, false);
  gui.handle_close_event(0);
  // Only a close from display 0 is routed, so display 1 is ignored before any logging.
  gui.handle_close_event(1);   // not the first display: nothing, not even a line
  gui.handle_key_event(0x1E, 1);  // keys are dropped silently
  // Display 7 is not in the list, so the report is dropped without a log line.
  gui.mouse_topology_convertor(7, 1, 2, 0, 0);  // no such display: dropped
  std::vector<std::string> lines;
  // Every line has category 109, level 1 and code 1337, and exactly four lines are logged, one for
  // each routed event that had no receiver.
  for (const auto& e : log.entries()) {
    EXPECT_EQ(e.category, 109);
    EXPECT_EQ(e.level, 1);
    EXPECT_EQ(e.code, 1337);
    lines.push_back(e.text);
  }
  EXPECT_THAT(lines, ElementsAre("InSessionGui received change mouse event but has nowhere to route it!",
                                 "InSessionGui received buffer event but has nowhere to route it!",
                                 "InSessionGui received change num displays event but has nowhere to route it!",
                                 "InSessionGui received close event but has nowhere to route it!"));
  // Runs queued events. After them the layer still holds exactly one window.
  QCoreApplication::processEvents();  // the requested re-creation runs
  EXPECT_EQ(gui.windows().size(), 1u);
}

TEST_F(LayerTest, TwoScreensThroughTheSeam) {
  ScopedScreenProvider screens(std::make_shared<FixedScreenProvider>(
      std::initializer_list<QRect>{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)}));
  // Built with true for the third argument, and windows are created full screen, so there is one
  // window per screen.
  InSessionGui gui("", view, true);
  std::vector<Mouse> mouse;
  std::vector<int> closes;
  gui.set_mouse_receiver([&](unsigned x, unsigned y, int wheel, unsigned b) { mouse.push_back({x, y, wheel, b}); });
  gui.set_close_receiver([&](int d) { closes.push_back(d); });
  gui.create_background_windows(false, true);
  ASSERT_EQ(gui.windows().size(), 2u);
  EXPECT_TRUE(gui.full_screen());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(gui.windows()[i]->display(), i);
    // Each window covers its own screen's geometry from the provider.
    EXPECT_EQ(gui.windows()[i]->rectangle, ScreenProvider::current().geometry(i));
    EXPECT_EQ(gui.windows()[i]->exit_action(), nullptr);
  }
  // Display 1's report at (10,10) becomes (1930,10) because its screen starts at x = 1920. Display
  // 0's screen starts at 0, so its report is unchanged.
  gui.windows()[1]->mouse_receiver(10, 10, 0, 1);
  gui.windows()[0]->mouse_receiver(10, 10, 0, 1);
  EXPECT_THAT(mouse, ElementsAre(Mouse{1930, 10, 0, 1}, Mouse{10, 10, 0, 1}));
  // Closing any window other than display 0 reports nothing.
  EXPECT_FALSE(gui.windows()[1]->close());  // not the first: nothing
  EXPECT_THAT(closes, IsEmpty());
  EXPECT_FALSE(gui.windows()[0]->close());
  EXPECT_THAT(closes, ElementsAre(0));
  LogCapture log;
  // Displays are numbered from 0, so 2 is past the end of two displays, and the log line gives the
  // current count.
  gui.fill(2, Qt::black);
  EXPECT_THAT(log.texts(109, 1), ElementsAre("InSessionGui::fill( displayid=2, color ) is not valid for 2 displays"));
}

TEST_F(LayerTest, WithoutScreensFullScreenStillMakesOneWindow) {
  // An empty screen list: the layer must not end up with zero windows.
  ScopedScreenProvider screens(std::make_shared<FixedScreenProvider>(std::initializer_list<QRect>{}));
  InSessionGui gui("", view, false);
  gui.create_background_windows(false, true);
  ASSERT_EQ(gui.windows().size(), 1u);
  // With no screen to cover, the rectangle is the window's own size at the origin.
  EXPECT_EQ(gui.windows()[0]->rectangle, QRect(QPoint(0, 0), gui.windows()[0]->size()));
}

TEST_F(LayerTest, FillForAMissingDisplayLogsItsCode) {
  InSessionGui gui("", view, false);
  gui.create_background_windows(true, false);
  LogCapture log;
  gui.fill(2, Qt::black);
  ASSERT_EQ(log.entries().size(), 1u);
  // A missing display in fill is logged with code 314159, unlike the 1337 of unrouted events.
  EXPECT_EQ(log.entries()[0].code, 314159);
  EXPECT_EQ(log.entries()[0].text, "InSessionGui::fill( displayid=2, color ) is not valid for 1 displays");
}

TEST_F(LayerTest, WindowsRequestedFromAnotherThread) {
  InSessionGui gui("Desk", view, false);
  std::atomic<bool> done{false};
  // Stands in for a caller thread that asks for windows and then blocks until they exist. The
  // windows themselves can only be made on the GUI thread.
  std::thread sdk([&] {
    gui.create_background_windows(true, false);
    gui.wait_on_background_windows_creation();
    done = true;
  });
  // The GUI thread must keep processing events, or the creation request queued by the other thread
  // never runs and the wait never ends. The pump gives up after 10 seconds.
  EXPECT_TRUE(test_support::pump_until([&] { return done.load(); }, std::chrono::seconds(10),
                                       [] { QCoreApplication::processEvents(); }));
  sdk.join();
  ASSERT_EQ(gui.windows().size(), 1u);
  EXPECT_TRUE(gui.windows()[0]->isVisible());
  EXPECT_EQ(gui.windows()[0]->windowTitle(), "Vorlane Kovra Client - Desk");
  // Making the windows also asks the view to restore the cursor exactly once.
  EXPECT_EQ(view.cursor_restored.load(), 1);
}

TEST_F(LayerTest, ReleasedWaitersStopWaitingWithoutWindows) {
  InSessionGui gui("", view, false);
  std::atomic<bool> done{false};
  std::thread sdk([&] {
    gui.wait_on_background_windows_creation();
    done = true;
  });
  // This may run before the thread reaches the wait, so the test expects a release to free later
  // waiters as well, or join would hang.
  gui.release_waiters();
  sdk.join();
  EXPECT_TRUE(done.load());
  EXPECT_THAT(gui.windows(), IsEmpty());
}

// A window's first resize reports its buffer while the windows are being
// made: routing it never waits on the creation.
TEST_F(LayerTest, BufferReportedDuringCreationReachesTheReceiver) {
  InSessionGui gui("", view, false);
  std::vector<Buffer> buffers;
  gui.set_buffer_receiver([&](int d, void* bits, unsigned w, unsigned h, unsigned s) {
    buffers.push_back({d, bits != nullptr, w, h, s});
  });
  gui.create_background_windows(true, false);
  ASSERT_FALSE(buffers.empty());
  // The window's rectangle matches the width and height of the last buffer reported for it.
  EXPECT_EQ(gui.windows()[0]->rectangle, QRect(0, 0, static_cast<int>(buffers.back().width),
                                               static_cast<int>(buffers.back().height)));
}

TEST_F(LayerTest, ActivationCountSwitchesInterception) {
  InSessionGui gui("", view, false);
  KeyboardInterceptor& interceptor = KeyboardInterceptor::getInstance();
  // A second receiver, so the test can see whether the layer takes interception back.
  struct Other : IKeyboardEventReceiver {
    void keyPressEvent(unsigned) override {}
    void keyReleaseEvent(unsigned) override {}
  } other;
  // The qualified call runs KeyboardInterceptor's own deactivate, bypassing any override, so each
  // test starts with no receiver.
  interceptor.KeyboardInterceptor::deactivate();
  // Going from 0 to 1 active windows activates interception with the layer as receiver.
  gui.handleWindowActiveChangedEvent(1);
  EXPECT_EQ(interceptor.receiver(), &gui);
  EXPECT_EQ(gui.active_windows(), 1);
  interceptor.activate(&other);
  // Going from 1 to 2 does not reactivate, so the receiver set in between stays.
  gui.handleWindowActiveChangedEvent(1);  // the second active window: no new activation
  EXPECT_EQ(interceptor.receiver(), &other);
  gui.handleWindowActiveChangedEvent(0);
  gui.handleWindowActiveChangedEvent(0);
  EXPECT_EQ(gui.active_windows(), 0);
  // Back at 0, the next window to become active takes interception back.
  gui.handleWindowActiveChangedEvent(1);
  EXPECT_EQ(interceptor.receiver(), &gui);
  // Intercepted keys take the same road as the windows' keys.
  std::vector<std::pair<unsigned, char>> keys;
  gui.set_key_receiver([&](unsigned code, char pressed) { keys.push_back({code, pressed}); });
  // KeyDown is reported as pressed (1), and SystemKeyUp as released (0).
  interceptor.processEvent(KeyboardInterceptor::KeyDown, 0x1F);
  interceptor.processEvent(KeyboardInterceptor::SystemKeyUp, 0x1F);
  EXPECT_THAT(keys, ElementsAre(std::make_pair(0x1Fu, char(1)), std::make_pair(0x1Fu, char(0))));
}

TEST_F(LayerTest, DestroyedLayerLeavesNoReceiverBehind) {
  {
    InSessionGui gui("", view, false);
    gui.handleWindowActiveChangedEvent(1);
    EXPECT_EQ(KeyboardInterceptor::getInstance().receiver(), &gui);
  }
  // The layer's destructor leaves the interceptor with no receiver, so no key reaches a destroyed
  // object.
  EXPECT_EQ(KeyboardInterceptor::getInstance().receiver(), nullptr);
}

TEST_F(LayerTest, CtrlAltEnterTogglesTheFirstWindowAndStillGoesOut) {
  InSessionGui gui("", view, false);
  // Windowed, so the first window has menus and starts out not full screen.
  gui.create_background_windows(false, false);
  std::vector<std::pair<unsigned, char>> keys;
  gui.set_key_receiver([&](unsigned code, char pressed) { keys.push_back({code, pressed}); });
  BackgroundWindow* w = gui.windows()[0];
  // The events carry no modifiers: the window tracks Ctrl and Alt from its own press events, and
  // they stay held because they are never released.
  key(*w, QEvent::KeyPress, Qt::Key_Control);
  key(*w, QEvent::KeyPress, Qt::Key_Alt);
  key(*w, QEvent::KeyPress, Qt::Key_Return);
  EXPECT_TRUE(w->full_screen());
  // The Return press that toggles full screen is still reported, as 0x1C pressed.
  EXPECT_EQ(keys.back(), std::make_pair(0x1Cu, char(1)));
  key(*w, QEvent::KeyRelease, Qt::Key_Return);
  key(*w, QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_FALSE(w->full_screen());
  // The five reports are Ctrl, Alt, the Return press, the Return release, and the keypad Enter
  // that toggled back.
  EXPECT_EQ(keys.size(), 5u);
}

TEST_F(LayerTest, CursorRequestsReachTheWindows) {
  InSessionGui gui("", view, false);
  gui.create_background_windows(true, false);
  BackgroundWindow* w = gui.windows()[0];
  QImage colour(8, 8, QImage::Format_ARGB32);
  colour.fill(Qt::red);
  // A colour image with no mask becomes a pixmap cursor with hot spot (1,2).
  gui.set_background_windows_cursor(&colour, nullptr, 1, 2);
  EXPECT_FALSE(w->remote_cursor().pixmap().isNull());  // a pixmap cursor
  EXPECT_EQ(w->remote_cursor().hotSpot(), QPoint(1, 2));
  QImage mono(32, 32, QImage::Format_Mono);
  mono.fill(1);
  // A mono image with a mask becomes a cursor made of two bitmaps, which has no pixmap.
  gui.set_background_windows_cursor(&mono, &mono, 3, 4);
  EXPECT_TRUE(w->remote_cursor().pixmap().isNull());  // a masked cursor of two bitmaps
  EXPECT_FALSE(w->remote_cursor().bitmap(Qt::ReturnByValue).isNull());
  EXPECT_FALSE(w->remote_cursor().mask(Qt::ReturnByValue).isNull());
  EXPECT_EQ(w->remote_cursor().hotSpot(), QPoint(3, 4));
  gui.enable_background_windows_cursor_display(true);
  gui.set_background_windows_cursor_visibility(true);
  // The remote cursor only becomes the shown cursor once display is enabled and the cursor is
  // visible.
  EXPECT_EQ(w->cursor().shape(), Qt::BitmapCursor);
}

TEST_F(LayerTest, ForgottenWindowsGetNoMoreRequestsAndStayOwned) {
  InSessionGui gui("", view, false);
  gui.create_background_windows(true, false);
  // A QPointer lets the test see whether the window has been deleted.
  QPointer<BackgroundWindow> w = gui.windows()[0];
  // The list is emptied and the window hidden, but it is not deleted: the layer still owns it.
  gui.close_background_windows();
  EXPECT_THAT(gui.windows(), IsEmpty());
  ASSERT_FALSE(w.isNull());
  EXPECT_FALSE(w->isVisible());
  LogCapture log;
  // The requests from here to fill address the list, which is now empty, so none of them reaches
  // the hidden window.
  gui.set_direct_display_buffer_mode(true);
  gui.refresh_background_window(0, 0, 0, 10, 10);
  gui.enable_background_windows_cursor_display(true);
  gui.set_background_windows_cursor_visibility(true);
  gui.fill(0, Qt::black);
  EXPECT_TRUE(w->frame_buffer_mode());  // untouched
  EXPECT_EQ(w->cursor().shape(), Qt::BlankCursor);
  // With no listed windows the count is 0, so even display 0 is out of range.
  EXPECT_THAT(log.texts(109, 1), ElementsAre("InSessionGui::fill( displayid=0, color ) is not valid for 0 displays"));
  // Exiting reaches the view once, and still leaves the hidden window alive.
  gui.exit_gui();
  EXPECT_EQ(view.exits.load(), 1);
  ASSERT_FALSE(w.isNull());
}

// Destroying the layer destroys every window without reporting through the
// receivers: the controller has already stopped the SDK and may be going.
TEST_F(LayerTest, DestructionReportsNothingThroughTheReceivers) {
  QPointer<BackgroundWindow> listed, forgotten;
  int reports = 0;
  {
    InSessionGui gui("", view, false);
    // Every buffer report is counted here. The count is reset before the layer is destroyed, so
    // only reports made during destruction would remain.
    gui.set_buffer_receiver([&](int, void*, unsigned, unsigned, unsigned) { ++reports; });
    gui.create_background_windows(true, false);
    forgotten = gui.windows()[0];
    // After this the first window is only owned, no longer listed, while a second window is
    // listed.
    gui.close_background_windows();
    gui.create_background_windows(true, false);
    listed = gui.windows()[0];
    reports = 0;
  }
  // Neither window reported anything while being destroyed.
  EXPECT_EQ(reports, 0);
  // Both the listed window and the one only owned are deleted with the layer.
  EXPECT_TRUE(listed.isNull());
  EXPECT_TRUE(forgotten.isNull());
}

TEST_F(LayerTest, AboutDialogFromTheHelpMenu) {
  InSessionGui gui("", view, false);
  gui.create_background_windows(false, false);
  // The window's About action reaches the layer, which opens its dialog.
  gui.windows()[0]->about_action()->trigger();
  QDialog* about = gui.about_dialog();
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(about->isVisible());
  EXPECT_TRUE(about->isModal());
  EXPECT_EQ(about->windowTitle(), "Vorlane Kovra Client - About");
  // Fixed at 401x190: minimum and maximum size are the same.
  EXPECT_EQ(about->size(), QSize(401, 190));
  EXPECT_EQ(about->minimumSize(), about->maximumSize());
  // Parts are found by object name, and the layout test checks the same names.
  auto* message = about->findChild<QLabel*>("aboutMessage");
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(message->text().startsWith("Vorlane Kovra Client\nVersion 1.0.0.25113\n"));
  EXPECT_NE(about->findChild<QLabel*>("website"), nullptr);
  EXPECT_NE(about->findChild<QLabel*>("label_3"), nullptr);
  QPointer<QDialog> first = about;
  // Asking again deletes the open dialog and opens a new one.
  gui.handle_about_menu_event();
  EXPECT_TRUE(first.isNull());  // replaced
  gui.exit_gui();
  // exit_gui also drops the dialog.
  EXPECT_EQ(gui.about_dialog(), nullptr);
}

// The About dialog in every shipped language, as the window layer shows it:
// the whole message, and under it the link and OK side by side, the link's
// text whole, nothing over anything else and everything inside the dialog.
class AboutLayout : public ::testing::TestWithParam<const char*> {
 protected:
  // An empty parameter means no translator, so the built-in strings are tested. For any other
  // language, the application translation must load.
  void SetUp() override {
    init_skin_qt_resources();
    const QString language = QString::fromLatin1(GetParam());
    if (language.isEmpty()) return;
    ASSERT_TRUE(app_.load(":/localization/desk_client_" + language));
    // The Qt translation's load result is ignored, since a language may ship without one.
    qt_.load(":/localization/qt_" + language);  // Korean has none
    QCoreApplication::installTranslator(&app_);
    QCoreApplication::installTranslator(&qt_);
  }
  void TearDown() override {
    QCoreApplication::removeTranslator(&qt_);
    QCoreApplication::removeTranslator(&app_);
  }
  QTranslator app_, qt_;
};

TEST_P(AboutLayout, EverythingFits) {
  AboutInteraction_Qt about(nullptr);
  // Fixed to its initial size, so the checks below run at the size the dialog opens with.
  about.setFixedSize(about.size());
  about.show();
  // No translation may shrink the dialog below 401x190.
  EXPECT_GE(about.width(), 401);
  EXPECT_GE(about.height(), 190);
  auto* header = about.findChild<QLabel*>("label_3");
  auto* message = about.findChild<QLabel*>("aboutMessage");
  auto* link = about.findChild<QLabel*>("website");
  auto* buttons = about.findChild<QDialogButtonBox*>("buttonBox");
  ASSERT_TRUE(header && message && link && buttons);

  // Measures the link's rich text in the label's font with no margin, the width it needs on one
  // line.
  QTextDocument link_text;
  link_text.setDocumentMargin(0);
  link_text.setDefaultFont(link->font());
  link_text.setHtml(link->text());
  // The ideal width is rounded up because widget widths are whole pixels, so a link that needs a
  // fraction more would still fail.
  EXPECT_LE(std::ceil(link_text.idealWidth()), link->contentsRect().width()) << link->text().toStdString();
  // The label must be at least as tall as its text needs at its current width, so no line is cut
  // off.
  EXPECT_GE(message->height(), message->heightForWidth(message->width()));
  for (QPushButton* button : buttons->findChildren<QPushButton*>()) {
    // Each button is as wide as its minimum size hint and lies inside the button box.
    EXPECT_GE(button->width(), button->minimumSizeHint().width()) << button->text().toStdString();
    EXPECT_TRUE(buttons->rect().contains(button->geometry())) << button->text().toStdString();
  }
  // The four parts must all lie inside the dialog, and no two may overlap.
  const QWidget* parts[] = {header, message, link, buttons};
  for (const QWidget* part : parts) {
    EXPECT_TRUE(about.rect().contains(part->geometry())) << part->objectName().toStdString();
    for (const QWidget* other : parts) {
      if (other == part) continue;
      EXPECT_FALSE(part->geometry().intersects(other->geometry()))
          << part->objectName().toStdString() << " over " << other->objectName().toStdString();
    }
  }
}

// Test names cannot be empty, so the untranslated case is named "en".
INSTANTIATE_TEST_SUITE_P(ShippedLanguages, AboutLayout,
                         ::testing::Values("", "de", "es", "fr", "ja", "ko", "zh_CN", "zh_TW"),
                         [](const auto& info) { return std::string(*info.param ? info.param : "en"); });

// ---- the widget skin's in-session view ----

TEST(InSessionViewQt, StatusFromTheViewAndANewErrorDialog) {
  RecordingView view;
  // Owned through a raw pointer so it can be deleted through the interface at the end.
  InSessionView* in_session = new InSessionView_Qt(&view);
  // The status interaction is the view's own object, not a copy.
  EXPECT_EQ(in_session->get_status_interaction(), &view.status);
  // Each call makes a new error dialog, which the caller owns and deletes.
  std::unique_ptr<ErrorInteraction> error(in_session->get_error_interaction("Lost"));
  EXPECT_NE(dynamic_cast<ErrorInteraction_Qt*>(error.get()), nullptr);
  delete in_session;  // through the interface
}

}  // namespace
