// The client SDK simulator: its settings, its frames, and a session driven
// through the C interface the client uses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "eventually.h"
#include "kovra_client_api.h"
#include "sdk_trace.h"
#include "sim_frame.h"
#include "sim_settings.h"

using in_session_test::TraceFile;
using test_support::eventually;
using testing::ElementsAre;

namespace {

// ---- settings ----

TEST(SimulatorSettings, DefaultsWhenEmpty) {
  // The empty text holds no items, so nothing is rejected and every field keeps its default.
  const auto parsed = kovra_sim::parse_settings("");
  EXPECT_TRUE(parsed.rejected.empty());
  EXPECT_TRUE(parsed.settings.accept_connect);
  ASSERT_EQ(parsed.settings.displays.size(), 1u);
  EXPECT_EQ(parsed.settings.displays[0].width, 1024);
  EXPECT_FALSE(parsed.settings.direct_render);
  EXPECT_FALSE(parsed.settings.host_disconnects);
}

TEST(SimulatorSettings, EveryKey) {
  // Spaces around items, keys and values are trimmed, since this padded text still parses with
  // nothing rejected.
  const auto parsed = kovra_sim::parse_settings(
      " connect = refuse ; refuse_cause=1026; displays=1280x800,640x480; direct=1; disconnect=513@250;"
      " colours=#102030,#405060; fps=30; trace=/tmp/x.trace ");
  EXPECT_TRUE(parsed.rejected.empty());
  const auto& s = parsed.settings;
  EXPECT_FALSE(s.accept_connect);
  EXPECT_EQ(s.refuse_cause, 1026);
  ASSERT_EQ(s.displays.size(), 2u);
  EXPECT_EQ(s.displays[1].width, 640);
  EXPECT_EQ(s.displays[1].height, 480);
  EXPECT_TRUE(s.direct_render);
  EXPECT_TRUE(s.host_disconnects);
  EXPECT_EQ(s.disconnect_cause, 513);
  EXPECT_EQ(s.disconnect_after_ms, 250);
  // Colours are written #rrggbb and read back with 0xff in the top byte. A display index past the
  // list reuses the last colour, so display 5 gets display 1's colour.
  EXPECT_EQ(kovra_sim::display_colour(s, 1), 0xff405060u);
  EXPECT_EQ(kovra_sim::display_colour(s, 5), 0xff405060u);
  // A timed disconnect (a number after @) leaves disconnect_key at -1. The @key: form takes a hex
  // scan code, so 11c gives 0x11c.
  EXPECT_EQ(s.disconnect_key, -1);
  EXPECT_EQ(kovra_sim::parse_settings("disconnect=1024@key:11c").settings.disconnect_key, 0x11c);
  EXPECT_EQ(s.fps, 30);
  EXPECT_EQ(s.trace_path, "/tmp/x.trace");
  // end_report defaults to reported. "never" turns reporting off, and a number sets the report
  // delay in milliseconds.
  EXPECT_TRUE(s.end_reported);
  EXPECT_FALSE(kovra_sim::parse_settings("end_report=never").settings.end_reported);
  EXPECT_EQ(kovra_sim::parse_settings("end_report=750").settings.end_report_delay_ms, 750);
}

TEST(SimulatorSettings, BadItemsAreIgnoredOthersApply) {
  // Each bad item is rejected on its own and listed in text order, while the good items still
  // apply. The final displays=800x600 is the one that takes effect.
  const auto parsed = kovra_sim::parse_settings(
      "displays=0x10;displays=1x1,2x2,3x3;fps=0;fps=61;direct=yes;colours=red;disconnect=5;disconnect=5@key:;"
      "disconnect=5@key:xyz;bogus=1;noequals;end_report=soon;end_report=60001;connect=accept;displays=800x600");
  EXPECT_THAT(parsed.rejected,
              ElementsAre("displays=0x10", "displays=1x1,2x2,3x3", "fps=0", "fps=61", "direct=yes", "colours=red",
                          "disconnect=5", "disconnect=5@key:", "disconnect=5@key:xyz", "bogus=1", "noequals",
                          "end_report=soon", "end_report=60001"));
  ASSERT_EQ(parsed.settings.displays.size(), 1u);
  EXPECT_EQ(parsed.settings.displays[0].width, 800);
  // Both fps items fall outside the accepted range and are rejected, so fps keeps its default of
  // 20.
  EXPECT_EQ(parsed.settings.fps, 20);
}

// ---- frames ----

TEST(SimulatorFrame, ColourBarAndCounterStayInTheirPlaces) {
  // The stride is wider than the width, and one spare row follows the last row. Both are
  // pre-filled with 0xdeadbeef, so any write outside the w x h area shows.
  const int w = 320, h = 240, stride = 336;
  std::vector<uint32_t> pixels(static_cast<size_t>(stride * (h + 1)), 0xdeadbeef);
  kovra_sim::FrameArea area{pixels.data(), stride, w, h};
  const uint32_t colour = 0xff112233;
  // The first paint (last argument true) reports the whole area as one rectangle. Later paints
  // report only the parts that changed.
  const auto first = kovra_sim::paint_frame(area, colour, 7, true);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].width, w);
  EXPECT_EQ(first[0].height, h);
  EXPECT_EQ(pixels[static_cast<size_t>(h / 2 * stride + w / 2)], colour);                      // the middle
  // Row h - 24 = 216, column 10, lies inside the band.
  EXPECT_NE(pixels[static_cast<size_t>((h - 24) * stride + 10)], 0xdeadbeefu);                  // the band
  // h / 2 * stride + w = 120 * 336 + 320 = 40640, the first padding pixel of the middle row.
  EXPECT_EQ(pixels[static_cast<size_t>(h / 2 * stride + w)], 0xdeadbeefu);                      // beyond the width
  // h * stride is the first pixel of the spare row below the area.
  EXPECT_EQ(pixels[static_cast<size_t>(h * stride)], 0xdeadbeefu);                              // beyond the height
  const auto next = kovra_sim::paint_frame(area, colour, 8, false);
  // Moving the counter from 7 to 8 repaints two rectangles, while the middle keeps the display
  // colour.
  EXPECT_EQ(next.size(), 2u);  // the band and the counter
  EXPECT_EQ(pixels[static_cast<size_t>(h / 2 * stride + w / 2)], colour);
}

TEST(SimulatorFrame, TinyAreaGetsOnlyItsColour) {
  // A 4x4 area is too small for the band and the counter. Only the colour is painted: the first
  // paint still reports the whole area, and a later paint reports nothing.
  std::vector<uint32_t> pixels(4 * 4, 0);
  kovra_sim::FrameArea area{pixels.data(), 4, 4, 4};
  EXPECT_EQ(kovra_sim::paint_frame(area, 0xff00ff00, 0, true).size(), 1u);
  EXPECT_EQ(kovra_sim::paint_frame(area, 0xff00ff00, 1, false).size(), 0u);
  for (uint32_t p : pixels) EXPECT_EQ(p, 0xff00ff00u);
}

// ---- a session through the C interface ----

struct Recorder {
  std::mutex mutex;
  std::vector<std::string> events;
  // The thread that ran the latest callback. Tests compare it with their own thread to show that
  // callbacks arrive on another thread.
  std::thread::id callback_thread;
  std::atomic<int> refreshes{0};
  std::atomic<bool> disconnected{false};
  // Set when any event arrives after the disconnected report. TearDown expects it to stay false.
  std::atomic<bool> after_disconnect{false};

  // Called from the library's callback thread, so events and callback_thread are written under the
  // mutex.
  void add(const std::string& e) {
    std::lock_guard<std::mutex> lock(mutex);
    // disconnected is read before the event is pushed, so the disconnected report itself never
    // counts as coming after.
    if (disconnected) after_disconnect = true;
    events.push_back(e);
    callback_thread = std::this_thread::get_id();
  }
  // Returns a copy, so tests can inspect the events while callbacks keep arriving.
  std::vector<std::string> copy() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }
};

void on_connection(int connected, eZORV_DISCONNECT_CAUSE cause, void* ctx) {
  auto* rec = static_cast<Recorder*>(ctx);
  rec->add("connection " + std::to_string(connected) + " " + std::to_string(cause));
  // Set after add, so only events that follow this report mark after_disconnect.
  if (!connected) rec->disconnected = true;
}
void on_keyboard(const sZORV_KOVRA_CLIENT_API_KBD_STATE_DATA* s, void* ctx) {
  // Only the low 16 bits of repeat_rate_delay are recorded. The accepted-connect test expects 30
  // there.
  static_cast<Recorder*>(ctx)->add("keyboard " + std::to_string(s->repeat_rate_delay & 0xffff));
}
void on_topology(unsigned count, const sZORV_KOVRA_CLIENT_API_DISPLAY_TOPOLOGY* d, void* ctx) {
  // Records the count and the x of the last display. For example, displays 800x600,640x480 give
  // "topology 2 800".
  static_cast<Recorder*>(ctx)->add("topology " + std::to_string(count) + " " + std::to_string(d[count - 1].x));
}
void on_cursor(eZORV_KOVRA_CLIENT_CURSOR_EVENT e, uZORV_KOVRA_CLIENT_CURSOR_EVENT_DATA, void* ctx) {
  static_cast<Recorder*>(ctx)->add("cursor " + std::to_string(e));
}
// Only counts refreshes. The rectangle is ignored.
void on_refresh(int, int, int, int, int, void* ctx) { ++static_cast<Recorder*>(ctx)->refreshes; }

class SimulatorSession : public testing::Test {
 protected:
  // The fixture's trace path is appended to the caller's settings, so each test can read what the
  // library did. Callbacks are registered before Connect, so they are in place for the reports
  // that follow it.
  void start(const std::string& settings) {
    const std::string text = settings + ";trace=" + trace.path();
    sZORV_KOVRA_CLIENT_API_INIT_DATA init{text.c_str()};
    ASSERT_EQ(Kovra_Initialize(&init), KOVRA_RESULT_SUCCESS);
    Kovra_Register_Connection_Callback(on_connection, &rec);
    Kovra_Register_Keyboard_State_Callback(on_keyboard, &rec);
    Kovra_Register_Topology_Change_Callback(on_topology, &rec);
    Kovra_Register_Cursor_Callback(on_cursor, &rec);
    // TearDown checks that this session id never appears in the trace.
    ASSERT_EQ(Kovra_Connect("host.example", "4172", "s3cr3t-session", 0, true), KOVRA_RESULT_SUCCESS);
  }
  // Ends the session and waits for it to be over. It then gives up the buffer and unregisters
  // every callback, so that no later library activity reaches this fixture's Recorder.
  void TearDown() override {
    Kovra_Disconnect();
    // If the end is reported, the disconnected callback must arrive. Otherwise, the trace's "never
    // reported" line shows that the session ended.
    if (end_reported) EXPECT_TRUE(eventually([&] { return rec.disconnected.load(); }));
    else EXPECT_TRUE(eventually([&] { return trace.contains("never reported"); }));
    // Gives up any registered buffer. Once this returns, frames no longer write into memory the
    // test is about to free.
    Kovra_Display_UseDirectRender();
    Kovra_Register_Connection_Callback(nullptr, nullptr);
    Kovra_Register_Keyboard_State_Callback(nullptr, nullptr);
    Kovra_Register_Topology_Change_Callback(nullptr, nullptr);
    Kovra_Register_Cursor_Callback(nullptr, nullptr);
    EXPECT_FALSE(rec.after_disconnect.load());
    // The session id never reaches the trace.
    EXPECT_FALSE(trace.contains("s3cr3t"));
  }
  TraceFile trace;
  Recorder rec;
  bool end_reported = true;
};

TEST_F(SimulatorSession, AcceptedConnectReportsHostStateOnItsOwnThread) {
  start("displays=800x600,640x480");
  ASSERT_TRUE(eventually([&] { return rec.copy().size() >= 5; }));
  // The order is fixed: connection, topology, keyboard state, then two cursor events.
  EXPECT_THAT(rec.copy(), ElementsAre("connection 1 0", "topology 2 800", "keyboard 30", "cursor 0", "cursor 1"));
  EXPECT_NE(rec.callback_thread, std::this_thread::get_id());
  // flag=1 is the trailing true argument, and the session id appears only as <hidden>.
  EXPECT_TRUE(trace.has_line("call Kovra_Connect address=host.example port=4172 session_id=<hidden> reserved=0 flag=1"));
}

TEST_F(SimulatorSession, RefusedConnectReportsItsCauseOnly) {
  // A refused connect produces exactly one report, the disconnected one carrying refuse_cause.
  start("connect=refuse;refuse_cause=1025");
  ASSERT_TRUE(eventually([&] { return rec.disconnected.load(); }));
  EXPECT_THAT(rec.copy(), ElementsAre("connection 0 1025"));
}

TEST_F(SimulatorSession, HostEndsTheSessionWithTheChosenCause) {
  // The number after @ is milliseconds, so the host ends the session 30 ms after connect, with
  // cause 258.
  start("disconnect=258@30");
  ASSERT_TRUE(eventually([&] { return rec.disconnected.load(); }));
  EXPECT_EQ(rec.copy().back(), "connection 0 258");
  EXPECT_TRUE(trace.has_line("callback connection_status connected=0 cause=258"));
}

// The disconnected report may block (a message shown to the user): Disconnect
// from another thread returns at once meanwhile, and nothing follows the report.
TEST_F(SimulatorSession, HostEndsTheSessionWhenTheChosenKeyComes) {
  start("disconnect=1027@key:44");
  ASSERT_TRUE(eventually([&] { return rec.copy().size() >= 5; }));
  Kovra_Keyboard_SendKey(0x44, 0);  // a release does not count
  Kovra_Keyboard_SendKey(0x43, 1);
  Kovra_Keyboard_SendKey(0x44, 1);
  ASSERT_TRUE(eventually([&] { return rec.disconnected.load(); }));
  EXPECT_EQ(rec.copy().back(), "connection 0 1027");
}

TEST_F(SimulatorSession, DisconnectNeverWaitsForTheSession) {
  std::atomic<bool> release{false}, returned{false};
  // The callback's context: the two flags the test waits on, and the Recorder that the inner
  // on_connection still writes to.
  struct Blocking {
    std::atomic<bool>* release;
    std::atomic<bool>* returned;
    Recorder* rec;
  } blocking{&release, &returned, &rec};
  start("");
  ASSERT_TRUE(eventually([&] { return rec.copy().size() >= 5; }));
  // Replaces the connection callback with one that records the event, then spins until release is
  // set. This holds the report thread inside the callback.
  Kovra_Register_Connection_Callback(
      [](int connected, eZORV_DISCONNECT_CAUSE cause, void* ctx) {
        auto* b = static_cast<Blocking*>(ctx);
        on_connection(connected, cause, b->rec);
        while (!b->release->load()) std::this_thread::yield();
        *b->returned = true;
      },
      &blocking);
  // Disconnect returns success at once, even though the report thread will be blocked in the
  // callback.
  EXPECT_EQ(Kovra_Disconnect(), KOVRA_RESULT_SUCCESS);
  ASSERT_TRUE(eventually([&] { return rec.disconnected.load(); }));
  // Cause 259 is what a client-side Disconnect reports in these tests.
  EXPECT_EQ(rec.copy().back(), "connection 0 259");
  EXPECT_EQ(Kovra_Disconnect(), KOVRA_RESULT_BAD_STATE);  // returns at once while the report blocks
  // Releasing lets the callback return. TearDown's later Disconnect then finds the report already
  // delivered.
  release = true;
  ASSERT_TRUE(eventually([&] { return returned.load(); }));
}

TEST_F(SimulatorSession, FramesGoIntoTheRegisteredBufferWithinTheTopology) {
  start("displays=1024x768;colours=#204060");
  // The client's 300x200 topology is smaller than the host's 1024x768 display, and frames are
  // clipped to the topology.
  const sZORV_KOVRA_CLIENT_API_DISPLAY_TOPOLOGY display{0, 0, 300, 200, 0};
  ASSERT_EQ(Kovra_Display_SetTopology(1, &display, 0), KOVRA_RESULT_SUCCESS);
  const unsigned stride = 320;
  // Twenty columns beyond the 300 width and one row beyond the 200 rows stay zero as long as
  // frames keep within the topology.
  std::vector<uint32_t> buffer(stride * 201, 0);
  ASSERT_EQ(Kovra_Display_SetDisplayBufferInfo(0, buffer.data(), stride, on_refresh, &rec), KOVRA_RESULT_SUCCESS);
  // Three refreshes show that frames are arriving before the buffer is given up.
  ASSERT_TRUE(eventually([&] { return rec.refreshes.load() >= 3; }));
  // Once this returns the buffer is no longer written.
  ASSERT_EQ(Kovra_Display_UseDirectRender(), KOVRA_RESULT_SUCCESS);
  EXPECT_EQ(buffer[100 * stride + 150], 0xff204060u);
  EXPECT_EQ(buffer[100 * stride + 310], 0u);  // beyond the display's width
  EXPECT_EQ(buffer[200 * stride + 10], 0u);   // beyond its height
  // A snapshot of the given-up buffer and its refresh count, compared after frames have gone to
  // the second buffer.
  const std::vector<uint32_t> after = buffer;
  const int seen = rec.refreshes.load();
  // Frames go on into another buffer, never into the one given up.
  Recorder other;
  std::vector<uint32_t> second(stride * 200, 0);
  ASSERT_EQ(Kovra_Display_SetDisplayBufferInfo(0, second.data(), stride, on_refresh, &other), KOVRA_RESULT_SUCCESS);
  // Six refreshes of the second buffer give ample time for a late write into the first buffer to
  // show.
  ASSERT_TRUE(eventually([&] { return other.refreshes.load() >= 6; }));
  ASSERT_EQ(Kovra_Display_UseDirectRender(), KOVRA_RESULT_SUCCESS);
  EXPECT_EQ(buffer, after);
  EXPECT_EQ(rec.refreshes.load(), seen);
  // The traced size comes from the topology, not from the host display.
  EXPECT_TRUE(trace.has_line("call Kovra_Display_SetDisplayBufferInfo display=0 size=300x200 stride=320"));
}

TEST_F(SimulatorSession, BufferForAnUnknownDisplayIsRefused) {
  start("");
  const sZORV_KOVRA_CLIENT_API_DISPLAY_TOPOLOGY display{0, 0, 300, 200, 0};
  Kovra_Display_SetTopology(1, &display, 0);
  uint32_t pixel = 0;
  // Display 1 is not in the one-display topology, and a null buffer is refused even for display 0.
  EXPECT_EQ(Kovra_Display_SetDisplayBufferInfo(1, &pixel, 1, on_refresh, &rec), KOVRA_RESULT_BAD_ARGUMENT);
  EXPECT_EQ(Kovra_Display_SetDisplayBufferInfo(0, nullptr, 1, on_refresh, &rec), KOVRA_RESULT_BAD_ARGUMENT);
}

// Keys are what the user types, a password into the remote desktop's login
// among them: the trace tells that a key went out, never which.
TEST_F(SimulatorSession, InputReachesTheTraceKeysHidden) {
  start("");
  // Coordinates, wheel and buttons are traced exactly as passed.
  Kovra_Mouse_Send_Absolute(32767, 65535, -1, 5);
  // Each key goes down and then up, so there are eight calls, each traced with its key hidden.
  for (unsigned key : {0x1Fu, 0x1Eu, 0x14u, 0x11Cu}) {  // s, a, t, Enter
    Kovra_Keyboard_SendKey(key, 1);
    Kovra_Keyboard_SendKey(key, 0);
  }
  Kovra_Cursor_EnableOverlay(1);
  const int level = 3;
  Kovra_set_log_level(&level);
  EXPECT_TRUE(trace.has_line("call Kovra_Mouse_Send_Absolute x=32767 y=65535 wheel=-1 buttons=5"));
  EXPECT_THAT(trace.lines_starting("call Kovra_Keyboard_SendKey"),
              testing::AllOf(testing::SizeIs(8), testing::Each(testing::StartsWith(
                                                     "call Kovra_Keyboard_SendKey key=<hidden> pressed="))));
  // Neither the hex nor the decimal forms of the codes appear. The decimal forms are padded with
  // spaces, so only a standalone number matches, not the same digits inside a longer one.
  for (const char* code : {"0x1f", "0x1e", "0x14", "0x11c", " 31 ", " 30 ", " 20 ", " 284 "})
    EXPECT_FALSE(trace.contains(code)) << code;
  EXPECT_TRUE(trace.has_line("call Kovra_Cursor_EnableOverlay 1"));
  EXPECT_TRUE(trace.has_line("call Kovra_set_log_level 3"));
}

// A library that never tells that the session ended, and one that tells it
// late, to the callback registered when it ended.
TEST_F(SimulatorSession, EndNeverReported) {
  // Tells TearDown to wait for the "never reported" trace line instead of the callback.
  end_reported = false;
  start("end_report=never");
  ASSERT_TRUE(eventually([&] { return rec.copy().size() >= 5; }));
  EXPECT_EQ(Kovra_Disconnect(), KOVRA_RESULT_SUCCESS);
  // The trace records the end even though no callback ran.
  ASSERT_TRUE(eventually([&] { return trace.has_line("session ended cause=259, never reported"); }));
  EXPECT_FALSE(rec.disconnected.load());
  // BAD_STATE shows that the session counts as ended although no report arrived.
  EXPECT_EQ(Kovra_Disconnect(), KOVRA_RESULT_BAD_STATE);  // it has ended all the same
}

TEST_F(SimulatorSession, EndReportedLateToTheCallbackOfThen) {
  start("end_report=100");
  ASSERT_TRUE(eventually([&] { return rec.copy().size() >= 5; }));
  Kovra_Disconnect();
  ASSERT_TRUE(eventually([&] { return trace.has_line("session ended cause=259, reported in 100 ms"); }));
  // Unregistering after the end but before the delayed report. The report still goes to the
  // callback registered when the session ended.
  Kovra_Register_Connection_Callback(nullptr, nullptr);
  // Waits until that callback has returned before reading the events.
  ASSERT_TRUE(eventually([&] { return trace.has_line("callback connection_status returned"); }));
  EXPECT_EQ(rec.copy().back(), "connection 0 259");
}

// ---- the trace file ----

struct Stat {
  bool exists;
  mode_t mode;
};
// Uses lstat, so a symlink at the path is described itself, not its target. A missing path gives
// exists false.
Stat lstat_of(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return {false, 0};
  return {true, st.st_mode};
}

// Returns the whole file. A path that cannot be opened gives an empty string.
std::string read_all(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// text must outlive the call, because init holds only its c_str pointer.
int initialize_with_trace(const std::string& path) {
  const std::string text = "trace=" + path;
  sZORV_KOVRA_CLIENT_API_INIT_DATA init{text.c_str()};
  return Kovra_Initialize(&init);
}

// Made for the user alone whatever the umask, and an older file of another
// mode is emptied and made so too.
TEST(SimulatorTrace, FileIsTheUsersAlone) {
  QTemporaryDir dir;
  const std::string fresh = dir.path().toStdString() + "/fresh.trace";
  const std::string older = dir.path().toStdString() + "/older.trace";
  {
    std::ofstream(older) << "an older run\n";
  }
  ::chmod(older.c_str(), 0644);
  // With umask 0, a created file keeps whatever mode was asked for, so 0600 here must come from
  // the library itself.
  const mode_t previous = ::umask(0);
  EXPECT_EQ(initialize_with_trace(fresh), KOVRA_RESULT_SUCCESS);
  ::umask(previous);
  // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
  EXPECT_EQ(lstat_of(fresh).mode & 07777, 0600u);
  EXPECT_EQ(initialize_with_trace(older), KOVRA_RESULT_SUCCESS);
  EXPECT_EQ(lstat_of(older).mode & 07777, 0600u);
  // Reusing an existing trace file empties it.
  EXPECT_EQ(read_all(older).find("an older run"), std::string::npos);
  initialize_with_trace("");  // off again
}

// Whatever else stands at the path is left alone and the setting refused
// (returning at once, also for a FIFO that nobody reads).
struct PlacedRow {
  const char* name;
  // Puts something at path. other is a regular file that a link may point to.
  std::function<void(const std::string& path, const std::string& other)> place;
};
void PrintTo(const PlacedRow& row, std::ostream* os) { *os << row.name; }

class TracePlaced : public testing::TestWithParam<PlacedRow> {};

TEST_P(TracePlaced, IsRefusedAndLeftAlone) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/kovra.trace";
  const std::string other = dir.path().toStdString() + "/private";
  {
    std::ofstream(other) << "the user's own\n";
  }
  ::chmod(other.c_str(), 0640);
  // other is 0640 with known content, so writing or chmod through a link shows up in the later
  // checks.
  GetParam().place(path, other);
  // The entry's mode before initialization, compared afterwards to show it was not changed.
  const Stat before = lstat_of(path);
  // Every placement is refused with BAD_ARGUMENT. For the FIFO, returning at all shows that
  // opening it did not block.
  EXPECT_EQ(initialize_with_trace(path), KOVRA_RESULT_BAD_ARGUMENT);
  EXPECT_EQ(read_all(other), "the user's own\n");
  // A chmod that followed the link would have changed this 0640.
  EXPECT_EQ(lstat_of(other).mode & 07777, 0640u);
  EXPECT_EQ(lstat_of(path).mode, before.mode);
  // Following the dangling link would have created other.absent.
  EXPECT_FALSE(lstat_of(other + ".absent").exists);
  initialize_with_trace("");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TracePlaced,
    testing::Values(
        PlacedRow{"link_to_a_file", [](const std::string& p, const std::string& o) { ::symlink(o.c_str(), p.c_str()); }},
        PlacedRow{"link_to_nowhere",
                  [](const std::string& p, const std::string& o) { ::symlink((o + ".absent").c_str(), p.c_str()); }},
        PlacedRow{"fifo", [](const std::string& p, const std::string&) { ::mkfifo(p.c_str(), 0600); }},
        PlacedRow{"folder", [](const std::string& p, const std::string&) { ::mkdir(p.c_str(), 0700); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimulatorInterface, RecordsHaveTheirSizes) {
  // Pins the records' sizes and field offsets, so any change in padding or field order shows up as
  // a failed number here.
  EXPECT_EQ(sizeof(sZORV_KOVRA_CLIENT_API_DISPLAY_TOPOLOGY), 20u);
  EXPECT_EQ(sizeof(sZORV_KOVRA_CLIENT_API_KBD_STATE_DATA), 12u);
  EXPECT_EQ(offsetof(sZORV_KOVRA_CLIENT_API_KBD_STATE_DATA, repeat_present), 2u);
  EXPECT_EQ(offsetof(sZORV_KOVRA_CLIENT_API_KBD_STATE_DATA, repeat_rate_delay), 8u);
  EXPECT_EQ(offsetof(sZORV_KOVRA_CLIENT_CURSOR_SHAPE_DATA, hot_x), 4u);
  EXPECT_EQ(offsetof(sZORV_KOVRA_CLIENT_CURSOR_SHAPE_DATA, xor_bpp), 9u);
  EXPECT_EQ(offsetof(sZORV_KOVRA_CLIENT_CURSOR_SHAPE_DATA, pixels), 12u);
}

}  // namespace
