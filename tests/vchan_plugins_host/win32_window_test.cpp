// Window classes, windows and message queues of the stand-in, and the hook
// that broadcasts device changes as the system does.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "win32_drives.h"
#include "win32_window.h"

namespace {

constexpr WCHAR kClass[] = u"StandInTestWindowClass";

// One call of RecordingProc, in arrival order; onOwnerThread tells whether the procedure ran on
// the thread stored in g_owner.
struct Seen {
  UINT message;
  WPARAM wParam;
  DWORD unitMask;  // of a volume broadcast, else 0
  bool onOwnerThread;
};

// Guards g_seen, which the window procedure may fill from a pump thread while the test thread
// reads it.
std::mutex g_seenMutex;
std::vector<Seen> g_seen;
// SetUp sets this to the test thread and PumpedWindow's thread overwrites it, so it names the
// thread that made the current window.
std::thread::id g_owner;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD mask = 0;
  // lParam is read as a broadcast header only when it is nonzero, and only volume broadcasts carry
  // a unit mask to record.
  if (message == WM_DEVICECHANGE && lParam != 0) {
    auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    if (header->dbch_devicetype == DBT_DEVTYP_VOLUME) {
      mask = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(lParam)->dbcv_unitmask;
    }
  }
  {
    std::lock_guard<std::mutex> lock(g_seenMutex);
    g_seen.push_back({message, wParam, mask, std::this_thread::get_id() == g_owner});
  }
  // Exit code 7 lets tests tell this quit message apart; the message loops end on it.
  if (message == WM_DESTROY) PostQuitMessage(7);
  return DefWindowProcW(window, message, wParam, lParam);
}

// Builds the smallest class that RegisterClassExW accepts here: size, procedure, instance and
// name.
WNDCLASSEXW TestClass() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(WNDCLASSEXW);
  windowClass.lpfnWndProc = &RecordingProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kClass;
  return windowClass;
}

HWND MakeWindow() {
  return CreateWindowExW(WS_EX_TOPMOST, kClass, kClass, 0, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                         nullptr);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard<std::mutex> lock(g_seenMutex);
    g_seen.clear();
    g_owner = std::this_thread::get_id();
  }
  void TearDown() override {
    // Resets injected failures and the drive table and unregisters the class, so every test starts
    // with the class unknown.
    win32_standin::ClearFailures();
    win32_standin::ClearDrives();
    UnregisterClassW(kClass, GetModuleHandleW(nullptr));
  }
  // Returns a copy taken under the lock, so the caller can inspect it while the procedure keeps
  // recording.
  std::vector<Seen> SeenMessages() {
    std::lock_guard<std::mutex> lock(g_seenMutex);
    return g_seen;
  }
};

struct ClassRow {
  const char* name;
  UINT cbSize;
  bool withProcedure;
  const WCHAR* className;
};

class RegisterClassRefusalTest : public WindowTest, public ::testing::WithParamInterface<ClassRow> {};

// Each row breaks one field of an otherwise valid class, and every such class is refused with
// ERROR_INVALID_PARAMETER.
TEST_P(RegisterClassRefusalTest, RefusesAnIncompleteClass) {
  WNDCLASSEXW windowClass = TestClass();
  windowClass.cbSize = GetParam().cbSize;
  if (!GetParam().withProcedure) windowClass.lpfnWndProc = nullptr;
  windowClass.lpszClassName = GetParam().className;
  EXPECT_EQ(RegisterClassExW(&windowClass), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

INSTANTIATE_TEST_SUITE_P(
    Classes, RegisterClassRefusalTest,
    ::testing::Values(ClassRow{"WrongSize", 48 - 1, true, kClass},
                      ClassRow{"NoProcedure", sizeof(WNDCLASSEXW), false, kClass},
                      ClassRow{"NoName", sizeof(WNDCLASSEXW), true, nullptr},
                      ClassRow{"EmptyName", sizeof(WNDCLASSEXW), true, u""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, AClassIsRegisteredOnceAndStaysWhileItHasWindows) {
  const WNDCLASSEXW windowClass = TestClass();
  ASSERT_NE(RegisterClassExW(&windowClass), 0);
  // Registering the same name twice fails, and unregistering fails while a window of the class
  // still exists.
  EXPECT_EQ(RegisterClassExW(&windowClass), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  HWND window = MakeWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(UnregisterClassW(kClass, GetModuleHandleW(nullptr)));
  ASSERT_TRUE(DestroyWindow(window));
  EXPECT_TRUE(UnregisterClassW(kClass, GetModuleHandleW(nullptr)));
  WNDCLASSEXW info{};
  EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), kClass, &info));
}

TEST_F(WindowTest, CreatingAWindowOfAnUnknownClassFails) {
  EXPECT_EQ(MakeWindow(), nullptr);
}

TEST_F(WindowTest, InjectedFailuresHitTheNextCallsOnly) {
  const WNDCLASSEXW windowClass = TestClass();
  // The failure is armed for RegisterClassExW; the second call succeeds, so the first call used it
  // up.
  win32_standin::FailNextCalls(win32_standin::FailingCall::RegisterClassExW, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(RegisterClassExW(&windowClass), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_NE(RegisterClassExW(&windowClass), 0);
}

TEST_F(WindowTest, UserDataIsKeptPerWindow) {
  const WNDCLASSEXW windowClass = TestClass();
  ASSERT_NE(RegisterClassExW(&windowClass), 0);
  HWND window = MakeWindow();
  int marker = 0;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&marker));
  EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&marker));
  EXPECT_EQ(FindWindowW(kClass, nullptr), window);
  DestroyWindow(window);
  EXPECT_EQ(FindWindowW(kClass, nullptr), nullptr);
}

TEST_F(WindowTest, ClosingTheWindowEndsTheLoopThroughItsQuitMessage) {
  const WNDCLASSEXW windowClass = TestClass();
  ASSERT_NE(RegisterClassExW(&windowClass), 0);
  HWND window = MakeWindow();
  ASSERT_TRUE(PostMessageW(window, WM_USER, 5, 0));
  ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
  MSG message;
  int loops = 0;
  BOOL result;
  // Only the two posted messages come through GetMessageW. DefWindowProcW destroys the window on
  // WM_CLOSE, so WM_DESTROY and WM_NCDESTROY go straight to the procedure. The quit code 7 posted
  // on WM_DESTROY then ends the loop with 0, even though the filter names a window that is gone.
  while ((result = GetMessageW(&message, window, 0, 0)) > 0) {
    DispatchMessageW(&message);
    ++loops;
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(message.wParam, 7u);
  EXPECT_EQ(loops, 2);
  EXPECT_FALSE(IsWindow(window));
  const std::vector<Seen> seen = SeenMessages();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].message, WM_USER);
  EXPECT_EQ(seen[1].message, WM_CLOSE);
  EXPECT_EQ(seen[2].message, WM_DESTROY);
  EXPECT_EQ(seen[3].message, WM_NCDESTROY);
}

TEST_F(WindowTest, GettingMessagesForAWindowThatIsGoneFails) {
  const WNDCLASSEXW windowClass = TestClass();
  ASSERT_NE(RegisterClassExW(&windowClass), 0);
  HWND window = MakeWindow();
  ASSERT_TRUE(DestroyWindow(window));
  MSG message;
  // Drain the quit message the procedure posted.
  EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), 0);
  // With the window gone, a filter naming it makes GetMessageW return -1 instead of waiting.
  EXPECT_EQ(GetMessageW(&message, window, 0, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowTest, OnlyTheOwningThreadDestroysAWindow) {
  const WNDCLASSEXW windowClass = TestClass();
  ASSERT_NE(RegisterClassExW(&windowClass), 0);
  HWND window = MakeWindow();
  BOOL destroyed = TRUE;
  DWORD error = 0;
  // The last error is read on the other thread because each thread keeps its own; the join makes
  // both captures visible before they are checked.
  std::thread other([&] {
    destroyed = DestroyWindow(window);
    error = GetLastError();
  });
  other.join();
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(DestroyWindow(window));
}

// A window pumped on its own thread, as a listener runs it.
class PumpedWindow {
 public:
  // The promise hands the window back before the constructor returns. Capturing made by reference
  // works because future.get() blocks until set_value has run.
  PumpedWindow() {
    std::promise<HWND> made;
    auto future = made.get_future();
    m_thread = std::thread([this, &made] {
      // Set before the window is made, so the messages it handles count as being on the owner
      // thread.
      g_owner = std::this_thread::get_id();
      HWND window = MakeWindow();
      made.set_value(window);
      MSG message;
      while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    });
    m_window = future.get();
  }
  ~PumpedWindow() {
    // Posting from this thread is allowed. WM_CLOSE destroys the window on its own thread,
    // WM_DESTROY posts the quit message and the loop ends, so join returns.
    PostMessageW(m_window, WM_CLOSE, 0, 0);
    m_thread.join();
  }
  HWND window() const { return m_window; }

 private:
  std::thread m_thread;
  HWND m_window = nullptr;
};

TEST_F(WindowTest, VolumeArrivalIsSentToTheWindowOnItsOwnThread) {
  const WNDCLASSEXW windowClass = TestClass();
  ASSERT_NE(RegisterClassExW(&windowClass), 0);
  {
    PumpedWindow pumped;
    ASSERT_NE(pumped.window(), nullptr);
    // The result counts the windows the broadcast reached: one here, and zero once pumped has
    // closed its window below.
    EXPECT_EQ(win32_standin::DeliverVolumeArrival('E', "/tmp/usb", DRIVE_REMOVABLE), 1);
    // The broadcast returns only after the window handled it, and the drive
    // is in the table by then.
    const std::vector<Seen> seen = SeenMessages();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, WM_DEVICECHANGE);
    EXPECT_EQ(seen[0].wParam, static_cast<WPARAM>(DBT_DEVICEARRIVAL));
    // E is the fifth letter, so its unit mask is bit 4, which is 16.
    EXPECT_EQ(seen[0].unitMask, 1u << 4);
    EXPECT_TRUE(seen[0].onOwnerThread);
    EXPECT_EQ(GetDriveTypeW(u"E:\\"), DRIVE_REMOVABLE);
    // Removal drops E from the table and sends DBT_DEVICEREMOVECOMPLETE to the same window.
    EXPECT_EQ(win32_standin::DeliverVolumeRemoval('E'), 1);
    EXPECT_EQ(GetDriveTypeW(u"E:\\"), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(SeenMessages().back().wParam, static_cast<WPARAM>(DBT_DEVICEREMOVECOMPLETE));
  }
  EXPECT_EQ(win32_standin::DeliverVolumeArrival('E', "/tmp/usb", DRIVE_REMOVABLE), 0);
}

TEST_F(WindowTest, WindowsOfAThreadThatEndsGoWithIt) {
  const WNDCLASSEXW windowClass = TestClass();
  ASSERT_NE(RegisterClassExW(&windowClass), 0);
  HWND window = nullptr;
  std::thread owner([&] { window = MakeWindow(); });
  owner.join();
  ASSERT_NE(window, nullptr);
  // The window ended with its thread, so no window receives the broadcast and none is left to
  // block unregistering the class.
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(win32_standin::BroadcastDeviceChange(DBT_DEVICEARRIVAL, nullptr), 0);
  EXPECT_TRUE(UnregisterClassW(kClass, GetModuleHandleW(nullptr)));
}

}  // namespace
