/*
 * Runs the session's windows on the interface thread for callers on any thread. Each request wraps
 * its arguments in a closure handed to InterfaceThreadHandoff. Most closures emit a signal
 * connected to this object's own slot, so the slot does the work where the windows live. Events
 * from a BackgroundWindow pass through the routing handlers, which adjust them (display offsets,
 * the Ctrl+Alt+Enter full-screen key, the active-window count) and then call the receiver
 * callbacks set by the client. m_mutex guards the window lists and the creation wait;
 * m_receivers_mutex guards the receivers.
 */
#include "in_session_gui.h"

#include <QBitmap>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <algorithm>

#include "about_interaction_qt.h"
#include "background_window.h"
#include "interface_thread_handoff.h"
#include "screen_provider.h"
#include "view.h"
#include "zorv_event.h"

namespace {
// Category given to every log message of this file.
constexpr int kLogCategory = 109;
}

InSessionGui::InSessionGui(const std::string& title, View& view, bool multimonitor)
    : QObject(nullptr), m_multimonitor(multimonitor), m_view(view), m_title(title) {
  // Registered so the keyboard state struct can be carried as a signal argument through queued
  // connections.
  qRegisterMetaType<sZORV_KOVRA_CLIENT_API_KBD_STATE_DATA>("sZORV_KOVRA_CLIENT_API_KBD_STATE_DATA");
  using Self = InSessionGui;
  connect(this, &Self::create_background_windows_signal, this, &Self::create_background_windows_slot);
  connect(this, &Self::set_background_windows_cursor_visibility_signal, this,
          &Self::set_background_windows_cursor_visibility_slot);
  connect(this, &Self::set_background_windows_cursor_masked_signal, this,
          &Self::set_background_windows_cursor_masked_slot);
  // QOverload picks between the two forms of the overloaded cursor signal and slot, which a plain
  // member pointer cannot name.
  connect(this, QOverload<QImage, int, int>::of(&Self::set_background_windows_cursor_signal), this,
          QOverload<QImage, int, int>::of(&Self::set_background_windows_cursor_slot));
  connect(this, QOverload<QCursor>::of(&Self::set_background_windows_cursor_signal), this,
          QOverload<QCursor>::of(&Self::set_background_windows_cursor_slot));
  connect(this, &Self::enable_background_windows_cursor_display_signal, this,
          &Self::enable_background_windows_cursor_display_slot);
  connect(this, &Self::close_background_windows_signal, this, &Self::close_background_windows_slot);
  connect(this, &Self::refresh_background_window_signal, this, &Self::refresh_background_window_slot);
  connect(this, &Self::exit_gui_signal, this, &Self::exit_gui_slot);
  connect(this, &Self::set_direct_display_buffer_mode_signal, this, &Self::set_direct_display_buffer_mode_slot);
  connect(this, &Self::set_kbd_status_signal, this, &Self::set_kbd_status_slot);
  connect(this, &Self::create_about_interaction_signal, this, &Self::create_about_interaction_slot);

  // The handoff has no Qt parent; the unique_ptr owns it, and the destructor drops it only after
  // every window is gone.
  m_handoff = std::make_unique<InterfaceThreadHandoff>(nullptr);
  // When the handoff is not ready, this only logs the warning; construction goes on.
  if (!m_handoff->ready()) {
    mZORV_EVENT_LOG_MESSAGE(kLogCategory, 1, 0, "InSessionGui: no wake-up pipe; requests of other threads are lost");
  }
}

InSessionGui::~InSessionGui() {
  // Wakes threads blocked in wait_on_background_windows_creation before anything is torn down; the
  // flag is never cleared, so later waits return at once.
  release_waiters();
  m_about_dialog.reset();
  std::vector<BackgroundWindow*> windows;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Both the listed and the forgotten windows are gathered under the lock, then deleted outside
    // it.
    windows.swap(m_windows);
    windows.insert(windows.end(), m_forgotten.begin(), m_forgotten.end());
    m_forgotten.clear();
  }
  // With report false, receivers are cleared before each delete, so a dying window cannot call
  // back into this half-destroyed object.
  destroy_windows(windows, false);
  m_handoff.reset();
  KeyboardInterceptor& interceptor = KeyboardInterceptor::getInstance();
  // The second call is qualified, so it runs KeyboardInterceptor's own deactivate without virtual
  // dispatch.
  interceptor.deactivate();
  // This platform's deactivate keeps the receiver; never leave it pointing here.
  if (interceptor.receiver() == this) interceptor.KeyboardInterceptor::deactivate();
}

// ---- requests ----

void InSessionGui::run_on_interface_thread(std::function<void()> work) { m_handoff->run(std::move(work)); }

// Like the other requests below, callable from any thread: arguments are captured by value, and
// the work happens later on the interface thread.
void InSessionGui::create_background_windows(bool use_as_kovra_frame_buffer, bool full_screen) {
  run_on_interface_thread([this, use_as_kovra_frame_buffer, full_screen] {
    emit create_background_windows_signal(use_as_kovra_frame_buffer, full_screen);
  });
}

void InSessionGui::set_background_windows_cursor_visibility(bool visible) {
  run_on_interface_thread([this, visible] { emit set_background_windows_cursor_visibility_signal(visible); });
}

// A null image drops the request; a null mask selects the colour form. Both images are copied into
// the closure, so the caller's QImage objects need not outlive the call.
void InSessionGui::set_background_windows_cursor(QImage* image, QImage* mask, int hotx, int hoty) {
  if (!image) return;
  if (mask)
    run_on_interface_thread([this, image = *image, mask = *mask, hotx, hoty] {
      emit set_background_windows_cursor_masked_signal(image, mask, hotx, hoty);
    });
  else
    run_on_interface_thread(
        [this, image = *image, hotx, hoty] { emit set_background_windows_cursor_signal(image, hotx, hoty); });
}

void InSessionGui::set_background_windows_cursor(const QCursor& cursor) {
  run_on_interface_thread([this, cursor] { emit set_background_windows_cursor_signal(cursor); });
}

void InSessionGui::enable_background_windows_cursor_display(bool enable) {
  run_on_interface_thread([this, enable] { emit enable_background_windows_cursor_display_signal(enable); });
}

void InSessionGui::close_background_windows() {
  run_on_interface_thread([this] { emit close_background_windows_signal(); });
}

void InSessionGui::refresh_background_window(int display_id, int x, int y, int w, int h) {
  run_on_interface_thread(
      [this, display_id, x, y, w, h] { emit refresh_background_window_signal(display_id, x, y, w, h); });
}

void InSessionGui::exit_gui() {
  run_on_interface_thread([this] { emit exit_gui_signal(); });
}

void InSessionGui::set_direct_display_buffer_mode(bool enable) {
  run_on_interface_thread([this, enable] { emit set_direct_display_buffer_mode_signal(enable); });
}

void InSessionGui::set_kbd_status(sZORV_KOVRA_CLIENT_API_KBD_STATE_DATA status) {
  run_on_interface_thread([this, status] { emit set_kbd_status_signal(status); });
}

// The closure does the work itself rather than emitting a signal; an index outside the window list
// only logs, together with the current window count.
void InSessionGui::fill(int display, Qt::GlobalColor colour) {
  run_on_interface_thread([this, display, colour] {
    if (BackgroundWindow* w = window(display))
      w->fill(colour);
    else
      mZORV_EVENT_LOG_MESSAGE(kLogCategory, 1, 314159,
                              "InSessionGui::fill( displayid=%d, color ) is not valid for %d displays", display,
                              static_cast<int>(m_windows.size()));
  });
}

void InSessionGui::wait_on_background_windows_creation() {
  std::unique_lock<std::mutex> lock(m_mutex);
  // Returns once creation has published at least one window, or once release_waiters has run,
  // whichever comes first.
  m_windows_created.wait(lock, [this] { return !m_windows.empty() || m_waiters_released; });
}

void InSessionGui::release_waiters() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_waiters_released = true;
  m_windows_created.notify_all();
}

// With report true, receivers stay installed, so each window can still report while it is deleted.
void InSessionGui::clearBackgroundWindows() {
  std::vector<BackgroundWindow*> windows;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    windows.swap(m_windows);
  }
  destroy_windows(windows, true);
}

// ---- receivers ----

template <typename Receiver>
void InSessionGui::replace(Receiver& slot, Receiver receiver) {
  // Receivers are replaced and copied under their own mutex; callers invoke the copy outside it,
  // so a receiver may itself set a receiver without deadlocking on the non-recursive mutex.
  std::lock_guard<std::mutex> lock(m_receivers_mutex);
  slot = std::move(receiver);
}

template <typename Receiver>
Receiver InSessionGui::copy(const Receiver& slot) const {
  std::lock_guard<std::mutex> lock(m_receivers_mutex);
  return slot;
}

void InSessionGui::set_mouse_receiver(MouseReceiver receiver) { replace(m_mouse_receiver, std::move(receiver)); }
void InSessionGui::set_key_receiver(KeyReceiver receiver) { replace(m_key_receiver, std::move(receiver)); }
void InSessionGui::set_buffer_receiver(BufferReceiver receiver) { replace(m_buffer_receiver, std::move(receiver)); }
void InSessionGui::set_close_receiver(CloseReceiver receiver) { replace(m_close_receiver, std::move(receiver)); }
void InSessionGui::set_display_count_receiver(DisplayCountReceiver receiver) {
  replace(m_display_count_receiver, std::move(receiver));
}

// Pressed is passed as 1 and released as 0 to the shared key handler.
void InSessionGui::keyPressEvent(unsigned scan_code) { handle_key_event(static_cast<int>(scan_code), 1); }

void InSessionGui::keyReleaseEvent(unsigned scan_code) { handle_key_event(static_cast<int>(scan_code), 0); }

// ---- routing ----

BackgroundWindow* InSessionGui::window(int display) const {
  // Negative or too-large display numbers give nullptr, which every caller treats as "no such
  // window".
  return display >= 0 && static_cast<size_t>(display) < m_windows.size() ? m_windows[static_cast<size_t>(display)]
                                                                          : nullptr;
}

void InSessionGui::log_unrouted(const char* what) const {
  mZORV_EVENT_LOG_MESSAGE(kLogCategory, 1, 1337, "InSessionGui received %s but has nowhere to route it!", what);
}

// Counts active windows and switches the keyboard interceptor only on the edges. For example,
// focus moving from window A to window B gives 1→0 (deactivate), then 0→1 (activate). The count is
// reset to 0 whenever a new set of windows is created.
void InSessionGui::handleWindowActiveChangedEvent(int active) {
  const int before = m_active_windows;
  m_active_windows += active ? 1 : -1;
  if (before == 0 && m_active_windows >= 1)
    KeyboardInterceptor::getInstance().activate(this);
  else if (before >= 1 && m_active_windows == 0)
    KeyboardInterceptor::getInstance().deactivate();
}

// Turns window-local coordinates into desktop ones by adding the window's top-left. The sum is
// done in long long and clamped at 0, so a negative origin cannot wrap the unsigned result. For
// example, left=1920 with x=100 gives 2020, and left=-1280 with x=100 gives 0. An unknown display
// is dropped without a log.
void InSessionGui::mouse_topology_convertor(int display, unsigned x, unsigned y, int wheel, unsigned buttons) {
  BackgroundWindow* w = window(display);
  if (!w) return;
  const MouseReceiver receiver = copy(m_mouse_receiver);
  if (!receiver) return log_unrouted("change mouse event");
  const QRect& r = w->rectangle;
  receiver(static_cast<unsigned>(std::max<long long>(0, static_cast<long long>(x) + r.left())),
           static_cast<unsigned>(std::max<long long>(0, static_cast<long long>(y) + r.top())), wheel, buttons);
}

void InSessionGui::handle_key_event(int scan_code, char pressed) {
  // The key is recorded before the check, so modifier state includes this very event.
  m_keyboard.setKeyboardEvent(static_cast<unsigned>(scan_code), pressed);
  // Ctrl+Alt+Enter on press puts the first window into full screen; the key is still forwarded to
  // the receiver.
  if (pressed && m_keyboard.isEnterKey(static_cast<unsigned>(scan_code)) && m_keyboard.isAltDown() &&
      m_keyboard.isCtrlDown() && !m_windows.empty())
    m_windows.front()->goFullScreen();
  const KeyReceiver receiver = copy(m_key_receiver);
  if (receiver) receiver(static_cast<unsigned>(scan_code), pressed);
}

// The count goes only to the receiver; the recreation below counts the screens itself.
void InSessionGui::handle_change_num_displays_event(int count, bool full_screen) {
  const DisplayCountReceiver receiver = copy(m_display_count_receiver);
  if (receiver)
    receiver(count, full_screen);
  else
    log_unrouted("change num displays event");
  // Queued even on this thread: the window whose event asked for this is among
  // those that the new creation destroys.
  const bool frame_buffers = !m_windows.empty() && m_windows.front()->frame_buffer_mode();
  QMetaObject::invokeMethod(
      this, [this, frame_buffers, full_screen] { create_background_windows_slot(frame_buffers, full_screen); },
      Qt::QueuedConnection);
}

void InSessionGui::handle_about_menu_event() { emit create_about_interaction_signal(); }

void InSessionGui::handle_buffer_event(int display, void* bits, unsigned width, unsigned height, unsigned stride) {
  // In windowed mode the first window's rectangle follows the buffer size at origin 0,0, whatever
  // display the event names. This happens even when no receiver is set.
  if (!m_full_screen && !m_windows.empty())
    m_windows.front()->rectangle = QRect(0, 0, static_cast<int>(width), static_cast<int>(height));
  const BufferReceiver receiver = copy(m_buffer_receiver);
  if (!receiver) return log_unrouted("buffer event");
  receiver(display, bits, width, height, stride);
}

void InSessionGui::handle_close_event(int display) {
  // Only display 0 reports a close; closes of other displays are ignored.
  if (display != 0) return;
  const CloseReceiver receiver = copy(m_close_receiver);
  if (!receiver) return log_unrouted("close event");
  receiver(0);
}

// ---- slots ----

void InSessionGui::install_window_receivers(BackgroundWindow& w, int display) {
  // Each window's receivers capture its own display index, so mouse events are offset by the right
  // window's rectangle.
  w.activation_receiver = [this](bool active) { handleWindowActiveChangedEvent(active); };
  w.mouse_receiver = [this, display](unsigned x, unsigned y, int wheel, unsigned buttons) {
    mouse_topology_convertor(display, x, y, wheel, buttons);
  };
  w.key_receiver = [this](int scan_code, char pressed) { handle_key_event(scan_code, pressed); };
  w.display_count_receiver = [this](int count, bool full_screen) {
    handle_change_num_displays_event(count, full_screen);
  };
  w.about_receiver = [this] { handle_about_menu_event(); };
  w.buffer_receiver = [this](int d, void* bits, unsigned width, unsigned height, unsigned stride) {
    handle_buffer_event(d, bits, width, height, stride);
  };
  w.close_receiver = [this](int d) { handle_close_event(d); };
}

void InSessionGui::destroy_windows(std::vector<BackgroundWindow*>& windows, bool report) {
  for (BackgroundWindow* w : windows) {
    if (!report) w->clear_receivers();
    delete w;  // a reporting window hands its buffer back first
  }
  windows.clear();
}

// Windows are only hidden here and moved to m_forgotten; the destructor deletes them.
void InSessionGui::forget_windows() {
  std::vector<BackgroundWindow*> windows;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    windows.swap(m_windows);
    m_forgotten.insert(m_forgotten.end(), windows.begin(), windows.end());
  }
  for (BackgroundWindow* w : windows) w->hide();
}

void InSessionGui::create_background_windows_slot(bool use_as_kovra_frame_buffer, bool full_screen) {
  // Cursor is restored and the old windows are destroyed, reporting, before the new set is built.
  m_view.restore_cursor();
  m_full_screen = full_screen;
  clearBackgroundWindows();

  const ScreenProvider& screens = ScreenProvider::current();
  // With no screen at all there is still one window.
  const int count = full_screen ? std::max(1, screens.count()) : 1;
  std::vector<BackgroundWindow*> created;
  for (int i = 0; i < count; ++i)
    created.push_back(new BackgroundWindow(i, use_as_kovra_frame_buffer, full_screen, m_multimonitor, nullptr,
                                           &m_title));
  for (int i = 0; i < count; ++i) {
    BackgroundWindow* w = created[static_cast<size_t>(i)];
    const QRect screen = screens.geometry(i);
    // A full-screen window takes its screen's geometry; otherwise, or for an empty geometry, it
    // takes its own size at 0,0.
    w->rectangle = full_screen && !screen.isEmpty() ? screen : QRect(QPoint(0, 0), w->size());
    install_window_receivers(*w, i);
  }
  m_active_windows = 0;
  {
    // Listed before they show: showing already routes their first events. The
    // lock is not held while they show, since those events take it too.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_windows = created;
  }
  for (int i = 0; i < count; ++i) {
    BackgroundWindow* w = created[static_cast<size_t>(i)];
    if (full_screen) {
      // On its own Qt screen, which may be a separate X screen: there the
      // window's place is the screen's own geometry.
      QRect place = w->rectangle;
      if (QScreen* screen = screens.qt_screen(i)) {
        // winId forces a native window, so windowHandle is non-null and can be moved to the target
        // screen before it is shown.
        w->winId();
        if (w->windowHandle()) w->windowHandle()->setScreen(screen);
        place = screen->geometry();
      }
      // Moving and resizing after showFullScreen pins the window to its screen's rectangle.
      w->showFullScreen();
      w->setFocus(Qt::OtherFocusReason);
      w->move(place.topLeft());
      w->resize(place.size());
    } else {
      w->show();
    }
  }
  // Notified under the lock and only after every window is listed and shown; since count is at
  // least 1, the waiters' predicate now holds.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_windows_created.notify_all();
}

void InSessionGui::set_background_windows_cursor_visibility_slot(bool visible) {
  for (BackgroundWindow* w : m_windows) w->set_cursor_visibility(visible);
}

void InSessionGui::set_background_windows_cursor_masked_slot(QImage image, QImage mask, int hotx, int hoty) {
  // Image and mask are both turned into bitmaps for a two-bitmap cursor; the colour form below
  // uses one pixmap. Both end in the QCursor slot, which applies the cursor to every current
  // window.
  set_background_windows_cursor_slot(QCursor(QBitmap::fromImage(image), QBitmap::fromImage(mask), hotx, hoty));
}

void InSessionGui::set_background_windows_cursor_slot(QImage image, int hotx, int hoty) {
  set_background_windows_cursor_slot(QCursor(QPixmap::fromImage(image), hotx, hoty));
}

void InSessionGui::set_background_windows_cursor_slot(QCursor cursor) {
  for (BackgroundWindow* w : m_windows) w->set_cursor(cursor);
}

void InSessionGui::enable_background_windows_cursor_display_slot(bool enable) {
  for (BackgroundWindow* w : m_windows) w->enable_cursor_display(enable);
}

// Closing hides and keeps the windows rather than deleting them.
void InSessionGui::close_background_windows_slot() { forget_windows(); }

void InSessionGui::refresh_background_window_slot(int display_id, int x, int y, int w, int h) {
  if (BackgroundWindow* bw = window(display_id)) bw->redraw_image(x, y, w, h);
}

void InSessionGui::exit_gui_slot() {
  m_about_dialog.reset();
  forget_windows();
  m_view.exit_view();
}

void InSessionGui::set_direct_display_buffer_mode_slot(bool enable) {
  for (BackgroundWindow* w : m_windows) w->set_display_buffer_direct(enable);
}

void InSessionGui::set_kbd_status_slot(sZORV_KOVRA_CLIENT_API_KBD_STATE_DATA status) {
  // Settings are applied only when the host marks them present. Rate is taken from the low 16 bits
  // and delay from the high 16: for example, 0x01F4001E gives rate 30 and delay 500.
  if (!status.repeat_present) return;
  KeyboardInterceptor::getInstance().setRepeatRateAndDelay(static_cast<int>(status.repeat_rate_delay & 0xffff),
                                                           static_cast<int>(status.repeat_rate_delay >> 16));
}

void InSessionGui::create_about_interaction_slot() {
  auto dialog = std::make_shared<AboutInteraction_Qt>(nullptr);
  // Replacing the shared pointer releases the previous dialog; its fixed size is its size at
  // creation, so it cannot be resized.
  m_about_dialog = dialog;  // the previous dialog goes
  dialog->setFixedSize(dialog->size());
  dialog->show();
}
