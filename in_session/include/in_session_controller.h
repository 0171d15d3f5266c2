// Runs one remote session through the client SDK: tells it the local
// displays, connects, has the window layer show the remote displays, passes
// mouse and keys to the host, chooses between the SDK drawing into the
// windows and the windows' own frame buffers, shows the remote cursor, and
// when the SDK reports the session closed shows the cause's message and ends
// the event loop.
//
// The entry routine makes it over the shared record, calls initialize() once
// and then run_session(), which returns when the event loop ends.
#pragma once

#include <boost/optional.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client_cmd.h"
#include "cursor_shape.h"
#include "keyboard.h"
#include "kovra_client_api.h"

class InSessionGui;
class InSessionView;
struct PervasiveSessionData;

class InSessionController {
 public:
  explicit InSessionController(PervasiveSessionData& session_data);
  // Before anything goes: a started session is ended and its disconnected
  // report awaited, and the SDK stops writing into the windows' buffers. An
  // SDK that does not report within the disconnect wait is given up on
  // (logged); a report that has begun is awaited to its end, since it may be
  // showing the user its message. Whatever the SDK calls afterwards reaches
  // nothing.
  virtual ~InSessionController();

  // How long the destructor waits for the disconnected report (5 s unless
  // set).
  void set_disconnect_wait(std::chrono::milliseconds wait) { m_disconnect_wait = wait; }

  // Starts the SDK with its initialisation text and tells it about the first
  // local display. False (and logged) when the SDK refused the text: it would
  // run with settings other than those asked for, so the session should not
  // start.
  bool initialize(const std::string& sdk_settings);

  // Connects and runs the event loop until the session ends; returns the
  // loop's exit code. `unused` is passed by the entry routine and not looked at.
  int run_session(const std::string& address, const std::string& port, const std::string& session_id,
                  boost::optional<int> log_level, bool unused, bool single_display, bool multimonitor,
                  const std::string& window_title, bool connect_flag);

  // SDK callbacks (context: the controller).
  static void s_handle_kovra_connection_status(int status, eZORV_DISCONNECT_CAUSE cause, void* context);
  static void s_handle_kovra_kbd_status_event(const sZORV_KOVRA_CLIENT_API_KBD_STATE_DATA* state, void* context);
  static void s_handle_topology_change(unsigned count, const sZORV_KOVRA_CLIENT_API_DISPLAY_TOPOLOGY* displays,
                                       void* context);
  static void s_handle_cursor_event(eZORV_KOVRA_CLIENT_CURSOR_EVENT event, uZORV_KOVRA_CLIENT_CURSOR_EVENT_DATA data,
                                    void* context);
  static void s_handle_kovra_display_refresh(int display, int x, int y, int width, int height, void* context);
  static bool s_handle_client_command(ClientCmd::eCmd command, void* context);

  void handle_kovra_connection_status(int status, int cause);
  void handle_kovra_kbd_status_event(const sZORV_KOVRA_CLIENT_API_KBD_STATE_DATA& state);
  void handle_topology_change(unsigned count, const sZORV_KOVRA_CLIENT_API_DISPLAY_TOPOLOGY* displays);
  void handle_cursor_event(eZORV_KOVRA_CLIENT_CURSOR_EVENT event, uZORV_KOVRA_CLIENT_CURSOR_EVENT_DATA data);
  void handle_kovra_display_refresh(int display, int x, int y, int width, int height);
  bool handle_client_command(ClientCmd::eCmd command);
  void handle_smartcard_removal_event(std::string& reason);

  // Receivers installed in the window layer (interface thread).
  void handle_change_num_displays(int count, bool full_screen);
  void handle_close_event(int display);
  void handle_buffer_event(int display, void* bits, unsigned width, unsigned height, unsigned stride);
  void handle_mouse_event(unsigned x, unsigned y, int wheel, unsigned buttons);
  void handle_key_event(unsigned scan_code, char pressed);

  // Rebuilds the client topology from the first n local screens (at least one
  // entry, also without screens).
  void populate_client_topology(int n);
  void sendTopology();

  // Inspection.
  std::vector<sZORV_KOVRA_CLIENT_API_DISPLAY_TOPOLOGY> client_topology() const;
  int primary_display() const;
  bool is_connected() const;
  bool is_single_display() const;
  InSessionGui* window_layer() const { return m_gui.get(); }

 private:
  // The context the SDK's callbacks are given instead of the controller: it
  // outlives the controller when the SDK might still call (see the
  // destructor), and a callback through it reaches the controller only
  // while it exists. LinkedCall is one callback's passage through it.
  struct SdkLink;
  class LinkedCall;

  bool end_session_and_wait();  // false: the SDK never reported
  void detach_link(bool sdk_done);
  void start_session(const std::string& address, const std::string& port, const std::string& session_id,
                     bool connect_flag);
  void handle_first_connect();
  void handle_disconnect(int cause);
  void create_background_windows();
  void wait_on_background_windows_creation();
  void register_callbacks(bool on);

  std::unique_ptr<InSessionGui> m_gui;
  PervasiveSessionData& m_session_data;
  std::vector<sZORV_KOVRA_CLIENT_API_DISPLAY_TOPOLOGY> m_client_topology;
  int m_primary_display = 0;
  int m_host_width = 0;
  int m_host_height = 0;
  Keyboard m_keyboard;  // interface thread only
  bool m_connected = false;
  bool m_single_display = true;
  bool m_direct_render = false;
  std::unique_ptr<ClientCmd> m_client_cmd;
  InSessionView* m_in_session_view;
  SdkLink* m_link;  // owned unless the SDK was given up on
  std::chrono::milliseconds m_disconnect_wait{5000};

  // Guards the topology, primary display, host size and the flags below
  // (SDK threads and the interface thread).
  mutable std::mutex m_mutex;
  std::condition_variable m_disconnect_done;
  bool m_callbacks_registered = false;
  bool m_session_started = false;      // Kovra_Connect was called
  bool m_first_connect_taken = false;  // a connected report is being or was handled
  bool m_disconnect_begun = false;     // the disconnected report is being or was handled
  bool m_disconnect_handled = false;   // the disconnected report has been handled to its end
  bool m_closing = false;              // the destructor runs: show nothing more
};
