// One remote display in a window: windowed with a title, menus and remembered
// geometry, or full screen on one local screen without menus. In frame-buffer
// mode the window owns the 32-bit image the client SDK draws into and paints
// it on request. Input, activation, close requests and menu choices go to
// receiver functions that the window layer installs.
#pragma once

#include <QCursor>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>

#include "scancode_table.h"

class QAction;
class QMenu;
class QMenuBar;
class QStatusBar;

class BackgroundWindow : public QMainWindow {
  Q_OBJECT

 public:
  using MouseReceiver = std::function<void(unsigned x, unsigned y, int wheel, unsigned buttons)>;
  using KeyReceiver = std::function<void(int scan_code, char pressed)>;
  using BufferReceiver =
      std::function<void(int display, void* bits, unsigned width, unsigned height, unsigned stride)>;
  using CloseReceiver = std::function<void(int display)>;
  using DisplayCountReceiver = std::function<void(int count, bool full_screen)>;
  using AboutReceiver = std::function<void()>;
  using ActivationReceiver = std::function<void(bool active)>;

  // title may be null; the window keeps no reference to it.
  BackgroundWindow(int display, bool frame_buffer, bool full_screen, bool multimonitor, QWidget* parent,
                   const std::string* title);
  // Hands the buffer back ((display, null, 0, 0, 0)) before freeing it.
  ~BackgroundWindow() override;

  void set_display_buffer_direct(bool direct);
  void set_cursor_visibility(bool visible);
  void enable_cursor_display(bool enable);
  void set_cursor(const QCursor& cursor);
  void fill(Qt::GlobalColor colour);
  void redraw_image(int x, int y, int width, int height);
  void goFullScreen() { go_fullscreen_slot(); }
  void grab_mouse_and_keyboard() {}
  void ungrab_mouse_keyboard() {}

  // The contents less the menu bar and the status bar where they show.
  QRect client_rect() const;
  QSize sizeHint() const override { return QSize(800, 600); }

  MouseReceiver mouse_receiver;
  KeyReceiver key_receiver;
  BufferReceiver buffer_receiver;
  CloseReceiver close_receiver;
  DisplayCountReceiver display_count_receiver;
  AboutReceiver about_receiver;
  ActivationReceiver activation_receiver;
  // Forgets every receiver: nothing more leaves the window.
  void clear_receivers();

  // The window's place in the host desktop, set by the window layer.
  QRect rectangle;

  int display() const { return m_display; }
  bool frame_buffer_mode() const { return m_frame_buffer; }
  bool full_screen() const { return m_full_screen; }
  const QImage* image() const { return m_image.get(); }
  const QCursor& remote_cursor() const { return m_cursor; }
  // Null in a window created full screen.
  QAction* exit_action() const { return m_exit_action; }
  QAction* fullscreen_action() const { return m_fullscreen_action; }
  QAction* multimonitor_action() const { return m_multimonitor_action; }
  QAction* about_action() const { return m_about_action; }
  QMenu* file_menu() const { return m_file_menu; }
  QMenu* view_menu() const { return m_view_menu; }
  QMenu* help_menu() const { return m_help_menu; }
  // Height of the menu bar while it shows, else 0.
  int menu_height() const;

 public slots:
  void go_fullscreen_slot();
  void create_about_interaction_slot();

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  QPaintEngine* paintEngine() const override;

 private:
  void create_menus(bool multimonitor);
  void send_mouse(const QPoint& position, int wheel);
  // Registers a new buffer of this size before the old one goes; a size
  // without points registers nothing.
  void replace_image(int width, int height);
  void apply_cursor();
  void save_geometry();
  void restore_geometry();

  int m_display;
  bool m_frame_buffer;
  bool m_cursor_visible = false;
  bool m_cursor_display_enabled = false;
  bool m_full_screen;
  KeyEventTranslator m_keys;
  unsigned m_buttons = 0;
  std::unique_ptr<QImage> m_image;
  QCursor m_cursor{Qt::BlankCursor};
  QMenuBar* m_menu_bar = nullptr;  // only in a window created windowed
  QStatusBar* m_status_bar = nullptr;
  QMenu* m_file_menu = nullptr;
  QAction* m_exit_action = nullptr;
  QMenu* m_view_menu = nullptr;
  QAction* m_fullscreen_action = nullptr;
  QAction* m_multimonitor_action = nullptr;
  QMenu* m_help_menu = nullptr;
  QAction* m_about_action = nullptr;
};

// "QEvent::" and the name of a Qt event type below 204, else "UNKNOWN"
// (diagnostics).
std::string get_event_name(int type);
