// The simulated session behind the client SDK's C interface.
//
// One mutex guards the whole simulator state; the session thread paints under
// it, so replacing or dropping a frame buffer (which takes the mutex) returns
// only when the old buffer is no longer written. Callbacks are copied under the
// mutex and called after it is released.
#include "kovra_client_api.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim_cursor.h"
#include "sim_frame.h"
#include "sim_settings.h"
#include "sim_trace.h"

namespace kovra_sim {
namespace {

using Clock = std::chrono::steady_clock;
// A frame whose counter is a multiple of this (0, 10, 20, ...) repaints every registered buffer
// whole rather than only its band and counter.
constexpr uint64_t kWholeFrameEvery = 10;
using Lock = std::unique_lock<std::mutex>;

// A callback together with its context, copied as one value under the mutex so that the pair can
// be called after the mutex is released.
template <typename F>
struct Registered {
  F callback = nullptr;
  void* context = nullptr;
};

struct FrameBuffer {
  // The client's memory: the simulator writes into it while painting but never frees it.
  uint32_t* pixels = nullptr;
  // Counted in pixels: the step from one row to the next.
  unsigned stride = 0;
  int width = 0;   // the display's size when the buffer was registered
  int height = 0;
  Registered<tZORV_KOVRA_DISPLAY_REFRESH_CALLBACK> refresh;
  bool fresh = true;  // not painted yet: the first frame fills it whole
};

// One Kovra_Connect's life. The session thread holds it until it ends; the
// simulator forgets it when the next connect starts.
struct Session {
  // A copy taken at connect, so a later Kovra_Initialize changes only the next session.
  Settings settings;
  // Set by disconnect; the session thread checks it first on each turn of its loop.
  bool disconnect_requested = false;
  bool host_end_requested = false;  // the chosen key came
  // Set by set_topology while connected; the session thread clears it and reports the host
  // topology again.
  bool topology_changed = false;
  // True from the end of the connecting wait until end; set_topology and send_key act on the
  // session only while it holds.
  bool connected = false;
  // Set by end; from then on connect may start another session.
  bool ended = false;
};

// What paint gathers for one buffer under the mutex, so that its refresh callback can be made
// after the mutex is released; first marks the buffer's first painted frame, the only one traced.
struct Refresh {
  Registered<tZORV_KOVRA_DISPLAY_REFRESH_CALLBACK> to;
  int display;
  std::vector<Rect> rects;
  bool first;
};

class Simulator {
 public:
  // Parses the text (null reads as empty, leaving every default) and stores the settings before
  // the trace is reopened; the valid items take effect even when the result is BAD_ARGUMENT.
  int initialize(const char* text) {
    ParsedSettings parsed = parse_settings(text ? text : "");
    {
      Lock lock(m_mutex);
      m_settings = parsed.settings;
    }
    // A trace that cannot be made private is no trace, and a wrong setting.
    const bool traced = m_trace.open(parsed.settings.trace_path);
    m_trace.line("call Kovra_Initialize items_ignored=%zu", parsed.rejected.size());
    return parsed.rejected.empty() && traced ? KOVRA_RESULT_SUCCESS : KOVRA_RESULT_BAD_ARGUMENT;
  }

  // Only traces the level; a null pointer is traced as -1 and refused.
  int set_log_level(const int* level) {
    m_trace.line("call Kovra_set_log_level %d", level ? *level : -1);
    return level ? KOVRA_RESULT_SUCCESS : KOVRA_RESULT_BAD_ARGUMENT;
  }

  // Replaces the slot under the mutex; the session thread copies a slot just before each call, so
  // a new callback applies from the next call, and a null callback means that kind of callback is
  // skipped.
  template <typename F>
  int register_callback(Registered<F>& slot, F callback, void* context, const char* name) {
    {
      Lock lock(m_mutex);
      slot = {callback, context};
    }
    m_trace.line("call %s", name);
    return KOVRA_RESULT_SUCCESS;
  }

  // Public so that the C functions below can name the slot they register; written through
  // register_callback only.
  Registered<tZORV_KOVRA_CONNECTION_CALLBACK> connection;
  Registered<tZORV_KOVRA_KEYBOARD_STATE_CALLBACK> keyboard;
  Registered<tZORV_KOVRA_TOPOLOGY_CHANGE_CALLBACK> topology;
  Registered<tZORV_KOVRA_CURSOR_CALLBACK> cursor;

  int connect(const char* address, const char* port, const char* session_id, int reserved, bool flag) {
    // The session id is a secret: the trace gives only whether one came.
    m_trace.line("call Kovra_Connect address=%s port=%s session_id=%s reserved=%d flag=%d",
                 address ? address : "(null)", port ? port : "(null)",
                 session_id && *session_id ? "<hidden>" : "(none)", reserved, flag ? 1 : 0);
    Lock lock(m_mutex);
    // One session at a time: refused while the last one has not ended, which includes its 20 ms
    // connecting wait; a session that has ended may be replaced at once.
    if (m_session && !m_session->ended) return KOVRA_RESULT_BAD_STATE;
    // Shared with the thread, which keeps the Session alive after m_session moves on to a newer
    // one.
    auto session = std::make_shared<Session>();
    session->settings = m_settings;
    m_session = session;
    // The thread is detached: a client may still be inside the last callback of
    // an earlier session when the next one starts, and nothing should wait for it.
    std::thread([this, session] { run(session); }).detach();
    return KOVRA_RESULT_SUCCESS;
  }

  // Only raises the flag and wakes the session thread; the disconnected report comes from that
  // thread's end, so it may arrive after this returns.
  int disconnect() {
    m_trace.line("call Kovra_Disconnect");
    Lock lock(m_mutex);
    // Refused when no session was started or the last one has already ended.
    if (!m_session || m_session->ended) return KOVRA_RESULT_BAD_STATE;
    m_session->disconnect_requested = true;
    m_wake.notify_all();
    return KOVRA_RESULT_SUCCESS;
  }

  int set_topology(unsigned count, const sZORV_KOVRA_CLIENT_API_DISPLAY_TOPOLOGY* displays, unsigned primary) {
    // Accepts 1 to 16 displays; primary is only traced.
    if (!displays || count == 0 || count > 16) {
      m_trace.line("call Kovra_Display_SetTopology count=%u refused", count);
      return KOVRA_RESULT_BAD_ARGUMENT;
    }
    std::string text;
    for (unsigned i = 0; i < count; ++i)
      text += " " + std::to_string(displays[i].x) + "," + std::to_string(displays[i].y) + "," +
              std::to_string(displays[i].width) + "x" + std::to_string(displays[i].height);
    m_trace.line("call Kovra_Display_SetTopology count=%u primary=%u%s", count, primary, text.c_str());
    Lock lock(m_mutex);
    // Kept even before a connect; set_display_buffer checks its display index against this list,
    // so the topology must be set before any buffer.
    m_client_topology.assign(displays, displays + count);
    // Before the session is connected nothing is flagged: the host reports its topology when it
    // connects anyway.
    if (m_session && m_session->connected) {
      m_session->topology_changed = true;  // the host answers with its own
      m_wake.notify_all();
    }
    return KOVRA_RESULT_SUCCESS;
  }

  // Reads the setting under the mutex and traces after releasing it; the answer comes from the
  // last Kovra_Initialize, whether or not a session runs.
  int supports_direct_render() {
    Lock lock(m_mutex);
    int direct = m_settings.direct_render ? 1 : 0;
    lock.unlock();
    m_trace.line("call Kovra_Display_SupportsDirectRender -> %d", direct);
    return direct;
  }

  int set_display_buffer(int display, void* buffer, unsigned stride, tZORV_KOVRA_DISPLAY_REFRESH_CALLBACK refresh,
                         void* context) {
    Lock lock(m_mutex);
    // The display must index the last client topology, and a null buffer is refused.
    if (display < 0 || static_cast<size_t>(display) >= m_client_topology.size() || !buffer) {
      lock.unlock();
      m_trace.line("call Kovra_Display_SetDisplayBufferInfo display=%d refused", display);
      return KOVRA_RESULT_BAD_ARGUMENT;
    }
    const auto& d = m_client_topology[static_cast<size_t>(display)];
    FrameBuffer fb;
    fb.pixels = static_cast<uint32_t*>(buffer);
    fb.stride = stride;
    // Width is clamped to 0..stride (stride capped at 65536), so one row never writes into the
    // next: a 1920-wide display with a stride of 1600 gets a 1600-wide buffer.
    fb.width = std::min(std::max(d.width, 0), static_cast<int>(std::min(stride, 65536u)));
    // A negative height becomes 0, which paint_frame treats as nothing to paint.
    fb.height = std::max(d.height, 0);
    fb.refresh = {refresh, context};
    // Replaces any earlier buffer of this display; the new one is fresh, so the next frame paints
    // it whole.
    m_buffers[display] = fb;
    lock.unlock();
    m_trace.line("call Kovra_Display_SetDisplayBufferInfo display=%d size=%dx%d stride=%u", display, fb.width,
                 fb.height, stride);
    return KOVRA_RESULT_SUCCESS;
  }

  // With no buffers left, paint finds nothing to draw and makes no refresh callbacks.
  int use_direct_render() {
    {
      Lock lock(m_mutex);
      m_buffers.clear();
    }
    m_trace.line("call Kovra_Display_UseDirectRender");
    return KOVRA_RESULT_SUCCESS;
  }

  int send_key(unsigned scan_code, int pressed) {
    // Keys are what the user types, passwords included: the trace tells only
    // that one went out.
    m_trace.line("call Kovra_Keyboard_SendKey key=<hidden> pressed=%d", pressed ? 1 : 0);
    Lock lock(m_mutex);
    // Only a press of the configured key while connected ends the session from the host side;
    // anything else is just traced.
    if (pressed && m_session && m_session->connected &&
        m_session->settings.disconnect_key == static_cast<int>(scan_code)) {
      m_session->host_end_requested = true;
      m_wake.notify_all();
    }
    return KOVRA_RESULT_SUCCESS;
  }

  // Lets the C functions that keep no state trace their calls directly.
  Trace& trace() { return m_trace; }

 private:
  // Calls a registered callback with the mutex released.
  template <typename F, typename... Args>
  void call(Lock& lock, const Registered<F>& slot, Args... args) {
    // The copy is what gets called, so a registration made during the callback changes only the
    // next call.
    Registered<F> copy = slot;
    lock.unlock();
    if (copy.callback) copy.callback(args..., copy.context);
    // Relocked before returning, as every caller expects; other threads may have changed the state
    // meanwhile, which is why run reads its flags again after each report.
    lock.lock();
  }

  // The session thread: connects, makes the start reports, then paints frames until the client
  // disconnects or the host ends the session, ending in every case through end.
  void run(std::shared_ptr<Session> session) {
    Lock lock(m_mutex);
    Session& s = *session;
    // Connecting takes a moment, as over a network.
    m_wake.wait_for(lock, std::chrono::milliseconds(20), [&] { return s.disconnect_requested; });
    // Refusal is checked before a disconnect request, so a refused connect reports refuse_cause
    // even when Kovra_Disconnect came meanwhile.
    if (!s.settings.accept_connect) return end(lock, s, s.settings.refuse_cause);
    if (s.disconnect_requested) return end(lock, s, eZORV_DISCONNECT_CAUSE_CLIENT_REQUEST);

    // Set before the connected callback, so that calls made from inside it (a topology, the
    // disconnect key) already apply.
    s.connected = true;
    lock.unlock();
    m_trace.line("callback connection_status connected=1 cause=0");
    lock.lock();
    call(lock, connection, 1, eZORV_DISCONNECT_CAUSE_NO_SOURCES);
    // Taken after the connected callback returns: disconnect_after_ms counts from there.
    const Clock::time_point connected_at = Clock::now();
    // Start reports go in this order: host topology, keyboard state, then cursor shape and
    // visibility.
    report_host_topology(lock, s);
    report_keyboard_state(lock);
    report_cursor(lock);

    // fps comes from parsing as 1..60 (20 by default); 20 gives a period of 50000 microseconds.
    const auto period = std::chrono::microseconds(1000000 / s.settings.fps);
    // Used only when the host ends the session after a delay rather than on a key.
    const Clock::time_point host_end = connected_at + std::chrono::milliseconds(s.settings.disconnect_after_ms);
    Clock::time_point next_frame = Clock::now();
    for (;;) {
      // Each turn checks in this order: client disconnect, host end, topology change, then a due
      // frame.
      if (s.disconnect_requested) return end(lock, s, eZORV_DISCONNECT_CAUSE_CLIENT_REQUEST);
      const Clock::time_point now = Clock::now();
      if (s.host_end_requested ||
          (s.settings.host_disconnects && s.settings.disconnect_key < 0 && now >= host_end))
        return end(lock, s, s.settings.disconnect_cause);
      if (s.topology_changed) {
        s.topology_changed = false;
        report_host_topology(lock, s);
        // Loops rather than painting now, since the lock was released during the report and the
        // flags may have changed.
        continue;
      }
      if (now >= next_frame) {
        paint(lock, s);
        // A late frame does not cause a burst of catch-up frames: with a 50 ms period and painting
        // that ends 120 ms after the frame was due, the next frame is due at once, and only one
        // follows.
        next_frame = std::max(next_frame + period, Clock::now());
        continue;
      }
      Clock::time_point until = next_frame;
      // The wait also ends at the host's deadline when that deadline applies.
      if (s.settings.host_disconnects && s.settings.disconnect_key < 0) until = std::min(until, host_end);
      // The predicate wakes the thread early for any of the three requests; whatever woke it, the
      // loop re-evaluates from its top.
      m_wake.wait_until(lock, until,
                        [&] { return s.disconnect_requested || s.host_end_requested || s.topology_changed; });
    }
  }

  // The last callback of a session: nothing of it is called afterwards. It
  // goes to the callback registered now, also when it is told late.
  void end(Lock& lock, Session& s, int cause) {
    // Marked ended under the lock, so connect may start the next session as soon as the lock is
    // released, while this thread may still be sleeping or inside the callback.
    s.ended = true;
    s.connected = false;
    // Buffers belong to the session: a later one paints nothing until the client registers them
    // again.
    m_buffers.clear();
    Registered<tZORV_KOVRA_CONNECTION_CALLBACK> to = connection;
    lock.unlock();
    // With end_reported off, the client gets no disconnected callback for this session.
    if (!s.settings.end_reported) {
      m_trace.line("session ended cause=%d, never reported", cause);
      return;
    }
    if (s.settings.end_report_delay_ms > 0) {
      m_trace.line("session ended cause=%d, reported in %d ms", cause, s.settings.end_report_delay_ms);
      // Sleeps without the lock, so API calls and a new session proceed meanwhile.
      std::this_thread::sleep_for(std::chrono::milliseconds(s.settings.end_report_delay_ms));
    }
    m_trace.line("callback connection_status connected=0 cause=%d", cause);
    if (to.callback) to.callback(0, static_cast<eZORV_DISCONNECT_CAUSE>(cause), to.context);
    m_trace.line("callback connection_status returned");
  }

  // Lays the host displays side by side along x from 0, in settings order, so 1024x768 and 800x600
  // start at x 0 and x 1024.
  void report_host_topology(Lock& lock, const Session& s) {
    std::vector<sZORV_KOVRA_CLIENT_API_DISPLAY_TOPOLOGY> host;
    int x = 0;
    for (const HostDisplay& d : s.settings.displays) {
      host.push_back({x, 0, d.width, d.height, 0});
      x += d.width;
    }
    lock.unlock();
    m_trace.line("callback topology_change count=%zu", host.size());
    lock.lock();
    // host lives until this function returns, so the pointer is valid only during the callback.
    call(lock, topology, static_cast<unsigned>(host.size()),
         static_cast<const sZORV_KOVRA_CLIENT_API_DISPLAY_TOPOLOGY*>(host.data()));
  }

  void report_keyboard_state(Lock& lock) {
    sZORV_KOVRA_CLIENT_API_KBD_STATE_DATA state{};
    state.repeat_present = 1;
    // Rate in the low 16 bits and delay in the high 16 bits, the values the trace line names.
    state.repeat_rate_delay = 30u | (250u << 16);
    lock.unlock();
    m_trace.line("callback keyboard_state repeat_rate=30 repeat_delay=250");
    lock.lock();
    call(lock, keyboard, static_cast<const sZORV_KOVRA_CLIENT_API_KBD_STATE_DATA*>(&state));
  }

  void report_cursor(Lock& lock) {
    const CursorShape arrow = arrow_cursor();
    sZORV_KOVRA_CLIENT_CURSOR_SHAPE_DATA shape{};
    shape.format = KOVRA_CURSOR_FORMAT_MASKS;
    // 32 fits in the uint8_t fields.
    shape.width = static_cast<uint8_t>(arrow.width);
    shape.height = static_cast<uint8_t>(arrow.height);
    shape.and_bpp = 1;
    shape.xor_bpp = 1;
    // Points into arrow, which outlives both callbacks since they are made before this function
    // returns.
    shape.pixels = arrow.pixels.data();
    uZORV_KOVRA_CLIENT_CURSOR_EVENT_DATA data;
    data.shape = &shape;
    lock.unlock();
    m_trace.line("callback cursor shape=%dx%d", arrow.width, arrow.height);
    lock.lock();
    // The shape goes out before the visibility event; the second call reuses data with visible
    // set.
    call(lock, cursor, eZORV_KOVRA_CLIENT_CURSOR_EVENT_SHAPE, data);
    data.visible = 1;
    lock.unlock();
    m_trace.line("callback cursor visible=1");
    lock.lock();
    call(lock, cursor, eZORV_KOVRA_CLIENT_CURSOR_EVENT_VISIBILITY, data);
  }

  // Paints one frame into every registered buffer, within the host display
  // that it shows, then reports the changed rectangles.
  void paint(Lock& lock, const Session& s) {
    std::vector<Refresh> refreshes;
    for (auto& [display, fb] : m_buffers) {
      // A buffer for a display the host does not have is skipped and stays fresh, so it is painted
      // whole once such a display exists.
      if (static_cast<size_t>(display) >= s.settings.displays.size()) continue;
      const HostDisplay& host = s.settings.displays[static_cast<size_t>(display)];
      // Paints only the overlap of buffer and host display: a 1920x1080 buffer over a 1024x768
      // host display gets 1024x768.
      FrameArea area{fb.pixels, static_cast<int>(fb.stride), std::min(fb.width, host.width),
                     std::min(fb.height, host.height)};
      // A new buffer, and every tenth frame, is painted whole: the client may
      // have blackened its buffer meanwhile (a host display smaller than its own).
      const bool whole = fb.fresh || m_frame % kWholeFrameEvery == 0;
      std::vector<Rect> rects = paint_frame(area, display_colour(s.settings, display), m_frame, whole);
      // An area of zero size gives no rectangles and no callback, yet the buffer still counts as
      // painted below.
      if (!rects.empty()) refreshes.push_back({fb.refresh, display, rects, fb.fresh});
      fb.fresh = false;
    }
    // One counter for all buffers and sessions; it is only ever incremented, so a new session's
    // counter continues from the last one.
    ++m_frame;
    lock.unlock();
    // Callbacks run with the mutex released, so a client may call the API from inside them.
    for (const Refresh& r : refreshes) {
      // Only a buffer's first refresh is traced, and of it only the first rectangle.
      if (r.first)
        m_trace.line("callback display_refresh display=%d rect=%d,%d,%dx%d", r.display, r.rects[0].x,
                     r.rects[0].y, r.rects[0].width, r.rects[0].height);
      if (!r.to.callback) continue;
      // One callback per changed rectangle.
      for (const Rect& rect : r.rects) r.to.callback(r.display, rect.x, rect.y, rect.width, rect.height, r.to.context);
    }
    lock.lock();
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  // The settings of the last Kovra_Initialize; each connect copies them.
  Settings m_settings;
  Trace m_trace;
  // The latest session, kept after it ends so that connect and disconnect can see whether it has
  // ended.
  std::shared_ptr<Session> m_session;
  std::vector<sZORV_KOVRA_CLIENT_API_DISPLAY_TOPOLOGY> m_client_topology;
  // Keyed by display index; filled by set_display_buffer, emptied by use_direct_render and at each
  // session's end.
  std::map<int, FrameBuffer> m_buffers;
  uint64_t m_frame = 0;
};

// Never destroyed: a session thread may still be returning from its last
// callback while the process exits.
Simulator& sim() {
  // Created on first use; the function-local static is initialised once even when several threads
  // call this at the same time.
  static Simulator* s = new Simulator;
  return *s;
}

}  // namespace
}  // namespace kovra_sim

using kovra_sim::sim;

extern "C" {

int Kovra_Initialize(const sZORV_KOVRA_CLIENT_API_INIT_DATA* init) {
  // A null init is treated as empty settings text, so every default applies.
  return sim().initialize(init ? init->settings : nullptr);
}

int Kovra_set_log_level(const int* level) { return sim().set_log_level(level); }

int Kovra_Register_Connection_Callback(tZORV_KOVRA_CONNECTION_CALLBACK callback, void* context) {
  return sim().register_callback(sim().connection, callback, context, "Kovra_Register_Connection_Callback");
}

int Kovra_Register_Keyboard_State_Callback(tZORV_KOVRA_KEYBOARD_STATE_CALLBACK callback, void* context) {
  return sim().register_callback(sim().keyboard, callback, context, "Kovra_Register_Keyboard_State_Callback");
}

int Kovra_Register_Topology_Change_Callback(tZORV_KOVRA_TOPOLOGY_CHANGE_CALLBACK callback, void* context) {
  return sim().register_callback(sim().topology, callback, context, "Kovra_Register_Topology_Change_Callback");
}

int Kovra_Register_Cursor_Callback(tZORV_KOVRA_CURSOR_CALLBACK callback, void* context) {
  return sim().register_callback(sim().cursor, callback, context, "Kovra_Register_Cursor_Callback");
}

int Kovra_Connect(const char* address, const char* port, const char* session_id, int reserved, bool connect_flag) {
  return sim().connect(address, port, session_id, reserved, connect_flag);
}

int Kovra_Disconnect(void) { return sim().disconnect(); }

int Kovra_Display_SetTopology(unsigned count, const sZORV_KOVRA_CLIENT_API_DISPLAY_TOPOLOGY* displays,
                              unsigned primary) {
  return sim().set_topology(count, displays, primary);
}

int Kovra_Display_SupportsDirectRender(void) { return sim().supports_direct_render(); }

int Kovra_Display_SetDisplayBufferInfo(int display, void* buffer, unsigned stride_pixels,
                                       tZORV_KOVRA_DISPLAY_REFRESH_CALLBACK refresh, void* context) {
  return sim().set_display_buffer(display, buffer, stride_pixels, refresh, context);
}

int Kovra_Display_UseDirectRender(void) { return sim().use_direct_render(); }

// Only traced; the result is always success.
int Kovra_Cursor_EnableOverlay(int enable) {
  sim().trace().line("call Kovra_Cursor_EnableOverlay %d", enable);
  return KOVRA_RESULT_SUCCESS;
}

// Only traced; the simulated host does nothing with pointer input.
int Kovra_Mouse_Send_Absolute(unsigned x, unsigned y, int wheel, unsigned buttons) {
  sim().trace().line("call Kovra_Mouse_Send_Absolute x=%u y=%u wheel=%d buttons=%u", x, y, wheel, buttons);
  return KOVRA_RESULT_SUCCESS;
}

int Kovra_Keyboard_SendKey(unsigned scan_code, int pressed) { return sim().send_key(scan_code, pressed); }

}  // extern "C"
