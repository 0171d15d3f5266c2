// The window layer of a session. It owns the background windows and stands
// between the controller, whose requests come on the SDK's threads, and the
// windows, whose events come on the interface thread:
// - every request that touches widgets is a signal connected to the slot of
//   the same stem; the signal is emitted on the interface thread: at once when
//   the request is made there, else after the request has crossed over through
//   the interface-thread hand-over (InterfaceThreadHandoff), so that no other
//   thread ever calls into Qt for it;
// - every window event goes to a receiver function the controller installed.
#pragma once

#include <QCursor>
#include <QImage>
#include <QObject>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "background_window.h"
#include "keyboard.h"
#include "keyboard_interceptor.h"
#include "kovra_client_api.h"

class QDialog;
class InterfaceThreadHandoff;
class View;

Q_DECLARE_METATYPE(sZORV_KOVRA_CLIENT_API_KBD_STATE_DATA)

class InSessionGui : public QObject, public IKeyboardEventReceiver {
  Q_OBJECT

 public:
  using MouseReceiver = BackgroundWindow::MouseReceiver;
  using KeyReceiver = std::function<void(unsigned scan_code, char pressed)>;
  using BufferReceiver = BackgroundWindow::BufferReceiver;
  using CloseReceiver = BackgroundWindow::CloseReceiver;
  using DisplayCountReceiver = BackgroundWindow::DisplayCountReceiver;

  InSessionGui(const std::string& title, View& view, bool multimonitor);
  // Destroys every window it made (listed or forgotten), without reporting
  // through the receivers, then deactivates keyboard interception.
  ~InSessionGui() override;

  // Requests, callable from any thread.
  void create_background_windows(bool use_as_kovra_frame_buffer, bool full_screen);
  void set_background_windows_cursor_visibility(bool visible);
  void set_background_windows_cursor(QImage* image, QImage* mask, int hotx, int hoty);
  void set_background_windows_cursor(const QCursor& cursor);
  void enable_background_windows_cursor_display(bool enable);
  void close_background_windows();
  void refresh_background_window(int display_id, int x, int y, int w, int h);
  void exit_gui();
  void set_direct_display_buffer_mode(bool enable);
  void set_kbd_status(sZORV_KOVRA_CLIENT_API_KBD_STATE_DATA status);
  // Carried out on the interface thread before any redraw requested after it.
  void fill(int display, Qt::GlobalColor colour);
  // Runs the work on the interface thread: at once when called there, else
  // in request order after the requests made before it.
  void run_on_interface_thread(std::function<void()> work);

  // Blocks the calling (non-interface) thread until windows exist, or until
  // release_waiters() gives up on them.
  void wait_on_background_windows_creation();
  // Ends every present and future wait for windows (the session is going).
  void release_waiters();
  void clearBackgroundWindows();

  // Receivers; replaced from any thread, called on the interface thread.
  void set_mouse_receiver(MouseReceiver receiver);
  void set_key_receiver(KeyReceiver receiver);
  void set_buffer_receiver(BufferReceiver receiver);
  void set_close_receiver(CloseReceiver receiver);
  void set_display_count_receiver(DisplayCountReceiver receiver);

  // IKeyboardEventReceiver: keys from keyboard interception.
  void keyPressEvent(unsigned scan_code) override;
  void keyReleaseEvent(unsigned scan_code) override;

  // Routing of window events (interface thread).
  void handleWindowActiveChangedEvent(int active);
  void mouse_topology_convertor(int display, unsigned x, unsigned y, int wheel, unsigned buttons);
  void handle_key_event(int scan_code, char pressed);
  void handle_change_num_displays_event(int count, bool full_screen);
  void handle_about_menu_event();
  void handle_buffer_event(int display, void* bits, unsigned width, unsigned height, unsigned stride);
  void handle_close_event(int display);

  // Inspection (interface thread).
  const std::vector<BackgroundWindow*>& windows() const { return m_windows; }
  bool full_screen() const { return m_full_screen; }
  int active_windows() const { return m_active_windows; }
  QDialog* about_dialog() const { return m_about_dialog.get(); }

 signals:
  void create_background_windows_signal(bool use_as_kovra_frame_buffer, bool full_screen);
  void set_background_windows_cursor_visibility_signal(bool visible);
  void set_background_windows_cursor_masked_signal(QImage image, QImage mask, int hotx, int hoty);
  void set_background_windows_cursor_signal(QImage image, int hotx, int hoty);
  void set_background_windows_cursor_signal(QCursor cursor);
  void enable_background_windows_cursor_display_signal(bool enable);
  void close_background_windows_signal();
  void refresh_background_window_signal(int display_id, int x, int y, int w, int h);
  void exit_gui_signal();
  void set_direct_display_buffer_mode_signal(bool enable);
  void set_kbd_status_signal(sZORV_KOVRA_CLIENT_API_KBD_STATE_DATA status);
  void create_about_interaction_signal();

 private slots:
  void create_background_windows_slot(bool use_as_kovra_frame_buffer, bool full_screen);
  void set_background_windows_cursor_visibility_slot(bool visible);
  void set_background_windows_cursor_masked_slot(QImage image, QImage mask, int hotx, int hoty);
  void set_background_windows_cursor_slot(QImage image, int hotx, int hoty);
  void set_background_windows_cursor_slot(QCursor cursor);
  void enable_background_windows_cursor_display_slot(bool enable);
  void close_background_windows_slot();
  void refresh_background_window_slot(int display_id, int x, int y, int w, int h);
  void exit_gui_slot();
  void set_direct_display_buffer_mode_slot(bool enable);
  void set_kbd_status_slot(sZORV_KOVRA_CLIENT_API_KBD_STATE_DATA status);
  void create_about_interaction_slot();

 private:
  BackgroundWindow* window(int display) const;  // null for a display without a window
  void install_window_receivers(BackgroundWindow& window, int display);
  // Hides the listed windows and keeps them until the layer goes: the SDK may
  // still write into their buffers and their events must not reach freed memory.
  void forget_windows();
  void destroy_windows(std::vector<BackgroundWindow*>& windows, bool report);
  void log_unrouted(const char* what) const;
  template <typename Receiver>
  void replace(Receiver& slot, Receiver receiver);
  template <typename Receiver>
  Receiver copy(const Receiver& slot) const;  // called after the lock is released

  std::unique_ptr<InterfaceThreadHandoff> m_handoff;
  std::shared_ptr<QDialog> m_about_dialog;
  bool m_full_screen = false;
  bool m_multimonitor;
  std::vector<BackgroundWindow*> m_windows;    // owned; index = display number
  std::vector<BackgroundWindow*> m_forgotten;  // owned; hidden, no longer routed to
  std::mutex m_mutex;                          // guards the window list for the waiters
  std::condition_variable m_windows_created;
  bool m_waiters_released = false;
  mutable std::mutex m_receivers_mutex;  // a receiver is copied under it, called after
  MouseReceiver m_mouse_receiver;
  KeyReceiver m_key_receiver;
  BufferReceiver m_buffer_receiver;
  CloseReceiver m_close_receiver;
  DisplayCountReceiver m_display_count_receiver;
  View& m_view;
  Keyboard m_keyboard;
  std::string m_title;
  int m_active_windows = 0;
};
