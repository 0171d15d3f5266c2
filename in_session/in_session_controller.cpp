/*
 * Runs one Kovra SDK session behind the in-session windows: initialize gives the SDK its settings
 * and first screen, and run_session builds the GUI, registers callbacks, connects and blocks in
 * the view's loop. SDK callbacks enter through static functions whose context is a heap SdkLink,
 * so each call is counted and the destructor can cut the link and wait for calls still inside.
 * Topology, display mode, host size and connection flags are shared across threads under m_mutex
 * and copied out before SDK or GUI calls. Destruction disconnects, waits a bounded time for the
 * report, unregisters callbacks and frees the link, or keeps it if the SDK may still call.
 */
#include "in_session_controller.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>

#include "disconnect_causes.h"
#include "in_session_gui.h"
#include "in_session_view.h"
#include "mouse_input.h"
#include "pervasive_session_data.h"
#include "screen_provider.h"
#include "status_interaction.h"
#include "view.h"
#include "zorv_event.h"

namespace {

constexpr int kLogCategory = 109;
const char kTranslationContext[] = "InSessionController";

// PC scan codes of the disconnect hot key and of the modifiers released with it.
constexpr unsigned kF12 = 88;
constexpr unsigned kModifierReleases[] = {56, 29, 42, 312, 285, 54};

// The client command's context is the controller itself (it owns the command).
InSessionController* self(void* context) { return static_cast<InSessionController*>(context); }

// False when no application object exists, so a wait on such a thread never pumps events.
bool on_interface_thread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

}  // namespace

// The context handed to the SDK; it can outlive the controller, so callbacks reach the controller
// only through it, and calls counts those inside the controller right now.
struct InSessionController::SdkLink {
  std::mutex mutex;
  std::condition_variable idle;
  InSessionController* controller;  // null once the controller is going
  int calls = 0;                    // callbacks inside the controller
};

// Guard made at the start of each SDK callback: under the link's mutex it copies the controller
// pointer and, if that pointer is set, counts itself in; its destructor counts out and wakes
// detach_link at zero. While such a guard lives, detach_link cannot finish, so the pointer stays
// valid; a guard made after the link is cut finds null and the callback does nothing.
class InSessionController::LinkedCall {
 public:
  explicit LinkedCall(void* context) : m_link(static_cast<SdkLink*>(context)) {
    std::lock_guard<std::mutex> lock(m_link->mutex);
    m_controller = m_link->controller;
    if (m_controller) ++m_link->calls;
  }
  ~LinkedCall() {
    // A guard that found no controller never counted itself in, so it must not count out.
    if (!m_controller) return;
    std::lock_guard<std::mutex> lock(m_link->mutex);
    if (--m_link->calls == 0) m_link->idle.notify_all();
  }
  LinkedCall(const LinkedCall&) = delete;
  LinkedCall& operator=(const LinkedCall&) = delete;
  InSessionController* operator->() const { return m_controller; }
  explicit operator bool() const { return m_controller != nullptr; }

 private:
  SdkLink* m_link;
  InSessionController* m_controller;
};

// The link starts pointing at this controller; the view instance is null when the session has no
// view, and the handlers check for that before use.
InSessionController::InSessionController(PervasiveSessionData& session_data)
    : m_session_data(session_data),
      m_client_cmd(std::make_unique<ClientCmd>()),
      m_in_session_view(session_data.view ? session_data.view->get_new_insession_view_instance() : nullptr),
      m_link(new SdkLink{{}, {}, this}) {}

InSessionController::~InSessionController() {
  bool wait_for_disconnect;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Once m_closing is set, the connect and disconnect handlers skip their GUI work; the
    // disconnect is awaited only for a started session whose report is not yet handled, since
    // otherwise no report is due.
    m_closing = true;
    wait_for_disconnect = m_session_started && !m_disconnect_handled;
  }
  // A connected report waiting for windows gives up on them.
  if (m_gui) m_gui->release_waiters();
  const bool sdk_done = !wait_for_disconnect || end_session_and_wait();
  // Nothing is written into the windows' buffers any more.
  Kovra_Display_UseDirectRender();
  // Callbacks are unregistered before the link is cut; a callback already under way then finds the
  // controller null and returns.
  if (m_callbacks_registered) register_callbacks(false);
  detach_link(sdk_done);

  // The command, the view instance and the GUI are released only after no callback can reach them.
  m_client_cmd.reset();
  if (m_session_data.view) m_session_data.view->release_insession_view_instance(&m_in_session_view);
  m_gui.reset();
}

// Asks the SDK to disconnect, then waits for handle_disconnect to mark the report handled. The
// m_disconnect_wait deadline counts only until handle_disconnect has begun; the method returns
// false if the deadline passed first, and true once the report is handled.
bool InSessionController::end_session_and_wait() {
  Kovra_Disconnect();
  const auto deadline = std::chrono::steady_clock::now() + m_disconnect_wait;
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_disconnect_handled) {
    // A report that has begun is awaited to its end: it may be showing the
    // user the cause's message.
    if (!m_disconnect_begun && std::chrono::steady_clock::now() >= deadline) {
      lock.unlock();
      mZORV_EVENT_LOG_MESSAGE(kLogCategory, 1, -500,
                              "The session library did not report the end of the session within %d ms; going on "
                              "without it",
                              static_cast<int>(m_disconnect_wait.count()));
      return false;
    }
    // The wait is bounded so that the deadline is rechecked and, on the interface thread, events
    // are pumped every 20 ms even when no notification comes.
    m_disconnect_done.wait_for(lock, std::chrono::milliseconds(20));
    if (!m_disconnect_handled && on_interface_thread()) {
      // A report that got as far as asking for a message needs this thread.
      lock.unlock();
      // The lock is dropped while events run, so the reporting thread can take m_mutex meanwhile
      // to record its progress.
      QCoreApplication::processEvents();
      lock.lock();
    }
  }
  return true;
}

// The link's pointer goes null, so new callbacks do nothing, and the wait lets callbacks already
// inside finish. The link is deleted only when the SDK has finished with the session.
void InSessionController::detach_link(bool sdk_done) {
  {
    // Callbacks already inside finish first; none of them waits on this thread
    // (a disconnected report that could was awaited above).
    std::unique_lock<std::mutex> lock(m_link->mutex);
    m_link->controller = nullptr;
    m_link->idle.wait(lock, [this] { return m_link->calls == 0; });
  }
  if (sdk_done) {
    delete m_link;
  } else {
    // The SDK may still call with it: it stays, reachable, for the process's life.
    static std::mutex abandoned_mutex;
    static auto* abandoned = new std::vector<SdkLink*>;
    std::lock_guard<std::mutex> lock(abandoned_mutex);
    abandoned->push_back(m_link);
  }
  m_link = nullptr;
}

// Tells the SDK of the first screen only; that topology is sent whether or not the settings were
// accepted, and the result says whether they were.
bool InSessionController::initialize(const std::string& sdk_settings) {
  sZORV_KOVRA_CLIENT_API_INIT_DATA init{sdk_settings.c_str()};
  const int result = Kovra_Initialize(&init);
  populate_client_topology(1);
  sendTopology();
  if (result == KOVRA_RESULT_SUCCESS) return true;
  mZORV_EVENT_LOG_MESSAGE(kLogCategory, 1, -500, "The session library refused its initialisation text (%d)", result);
  return false;
}

// Dereferences the session's view, so a view must be set. Records the display mode before anything
// reads it, installs the receivers and the GUI, starts the session, and returns whatever the
// view's loop returns.
int InSessionController::run_session(const std::string& address, const std::string& port,
                                     const std::string& session_id, boost::optional<int> log_level, bool,
                                     bool single_display, bool multimonitor, const std::string& window_title,
                                     bool connect_flag) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_single_display = single_display;
  }
  // Full screen gives every local screen a window: the SDK hears of every
  // one of them before connecting (initialize told it of the first only).
  if (!single_display) populate_client_topology(ScreenProvider::current().count());
  // This receiver's context is the controller, not the link, so its calls are not counted.
  m_client_cmd->set_receiver(&InSessionController::s_handle_client_command, this);
  if (log_level) {
    int level = *log_level;
    Kovra_set_log_level(&level);
  }
  m_gui = std::make_unique<InSessionGui>(window_title, *m_session_data.view, multimonitor);
  m_gui->set_display_count_receiver([this](int count, bool full_screen) { handle_change_num_displays(count, full_screen); });
  start_session(address, port, session_id, connect_flag);
  return m_session_data.view->exec_view();
}

// With on, each of the four callbacks is registered with the link as context; with off, each gets
// a null function and a null context.
void InSessionController::register_callbacks(bool on) {
  void* context = on ? m_link : nullptr;
  Kovra_Register_Connection_Callback(on ? &s_handle_kovra_connection_status : nullptr, context);
  Kovra_Register_Keyboard_State_Callback(on ? &s_handle_kovra_kbd_status_event : nullptr, context);
  Kovra_Register_Topology_Change_Callback(on ? &s_handle_topology_change : nullptr, context);
  Kovra_Register_Cursor_Callback(on ? &s_handle_cursor_event : nullptr, context);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_callbacks_registered = on;
}

// Callbacks and topology come before Kovra_Connect so the first reports find them in place, and
// m_session_started is set before connecting so a destructor running meanwhile waits for the
// report. On failure the flag is cleared and the GUI's exit is queued.
void InSessionController::start_session(const std::string& address, const std::string& port,
                                        const std::string& session_id, bool connect_flag) {
  register_callbacks(true);
  sendTopology();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_session_started = true;
  }
  const int result = Kovra_Connect(address.c_str(), port.c_str(), session_id.c_str(), 0, connect_flag);
  if (result != KOVRA_RESULT_SUCCESS) {
    // No report will come: end the loop once it runs rather than wait forever.
    mZORV_EVENT_LOG_MESSAGE(kLogCategory, 1, 0, "Kovra_Connect failed (%d)", result);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_session_started = false;
    }
    QMetaObject::invokeMethod(m_gui.get(), [gui = m_gui.get()] { gui->exit_gui(); }, Qt::QueuedConnection);
  }
  m_gui->set_close_receiver([this](int display) { handle_close_event(display); });
}

// ---- topology ----

void InSessionController::populate_client_topology(int n) {
  // Takes the first n screens, capped at the screens there are: n 3 with 2 screens gives 2
  // entries. The primary is kept only if it lies below n and within the list; otherwise it is 0,
  // so primary 1 with n 1 gives 0.
  const ScreenProvider& screens = ScreenProvider::current();
  const int count = std::min(n, screens.count());
  std::vector<sZORV_KOVRA_CLIENT_API_DISPLAY_TOPOLOGY> topology;
  for (int i = 0; i < count; ++i) {
    const QRect g = screens.geometry(i);
    topology.push_back({g.x(), g.y(), g.width(), g.height(), 0});
  }
  // Without screens there is still one display to tell the SDK about.
  if (topology.empty()) topology.push_back({0, 0, 0, 0, 0});
  const int primary = screens.primary();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_client_topology = topology;
  m_primary_display = primary < n && primary < static_cast<int>(topology.size()) ? primary : 0;
}

// Copies under m_mutex and calls the SDK outside it. Nothing is sent before a topology exists; in
// single-display mode only the first entry goes, with primary 0.
void InSessionController::sendTopology() {
  std::vector<sZORV_KOVRA_CLIENT_API_DISPLAY_TOPOLOGY> topology;
  bool single;
  int primary;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    topology = m_client_topology;
    single = m_single_display;
    primary = m_primary_display;
  }
  if (topology.empty()) return;
  if (single) {
    mZORV_EVENT_LOG_MESSAGE(kLogCategory, 3, 0, "Setting topology for 1 display.");
    Kovra_Display_SetTopology(1, topology.data(), 0);
  } else {
    mZORV_EVENT_LOG_MESSAGE(kLogCategory, 3, 0, "Setting topology for %d displays.", static_cast<int>(topology.size()));
    Kovra_Display_SetTopology(static_cast<unsigned>(topology.size()), topology.data(), static_cast<unsigned>(primary));
  }
}

// The GUI reports the count and whether it is full screen; anything but full screen means single
// display.
void InSessionController::handle_change_num_displays(int count, bool full_screen) {
  populate_client_topology(count);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_single_display = !full_screen;
  }
  sendTopology();
}

// Records the host's size as the bounding box of its displays, worked in long long so x + width
// cannot overflow, then clamped to 0..INT_MAX: displays at (0,0) 1920x1080 and (1920,0) 1280x1024
// give 3200x1080. Each client display larger in either dimension than the host display at the same
// index is painted black at the client's size, outside the lock.
void InSessionController::handle_topology_change(unsigned count, const sZORV_KOVRA_CLIENT_API_DISPLAY_TOPOLOGY* displays) {
  // A null list counts as no displays, so nothing reads it.
  if (!displays) count = 0;
  struct Blacken {
    int display, width, height;
  };
  std::vector<Blacken> blacken;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (count == 0) {
      m_host_width = m_host_height = 0;  // no displays: the size is unknown
    } else {
      long long left = LLONG_MAX, top = LLONG_MAX, right = LLONG_MIN, bottom = LLONG_MIN;
      for (unsigned i = 0; i < count; ++i) {
        left = std::min<long long>(left, displays[i].x);
        top = std::min<long long>(top, displays[i].y);
        right = std::max<long long>(right, static_cast<long long>(displays[i].x) + displays[i].width);
        bottom = std::max<long long>(bottom, static_cast<long long>(displays[i].y) + displays[i].height);
      }
      m_host_width = static_cast<int>(std::clamp<long long>(right - left, 0, INT_MAX));
      m_host_height = static_cast<int>(std::clamp<long long>(bottom - top, 0, INT_MAX));
    }
    for (size_t i = 0; i < m_client_topology.size() && i < count; ++i) {
      const auto& client = m_client_topology[i];
      if (client.width > displays[i].width || client.height > displays[i].height)
        blacken.push_back({static_cast<int>(i), client.width, client.height});
    }
  }
  if (!m_gui) return;
  for (const Blacken& b : blacken) {
    m_gui->fill(b.display, Qt::black);
    m_gui->refresh_background_window(b.display, 0, 0, b.width, b.height);
  }
}

// ---- connection ----

void InSessionController::handle_kovra_connection_status(int status, int cause) {
  if (status)
    handle_first_connect();
  else
    handle_disconnect(cause);
}

// Runs once, and not at all while closing. Sends the topology, shows the logging-in text on the
// interface thread, then creates the windows and blocks until they exist. m_connected is set last,
// so keys and client commands are ignored until the windows and the render mode are in place.
void InSessionController::handle_first_connect() {
  {
    // Two reports arriving together are handled once.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_first_connect_taken || m_closing) return;
    m_first_connect_taken = true;
  }
  sendTopology();
  if (m_gui && m_in_session_view) {
    InSessionView* view = m_in_session_view;
    m_gui->run_on_interface_thread([view] {
      if (StatusInteraction* status = view->get_status_interaction())
        status->set_status_text("Connected to remote desktop.  Logging in...", kTranslationContext);
    });
  }
  create_background_windows();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Checked again, since closing may have begun while the windows were being made.
    if (m_closing) return;
  }
  // With direct render the SDK draws the cursor as an overlay; without it the windows draw the
  // cursor.
  const bool direct = Kovra_Display_SupportsDirectRender() != 0;
  if (m_gui) {
    m_gui->set_direct_display_buffer_mode(direct);
    m_gui->enable_background_windows_cursor_display(!direct);
  }
  Kovra_Cursor_EnableOverlay(direct ? 1 : 0);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_direct_render = direct;
  m_connected = true;
}

// Windows use their own buffers when the SDK cannot render directly. The receivers are installed
// only after the windows exist and only if not closing; the keyboard is initialised before the key
// receiver so that the first key finds it ready.
void InSessionController::create_background_windows() {
  if (!m_gui) return;
  bool full_screen;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    full_screen = !m_single_display;
  }
  m_gui->create_background_windows(Kovra_Display_SupportsDirectRender() == 0, full_screen);
  wait_on_background_windows_creation();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closing) return;
  }
  m_gui->set_buffer_receiver([this](int display, void* bits, unsigned width, unsigned height, unsigned stride) {
    handle_buffer_event(display, bits, width, height, stride);
  });
  m_gui->set_mouse_receiver(
      [this](unsigned x, unsigned y, int wheel, unsigned buttons) { handle_mouse_event(x, y, wheel, buttons); });
  m_keyboard.init();
  m_gui->set_key_receiver([this](unsigned scan_code, char pressed) { handle_key_event(scan_code, pressed); });
  m_session_data.view->close_status_window();
}

void InSessionController::wait_on_background_windows_creation() { m_gui->wait_on_background_windows_creation(); }

// Sets m_disconnect_begun first, so end_session_and_wait stops watching its deadline. Unless
// closing, it closes the windows, shows the cause's message, which may wait on the user, and exits
// the GUI. The report is marked handled in every case, waking the destructor's wait.
void InSessionController::handle_disconnect(int cause) {
  bool closing;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_disconnect_begun = true;
    m_connected = false;
    closing = m_closing;
  }
  if (!closing) {
    if (m_gui) m_gui->close_background_windows();
    if (const auto message = disconnect_message(cause)) {
      View* view = m_session_data.view;
      if (message->kind == DisconnectMessage::kError)
        view->create_error_interaction_modal(message->text, kTranslationContext, 0);
      else
        view->create_warning_interaction_modal(message->text, kTranslationContext);
    }
    if (m_gui) m_gui->exit_gui();
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_disconnect_handled = true;
  m_disconnect_done.notify_all();
}

// Closing any one window ends the whole session through the SDK.
void InSessionController::handle_close_event(int) { Kovra_Disconnect(); }

void InSessionController::handle_smartcard_removal_event(std::string&) { Kovra_Disconnect(); }

// ---- frame buffers and refreshes ----

void InSessionController::handle_buffer_event(int display, void* bits, unsigned width, unsigned height,
                                              unsigned stride) {
  // A window hands over its buffer, or null to go back to direct render. In full-screen mode, a
  // buffered display beyond the topology first widens the topology: with 2 entries, display 2
  // calls populate_client_topology(max(3, screen count)) and sends the result.
  bool covered;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    covered = m_single_display || !bits || display < 0 || static_cast<size_t>(display) < m_client_topology.size();
  }
  // A window for a display the SDK was not told about (a screen added since):
  // the topology takes in the screens up to it first.
  if (!covered) populate_client_topology(std::max(display + 1, ScreenProvider::current().count()));
  bool send = !covered;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Sizes above INT_MAX are clamped so they fit in int.
    const int w = static_cast<int>(std::min<unsigned>(width, INT_MAX));
    const int h = static_cast<int>(std::min<unsigned>(height, INT_MAX));
    if (m_single_display) {
      // In single-display mode the one entry always takes the buffer's size at the origin and is
      // sent.
      m_client_topology.assign(1, {0, 0, w, h, 0});
      send = true;
    } else if (bits && display >= 0 && static_cast<size_t>(display) < m_client_topology.size()) {
      // The SDK fills a buffer at its display's size: a window whose buffer
      // differs from its screen (still settling into full screen) tells the
      // SDK the buffer's size first.
      auto& entry = m_client_topology[static_cast<size_t>(display)];
      if (entry.width != w || entry.height != h) {
        entry.width = w;
        entry.height = h;
        send = true;
      }
    }
  }
  if (send) sendTopology();
  if (bits) {
    // Refreshes carry the link as their context, so they pass through LinkedCall like the other
    // callbacks. In buffer mode the windows draw the cursor and the SDK's overlay is off; with
    // direct render it is the reverse.
    Kovra_Display_SetDisplayBufferInfo(display, bits, stride, &s_handle_kovra_display_refresh, m_link);
    if (m_gui) m_gui->enable_background_windows_cursor_display(true);
    Kovra_Cursor_EnableOverlay(0);
  } else {
    Kovra_Display_UseDirectRender();
    if (m_gui) m_gui->enable_background_windows_cursor_display(false);
    Kovra_Cursor_EnableOverlay(1);
  }
}

void InSessionController::handle_kovra_display_refresh(int display, int x, int y, int width, int height) {
  if (m_gui) m_gui->refresh_background_window(display, x, y, width, height);
}

void InSessionController::handle_kovra_kbd_status_event(const sZORV_KOVRA_CLIENT_API_KBD_STATE_DATA& state) {
  if (m_gui) m_gui->set_kbd_status(state);
}

// ---- input ----

void InSessionController::handle_mouse_event(unsigned x, unsigned y, int wheel, unsigned buttons) {
  // Positions are scaled only when the host's size is known; while either side is 0 they are sent
  // as given.
  int host_width, host_height;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    host_width = m_host_width;
    host_height = m_host_height;
  }
  if (host_width > 0 && host_height > 0) {
    x = mouse_input::scale(x, host_width);
    y = mouse_input::scale(y, host_height);
  }
  Kovra_Mouse_Send_Absolute(x, y, mouse_input::wheel_direction(wheel), mouse_input::host_buttons(buttons));
}

void InSessionController::handle_key_event(unsigned scan_code, char pressed) {
  // Every key reaches the keyboard tracker first, so the Alt and Ctrl state stays current. F12
  // pressed with both held releases the modifiers on the host and disconnects without sending F12.
  // Keys pressed before the connection are tracked but not sent.
  m_keyboard.setKeyboardEvent(scan_code, pressed);
  if (pressed && scan_code == kF12 && m_keyboard.isAltDown() && m_keyboard.isCtrlDown()) {
    for (unsigned key : kModifierReleases) Kovra_Keyboard_SendKey(key, 0);
    Kovra_Disconnect();
    return;
  }
  bool connected;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    connected = m_connected;
  }
  if (connected) Kovra_Keyboard_SendKey(scan_code, pressed ? 1 : 0);
}

// ---- cursor ----

void InSessionController::handle_cursor_event(eZORV_KOVRA_CLIENT_CURSOR_EVENT event,
                                              uZORV_KOVRA_CLIENT_CURSOR_EVENT_DATA data) {
  if (!m_gui) return;
  if (event == eZORV_KOVRA_CLIENT_CURSOR_EVENT_VISIBILITY) {
    m_gui->set_background_windows_cursor_visibility(data.visible != 0);
  } else if (event == eZORV_KOVRA_CLIENT_CURSOR_EVENT_SHAPE && data.shape) {
    // A shape that cannot be converted leaves the current cursor in place; a colour cursor has no
    // mask, so null is passed instead.
    CursorImages cursor = convert_shape_to_image(*data.shape);
    if (cursor.has_cursor)
      m_gui->set_background_windows_cursor(&cursor.image, cursor.mask.isNull() ? nullptr : &cursor.mask,
                                           data.shape->hot_x, data.shape->hot_y);
  }
}

// ---- client commands ----

bool InSessionController::handle_client_command(ClientCmd::eCmd command) {
  // Always returns true and does nothing before the connection. The two render commands record the
  // new mode under the lock and switch the GUI only on a change, so CMD_DIRECT_RENDER while
  // already direct switches nothing; other commands are only logged.
  std::printf("Received command %d\n", static_cast<int>(command));
  bool switch_to = false, do_switch = false, direct;
  const char* name = "Unknown_command";
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_connected) {
      std::printf("Not connected yet. Ignoring command.\n");
      return true;
    }
    if (command == ClientCmd::CMD_DIRECT_RENDER) {
      name = "CMD_DIRECT_RENDER";
      do_switch = !m_direct_render;
      switch_to = true;
      m_direct_render = true;
    } else if (command == ClientCmd::CMD_NATIVE_RENDER) {
      name = "CMD_NATIVE_RENDER";
      do_switch = m_direct_render;
      switch_to = false;
      m_direct_render = false;
    }
    direct = m_direct_render;
  }
  // Outside the lock: on this thread the switch reaches handle_buffer_event at once.
  if (do_switch && m_gui) m_gui->set_direct_display_buffer_mode(switch_to);
  std::printf("Command processed %s direct render is now %d\n", name, direct ? 1 : 0);
  return true;
}

// ---- SDK entry points ----

void InSessionController::s_handle_kovra_connection_status(int status, eZORV_DISCONNECT_CAUSE cause, void* context) {
  // The guard keeps the controller's members in place for the length of the call; once the link is
  // cut, the callback is dropped.
  if (LinkedCall call{context}) call->handle_kovra_connection_status(status, static_cast<int>(cause));
}

void InSessionController::s_handle_kovra_kbd_status_event(const sZORV_KOVRA_CLIENT_API_KBD_STATE_DATA* state,
                                                          void* context) {
  if (LinkedCall call{context}; call && state) call->handle_kovra_kbd_status_event(*state);
}

void InSessionController::s_handle_topology_change(unsigned count,
                                                   const sZORV_KOVRA_CLIENT_API_DISPLAY_TOPOLOGY* displays,
                                                   void* context) {
  if (LinkedCall call{context}) call->handle_topology_change(count, displays);
}

void InSessionController::s_handle_cursor_event(eZORV_KOVRA_CLIENT_CURSOR_EVENT event,
                                                uZORV_KOVRA_CLIENT_CURSOR_EVENT_DATA data, void* context) {
  if (LinkedCall call{context}) call->handle_cursor_event(event, data);
}

void InSessionController::s_handle_kovra_display_refresh(int display, int x, int y, int width, int height,
                                                         void* context) {
  if (LinkedCall call{context}) call->handle_kovra_display_refresh(display, x, y, width, height);
}

bool InSessionController::s_handle_client_command(ClientCmd::eCmd command, void* context) {
  return self(context)->handle_client_command(command);
}

// ---- inspection ----

std::vector<sZORV_KOVRA_CLIENT_API_DISPLAY_TOPOLOGY> InSessionController::client_topology() const {
  // These accessors copy their state under m_mutex, so any thread may call them.
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_client_topology;
}

int InSessionController::primary_display() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_primary_display;
}

bool InSessionController::is_connected() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_connected;
}

bool InSessionController::is_single_display() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_single_display;
}
