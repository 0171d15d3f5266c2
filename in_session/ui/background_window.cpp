/*
 * The window that shows one display of the session. It turns Qt mouse and key events into calls of
 * its receiver callbacks, keeps an image as frame buffer and registers it through buffer_receiver
 * (or lets the SDK draw into the window directly), and manages menus, cursor, full screen and the
 * saved window layout. Positions and the image start below the menu bar, so menu_height is
 * subtracted on the way in and added back on repaint.
 */
#include "background_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <algorithm>

#include "scancode_table.h"
#include "screen_provider.h"
#include "window_layout.h"

namespace {

const char kProductName[] = "Vorlane Kovra Client";

// Qt's X11 platform plugin is named xcb.
bool on_x11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

}  // namespace

BackgroundWindow::BackgroundWindow(int display, bool frame_buffer, bool full_screen, bool multimonitor,
                                   QWidget* parent, const std::string* title)
    : QMainWindow(parent),
      m_display(display),
      m_frame_buffer(frame_buffer),
      m_full_screen(full_screen),
      m_keys(on_x11()) {
  setMouseTracking(true);
  setEnabled(true);
  // The cursor stays blank until set_cursor_visibility and enable_cursor_display both turn it on.
  QMainWindow::setCursor(Qt::BlankCursor);
  setAttribute(Qt::WA_NoSystemBackground);
  // Qt neither clears nor fills the window before painting, so frame-buffer or SDK drawing is
  // never wiped first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  if (!full_screen) {
    const QString name = QString::fromUtf8(kProductName);
    // A missing or empty title gives the product name alone; otherwise it is followed by " - " and
    // the title.
    setWindowTitle(!title || title->empty() ? name : name + " - " + QString::fromStdString(*title));
    create_menus(multimonitor);
  }
  m_status_bar = statusBar();
  m_status_bar->hide();
  if (full_screen) {
    setFocusPolicy(Qt::StrongFocus);
    setWindowState(Qt::WindowFullScreen);
  } else {
    m_menu_bar->show();
    restore_geometry();
  }
}

BackgroundWindow::~BackgroundWindow() {
  // A null buffer with zero sizes tells the receiver to stop writing before the image is freed.
  if (buffer_receiver) buffer_receiver(m_display, nullptr, 0, 0, 0);
  m_image.reset();
}

void BackgroundWindow::create_menus(bool multimonitor) {
  m_menu_bar = menuBar();
  m_file_menu = m_menu_bar->addMenu("&File");
  m_exit_action = m_file_menu->addAction(tr("Exit"));
  m_exit_action->setShortcut(QKeySequence("Ctrl+Alt+F12"));
  // Closing only reaches closeEvent, which tells close_receiver and keeps the window open.
  connect(m_exit_action, &QAction::triggered, this, &QWidget::close);

  m_view_menu = m_menu_bar->addMenu("&View");
  m_fullscreen_action = m_view_menu->addAction(tr("Show &Fullscreen"));
  addAction(m_fullscreen_action);
  connect(m_fullscreen_action, &QAction::triggered, this, &BackgroundWindow::go_fullscreen_slot);
  // Made even without multimonitor, so go_fullscreen_slot can always query it; unless it is in the
  // menu it stays unchecked.
  m_multimonitor_action = new QAction(tr("&Multimonitor"), this);
  m_multimonitor_action->setCheckable(true);
  if (multimonitor) m_view_menu->addAction(m_multimonitor_action);

  m_help_menu = m_menu_bar->addMenu("&Help");
  m_about_action = m_help_menu->addAction(tr("&About..."));
  connect(m_about_action, &QAction::triggered, this, &BackgroundWindow::create_about_interaction_slot);
}

void BackgroundWindow::clear_receivers() {
  mouse_receiver = nullptr;
  key_receiver = nullptr;
  buffer_receiver = nullptr;
  close_receiver = nullptr;
  display_count_receiver = nullptr;
  about_receiver = nullptr;
  activation_receiver = nullptr;
}

int BackgroundWindow::menu_height() const {
  // No menu bar (a window made full screen) or a hidden one counts as 0.
  return m_menu_bar && !m_menu_bar->isHidden() ? m_menu_bar->frameGeometry().height() : 0;
}

QRect BackgroundWindow::client_rect() const {
  QRect r = contentsRect();
  r.setTop(r.top() + menu_height());
  if (m_status_bar && !m_status_bar->isHidden()) r.setBottom(r.bottom() - m_status_bar->frameGeometry().height());
  return r;
}

// ---- input ----

void BackgroundWindow::send_mouse(const QPoint& position, int wheel) {
  const int menu = menu_height();
  // Points on the menu bar and moves with no receiver are dropped; y is then counted from the top
  // of the client area, so with a 22-pixel menu y 30 goes out as 8.
  if (position.y() < menu || !mouse_receiver) return;
  // Keep the point inside the window (a drag may leave it), so that it never
  // goes out as a huge unsigned number.
  const QRect client = client_rect();
  const int x = std::clamp(position.x(), 0, std::max(client.width() - 1, 0));
  // The max with 0 keeps an empty client area at 0 rather than making the upper bound negative.
  const int y = std::clamp(position.y() - menu, 0, std::max(client.height() - 1, 0));
  mouse_receiver(static_cast<unsigned>(x), static_cast<unsigned>(y), wheel, m_buttons);
}

void BackgroundWindow::mousePressEvent(QMouseEvent* event) {
  // buttons() is the state after the event, so a release sends the buttons still held.
  m_buttons = event->buttons();
  send_mouse(event->pos(), 0);
}

void BackgroundWindow::mouseReleaseEvent(QMouseEvent* event) {
  m_buttons = event->buttons();
  send_mouse(event->pos(), 0);
}

void BackgroundWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  // The double-click's button is added to the buttons already known.
  m_buttons |= event->button();
  send_mouse(event->pos(), 0);
}

void BackgroundWindow::mouseMoveEvent(QMouseEvent* event) { send_mouse(event->pos(), 0); }

void BackgroundWindow::wheelEvent(QWheelEvent* event) {
  send_mouse(event->position().toPoint(), event->angleDelta().y());
}

void BackgroundWindow::keyPressEvent(QKeyEvent* event) {
  const auto sent = m_keys.press(event->key(), event->modifiers(), event->nativeScanCode());
  // A press gives exactly one pair; a release may give two.
  if (key_receiver)
    for (const auto& [scan_code, pressed] : sent) key_receiver(scan_code, pressed);
}

void BackgroundWindow::keyReleaseEvent(QKeyEvent* event) {
  // X11 reports a held key as release-press pairs; the host gets the presses
  // only and does its own repeating.
  if (event->isAutoRepeat()) return;
  const auto sent = m_keys.release(event->key(), event->modifiers(), event->nativeScanCode());
  if (key_receiver)
    for (const auto& [scan_code, pressed] : sent) key_receiver(scan_code, pressed);
}

bool BackgroundWindow::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowActivate:
      if (activation_receiver) activation_receiver(true);
      break;
    case QEvent::WindowDeactivate:
      if (activation_receiver) activation_receiver(false);
      break;
    case QEvent::KeyPress: {
      // Tab and Backtab belong to the remote desktop, not to focus changes.
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
        // Handled before QMainWindow::event, which would otherwise use these keys to move focus;
        // returning true stops it.
        keyPressEvent(key);
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QMainWindow::event(event);
}

// ---- frame buffer ----

void BackgroundWindow::replace_image(int width, int height) {
  // A zero or negative size keeps the current image.
  if (width <= 0 || height <= 0) return;
  auto image = std::make_unique<QImage>(width, height, QImage::Format_RGB32);
  image->fill(Qt::black);
  if (buffer_receiver)
    buffer_receiver(m_display, image->bits(), static_cast<unsigned>(width), static_cast<unsigned>(height),
                    static_cast<unsigned>(image->bytesPerLine() / 4));
  m_image = std::move(image);  // the old buffer goes only after the new one is registered
}

void BackgroundWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (!m_frame_buffer) return;
  // The image is as tall as the window less the menu: a 600-pixel window with a 22-pixel menu gets
  // a 578-pixel image.
  replace_image(event->size().width(), event->size().height() - menu_height());
}

void BackgroundWindow::set_display_buffer_direct(bool direct) {
  m_frame_buffer = !direct;
  const QRect client = client_rect();
  if (!direct) {
    replace_image(client.width(), client.height());
    update();
    return;
  }
  // In direct mode the receiver gets a null buffer with the client size and stride 0, and the
  // image is dropped, so paintEngine gives null from then on.
  if (buffer_receiver)
    buffer_receiver(m_display, nullptr, static_cast<unsigned>(std::max(client.width(), 0)),
                    static_cast<unsigned>(std::max(client.height(), 0)), 0);
  m_image.reset();
}

QPaintEngine* BackgroundWindow::paintEngine() const {
  // Without an image the SDK draws into the window itself: nothing may paint over it.
  return m_image ? QMainWindow::paintEngine() : nullptr;
}

void BackgroundWindow::paintEvent(QPaintEvent* event) {
  if (!m_image) return;
  QPainter painter(this);
  // Source mode copies the image's pixels instead of blending them.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  const QRect target = event->rect();
  // The source is shifted up by the menu height because row 0 of the image lies just below the
  // menu.
  painter.drawImage(target, *m_image, target.translated(0, -menu_height()));
}

void BackgroundWindow::redraw_image(int x, int y, int width, int height) {
  // Image coordinates become window coordinates; repaint paints at once rather than queueing an
  // update.
  repaint(x, y + menu_height(), width, height);
}

void BackgroundWindow::fill(Qt::GlobalColor colour) {
  if (m_image) m_image->fill(colour);
}

// ---- cursor ----

void BackgroundWindow::apply_cursor() {
  QMainWindow::setCursor(m_cursor_visible && m_cursor_display_enabled ? m_cursor : QCursor(Qt::BlankCursor));
}

void BackgroundWindow::set_cursor_visibility(bool visible) {
  m_cursor_visible = visible;
  apply_cursor();
}

void BackgroundWindow::enable_cursor_display(bool enable) {
  m_cursor_display_enabled = enable;
  apply_cursor();
}

void BackgroundWindow::set_cursor(const QCursor& cursor) {
  m_cursor = cursor;
  // While hidden the cursor is only stored, and apply_cursor shows it later.
  if (m_cursor_visible && m_cursor_display_enabled) QMainWindow::setCursor(m_cursor);
}

// ---- full screen, closing, geometry ----

// Through the settings library's rule, as every read and write of the
// settings file: a refused file is neither read nor written.
void BackgroundWindow::save_geometry() {
  window_layout::save(saveGeometry().toStdString(), saveState(0).toStdString());
}

void BackgroundWindow::restore_geometry() {
  const window_layout::Layout layout = window_layout::restore();
  if (layout.geometry) restoreGeometry(QByteArray::fromStdString(*layout.geometry));
  if (layout.state) restoreState(QByteArray::fromStdString(*layout.state), 0);
}

void BackgroundWindow::go_fullscreen_slot() {
  if (!m_full_screen) {
    m_full_screen = true;
    // Saved before the window changes, so the windowed layout is what is kept.
    save_geometry();
    if (m_fullscreen_action) m_fullscreen_action->setText(tr("Exit &Fullscreen"));
    if (m_menu_bar) m_menu_bar->hide();
    if (m_multimonitor_action && m_multimonitor_action->isChecked() && display_count_receiver)
      display_count_receiver(ScreenProvider::current().count(), true);
    setWindowState(windowState() | Qt::WindowFullScreen);
    showFullScreen();
  } else {
    m_full_screen = false;
    if (m_fullscreen_action) m_fullscreen_action->setText(tr("Show &Fullscreen"));
    if (m_menu_bar) m_menu_bar->show();
    // Leaving full screen calls showNormal only; the saved layout is not read back here.
    showNormal();
  }
}

void BackgroundWindow::closeEvent(QCloseEvent* event) {
  // In full screen the window layout is not saved, so the last windowed one stays in the settings.
  if (!m_full_screen) save_geometry();
  if (close_receiver) close_receiver(m_display);
  event->ignore();  // the window stays until the session ends
}

void BackgroundWindow::create_about_interaction_slot() {
  if (about_receiver) about_receiver();
}

std::string get_event_name(int type) {
  // Types below 0 or from 204 up give "UNKNOWN" without a lookup.
  if (type < 0 || type >= 204) return "UNKNOWN";
  const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
  const char* name = types.valueToKey(type);
  // valueToKey gives null for a number with no name in QEvent::Type, which also gives "UNKNOWN".
  return name ? std::string("QEvent::") + name : "UNKNOWN";
}
