/*
 * Implements window classes, windows and per-thread message queues in process, with every class
 * and window held in one mutex-guarded registry. Each thread gets a ThreadQueue the first time it
 * needs one, and each window records the queue of the thread that created it. PostMessageW appends
 * to that queue. SendMessageW either calls the procedure directly on the owning thread or parks a
 * SentMessage until that thread's GetMessageW runs it. FailNextCalls makes chosen calls fail a set
 * number of times, and the device-change helpers update the drive table before sending
 * WM_DEVICECHANGE to every top-level window.
 */
#include "win32_window.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "win32_drives.h"

namespace {

// Error codes of the window calls that the shared header does not carry.
constexpr DWORD kErrorModNotFound = 126;
constexpr DWORD kErrorCannotFindWndClass = 1407;
constexpr DWORD kErrorClassDoesNotExist = 1411;
constexpr DWORD kErrorClassHasWindows = 1412;

// A message sent from another thread, waiting for the owner to run it.
struct SentMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
};

// One per thread, shared through shared_ptr by the thread's QueueOwner and every window the thread
// created, so a sender holding it stays valid after the thread ends. Every field is guarded by
// mutex, and changed is notified whenever something is added or released.
struct ThreadQueue {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<MSG> posted;
  // Points at SentMessage objects on each sender's stack; a pointer stays usable only until its
  // done flag is set and the sender wakes and returns.
  std::deque<SentMessage*> sent;
  // A flag rather than a posted message, so GetMessageW reports the quit only after every matching
  // posted message has been taken.
  bool quit = false;
  int quitCode = 0;
  bool gone = false;  // the owning thread has ended
};

// procedure is copied from the class at creation, and parent decides whether FindWindowW and the
// broadcast treat the window as top-level.
struct WindowRecord {
  std::u16string className;
  std::u16string title;
  WNDPROC procedure;
  HWND parent;
  std::thread::id ownerThread;
  std::shared_ptr<ThreadQueue> queue;
  LONG_PTR userData = 0;
};

struct ClassRecord {
  WNDCLASSEXW info;
  std::u16string name;
  // Count of live windows of this class; UnregisterClassW refuses while it is above zero.
  int windows = 0;
};

struct Registry {
  std::mutex mutex;
  std::map<HWND, WindowRecord> windows;
  std::map<std::u16string, ClassRecord> classes;
  // Handles start at 0x10010 and step by 4, so the first window is 0x10010 and the second 0x10014;
  // neither handles nor atoms are ever reused.
  uintptr_t nextWindow = 0x10010;
  ATOM nextAtom = 0xC000;
  // Maps a call to its error code and the number of failures still to inject.
  std::map<win32_standin::FailingCall, std::pair<DWORD, int>> failures;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

void ReleaseSent(ThreadQueue& queue, HWND window);

// Ends a thread's windows and its queue when the thread ends, so that no
// sender waits for a thread that will never pump again.
struct QueueOwner {
  std::shared_ptr<ThreadQueue> queue = std::make_shared<ThreadQueue>();
  // Takes the registry lock and the queue lock one after the other, never both at once, so it
  // cannot deadlock with calls that take them in the same order. Senders released here get the
  // result 0 that SentMessage starts with.
  ~QueueOwner() {
    Registry& registry = TheRegistry();
    {
      std::lock_guard<std::mutex> lock(registry.mutex);
      for (auto it = registry.windows.begin(); it != registry.windows.end();) {
        if (it->second.queue == queue) {
          auto cls = registry.classes.find(it->second.className);
          if (cls != registry.classes.end()) --cls->second.windows;
          it = registry.windows.erase(it);
        } else {
          ++it;
        }
      }
    }
    std::lock_guard<std::mutex> lock(queue->mutex);
    queue->gone = true;
    queue->posted.clear();
    ReleaseSent(*queue, nullptr);
  }
};

std::shared_ptr<ThreadQueue> CurrentQueue() {
  // thread_local, so the queue is built on a thread's first call and torn down by ~QueueOwner when
  // that thread exits.
  thread_local QueueOwner owner;
  return owner.queue;
}

// Marks as done every sent message for `window` (all when null). Called with
// the queue's mutex held.
void ReleaseSent(ThreadQueue& queue, HWND window) {
  for (auto it = queue.sent.begin(); it != queue.sent.end();) {
    if (window == nullptr || (*it)->window == window) {
      (*it)->done = true;
      it = queue.sent.erase(it);
    } else {
      ++it;
    }
  }
  queue.changed.notify_all();
}

// Each injected failure is used up by one call; for example, FailNextCalls(call, 5, 2) makes the
// next two calls set error 5 and fail, and then the entry is erased.
bool TakeFailure(win32_standin::FailingCall call) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.failures.find(call);
  if (it == registry.failures.end()) return false;
  SetLastError(it->second.first);
  if (--it->second.second <= 0) registry.failures.erase(it);
  return true;
}

std::u16string Text(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }

// The lock covers only the lookup, and CallProcedure runs the procedure without it, so a procedure
// may call back into any of these functions. An unknown window yields 0.
WNDPROC ProcedureOf(HWND window) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.windows.find(window);
  return it == registry.windows.end() ? nullptr : it->second.procedure;
}

LRESULT CallProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC procedure = ProcedureOf(window);
  return procedure ? procedure(window, message, wParam, lParam) : 0;
}

// A 0,0 filter accepts every message; otherwise the range is inclusive at both ends.
bool Matches(const MSG& message, HWND window, UINT filterMin, UINT filterMax) {
  if (window != nullptr && message.hwnd != window) return false;
  if (filterMin == 0 && filterMax == 0) return true;
  return message.message >= filterMin && message.message <= filterMax;
}

}  // namespace

// Only a null name succeeds, returning the address of a static byte as the module handle; any
// named module fails with kErrorModNotFound.
HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  if (moduleName != nullptr) {
    SetLastError(kErrorModNotFound);
    return nullptr;
  }
  static char mainModule;
  return reinterpret_cast<HMODULE>(&mainModule);
}

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) {
  // An injected failure is taken before any validation, so it fires even for arguments that would
  // otherwise be rejected.
  if (TakeFailure(win32_standin::FailingCall::RegisterClassExW)) return 0;
  if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXW) ||
      windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr ||
      windowClass->lpszClassName[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const std::u16string name = windowClass->lpszClassName;
  if (registry.classes.count(name)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  ClassRecord record{*windowClass, name, 0};
  // GetClassInfoExW puts the caller's className back into the copy it returns.
  record.info.lpszClassName = nullptr;  // the caller's text need not outlive the call
  record.info.lpszMenuName = nullptr;
  registry.classes.emplace(name, record);
  return registry.nextAtom++;
}

// instance is ignored, so class names are global across the process.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  (void)instance;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.classes.find(Text(className));
  if (it == registry.classes.end()) {
    SetLastError(kErrorClassDoesNotExist);
    return FALSE;
  }
  if (it->second.windows > 0) {
    SetLastError(kErrorClassHasWindows);
    return FALSE;
  }
  registry.classes.erase(it);
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* windowClass) {
  (void)instance;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.classes.find(Text(className));
  if (it == registry.classes.end()) {
    SetLastError(kErrorClassDoesNotExist);
    return FALSE;
  }
  if (windowClass) {
    *windowClass = it->second.info;
    windowClass->lpszClassName = className;
  }
  return TRUE;
}

// Apart from the class, title and parent, every argument is ignored. The new window is bound to
// the calling thread's queue, and the parent must exist but may belong to any thread.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  (void)exStyle, (void)style, (void)x, (void)y, (void)width, (void)height, (void)menu,
      (void)instance, (void)param;
  if (TakeFailure(win32_standin::FailingCall::CreateWindowExW)) return nullptr;
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto cls = registry.classes.find(Text(className));
  if (cls == registry.classes.end()) {
    SetLastError(kErrorCannotFindWndClass);
    return nullptr;
  }
  if (parent != nullptr && registry.windows.count(parent) == 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND window = reinterpret_cast<HWND>(registry.nextWindow);
  registry.nextWindow += 4;
  WindowRecord record{cls->first, Text(windowName), cls->second.info.lpfnWndProc, parent,
                      std::this_thread::get_id(), queue, 0};
  registry.windows.emplace(window, std::move(record));
  ++cls->second.windows;
  return window;
}

// Only the owning thread may destroy a window. WM_DESTROY and WM_NCDESTROY are delivered while the
// record still exists, so the procedure can still read its user data.
BOOL DestroyWindow(HWND window) {
  std::shared_ptr<ThreadQueue> queue;
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.windows.find(window);
    if (it == registry.windows.end()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (it->second.ownerThread != std::this_thread::get_id()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    queue = it->second.queue;
  }
  CallProcedure(window, WM_DESTROY, 0, 0);
  CallProcedure(window, WM_NCDESTROY, 0, 0);
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Looked up again because the procedure may already have destroyed the window re-entrantly
    // during WM_DESTROY.
    auto it = registry.windows.find(window);
    if (it != registry.windows.end()) {
      auto cls = registry.classes.find(it->second.className);
      if (cls != registry.classes.end()) --cls->second.windows;
      registry.windows.erase(it);
    }
  }
  // Posted messages for the window are dropped, and its senders are released with result 0.
  std::lock_guard<std::mutex> lock(queue->mutex);
  queue->posted.erase(std::remove_if(queue->posted.begin(), queue->posted.end(),
                                     [window](const MSG& m) { return m.hwnd == window; }),
                      queue->posted.end());
  ReleaseSent(*queue, window);
  return TRUE;
}

BOOL IsWindow(HWND window) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return registry.windows.count(window) ? TRUE : FALSE;
}

// Skips child windows, and a null criterion matches anything. The map is ordered by handle, so the
// lowest matching handle wins.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  for (const auto& [window, record] : registry.windows) {
    if (record.parent != nullptr) continue;
    if (className != nullptr && record.className != className) continue;
    if (windowName != nullptr && record.title != windowName) continue;
    return window;
  }
  return nullptr;
}

// Only GWLP_USERDATA is supported. The last error is set to 0 on success so a caller can tell a
// previous value of 0 from failure.
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.windows.find(window);
  if (it == registry.windows.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (index != GWLP_USERDATA) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  LONG_PTR previous = it->second.userData;
  it->second.userData = value;
  SetLastError(0);
  return previous;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.windows.find(window);
  if (it == registry.windows.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (index != GWLP_USERDATA) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return it->second.userData;
}

// Returns -1 for a null message, an injected failure or an unusable window filter. It returns
// FALSE for WM_QUIT and TRUE otherwise, and it may run any number of sent messages before
// returning.
BOOL GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
  if (message == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (TakeFailure(win32_standin::FailingCall::GetMessageW)) return -1;
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  auto matches = [&](const MSG& m) {
    // A posted WM_QUIT passes every filter.
    return m.message == WM_QUIT || Matches(m, window, filterMin, filterMax);
  };
  for (;;) {
    std::unique_lock<std::mutex> lock(queue->mutex);
    if (!queue->sent.empty()) {
      SentMessage* sent = queue->sent.front();
      queue->sent.pop_front();
      // Unlocked while the procedure runs, so the procedure can post or send to this same queue.
      lock.unlock();
      const LRESULT result = CallProcedure(sent->window, sent->message, sent->wParam, sent->lParam);
      lock.lock();
      sent->result = result;
      sent->done = true;
      queue->changed.notify_all();
      continue;
    }
    auto it = std::find_if(queue->posted.begin(), queue->posted.end(), matches);
    if (it != queue->posted.end()) {
      *message = *it;
      queue->posted.erase(it);
      return message->message == WM_QUIT ? FALSE : TRUE;
    }
    if (queue->quit) {
      queue->quit = false;
      *message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue->quitCode), 0, 0, {0, 0}};
      return FALSE;
    }
    lock.unlock();
    // Nothing waiting: a filter naming a window that does not exist (or not
    // of this thread) could never be satisfied.
    if (window != nullptr) {
      Registry& registry = TheRegistry();
      std::lock_guard<std::mutex> registryLock(registry.mutex);
      auto found = registry.windows.find(window);
      if (found == registry.windows.end() || found->second.queue != queue) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
      }
    }
    lock.lock();
    // The predicate repeats the checks above, so a spurious wakeup simply waits again.
    queue->changed.wait(lock, [&] {
      return !queue->sent.empty() || queue->quit ||
             std::find_if(queue->posted.begin(), queue->posted.end(), matches) !=
                 queue->posted.end();
    });
  }
}

BOOL TranslateMessage(const MSG* message) {
  (void)message;
  // Always FALSE; no message is ever translated.
  return FALSE;  // no keyboard messages here
}

LRESULT DispatchMessageW(const MSG* message) {
  // Messages with no window, such as WM_QUIT, are not dispatched and give 0.
  if (message == nullptr || message->hwnd == nullptr) return 0;
  return CallProcedure(message->hwnd, message->message, message->wParam, message->lParam);
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)wParam, (void)lParam;
  // Only WM_CLOSE has an effect, which is to destroy the window; every message returns 0.
  if (message == WM_CLOSE) DestroyWindow(window);
  return 0;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> queue;
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.windows.find(window);
    if (it == registry.windows.end()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    queue = it->second.queue;
  }
  std::lock_guard<std::mutex> lock(queue->mutex);
  // The owning thread may have exited between the registry lookup and this lock.
  if (queue->gone) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  queue->posted.push_back(MSG{window, message, wParam, lParam, 0, {0, 0}});
  queue->changed.notify_all();
  return TRUE;
}

// Returns 0 for an unknown window, for an owner thread that has ended, and for a window destroyed
// before its message ran.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> queue;
  bool sameThread = false;
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.windows.find(window);
    if (it == registry.windows.end()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    queue = it->second.queue;
    sameThread = it->second.ownerThread == std::this_thread::get_id();
  }
  // On the owning thread the procedure runs immediately, bypassing the queue.
  if (sameThread) return CallProcedure(window, message, wParam, lParam);
  // Lives on this stack frame; the wait below keeps the frame alive until the owner or ReleaseSent
  // sets done.
  SentMessage sent{window, message, wParam, lParam};
  std::unique_lock<std::mutex> lock(queue->mutex);
  if (queue->gone) return 0;
  queue->sent.push_back(&sent);
  queue->changed.notify_all();
  queue->changed.wait(lock, [&] { return sent.done; });
  return sent.result;
}

// Applies only to the calling thread's queue, and a second call before the quit is taken replaces
// the exit code.
void PostQuitMessage(int exitCode) {
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  std::lock_guard<std::mutex> lock(queue->mutex);
  queue->quit = true;
  queue->quitCode = exitCode;
  queue->changed.notify_all();
}

namespace win32_standin {

// A count of zero or less cancels any pending failures; otherwise the error and count replace
// whatever was pending for that call.
void FailNextCalls(FailingCall call, DWORD error, int times) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (times <= 0) {
    registry.failures.erase(call);
  } else {
    registry.failures[call] = {error, times};
  }
}

void ClearFailures() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.failures.clear();
}

// Top-level handles are gathered under the lock, and the sends happen after it is released,
// because SendMessageW takes the lock and may block. Windows destroyed in between are skipped, and
// the count includes windows whose owner had already ended.
int BroadcastDeviceChange(WPARAM event, const DEV_BROADCAST_HDR* data) {
  std::vector<HWND> targets;
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (const auto& entry : registry.windows) {
      if (entry.second.parent == nullptr) targets.push_back(entry.first);
    }
  }
  int reached = 0;
  for (HWND window : targets) {
    if (!IsWindow(window)) continue;
    SendMessageW(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(data));
    ++reached;
  }
  return reached;
}

namespace {

int BroadcastVolume(WPARAM event, char letter) {
  // Either case maps to an index, so 'c' gives index 2 and the mask 0x4; any other character lands
  // outside 0–25 and nothing is sent.
  const int index = (letter >= 'a' && letter <= 'z') ? letter - 'a' : letter - 'A';
  if (index < 0 || index >= 26) return 0;
  DEV_BROADCAST_VOLUME volume{};
  volume.dbcv_size = sizeof(volume);
  volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
  volume.dbcv_unitmask = DWORD{1} << index;
  return BroadcastDeviceChange(event, reinterpret_cast<const DEV_BROADCAST_HDR*>(&volume));
}

}  // namespace

// The drive is set up before the broadcast so receivers see it while handling the arrival. If
// SetDrive fails, nothing is sent and 0 is returned.
int DeliverVolumeArrival(char letter, const std::string& folder, UINT driveType) {
  DriveSetup setup;
  setup.folder = folder;
  setup.type = driveType;
  if (!SetDrive(letter, setup)) return 0;
  return BroadcastVolume(DBT_DEVICEARRIVAL, letter);
}

// Removal is broadcast whatever RemoveDrive does.
int DeliverVolumeRemoval(char letter) {
  RemoveDrive(letter);
  return BroadcastVolume(DBT_DEVICEREMOVECOMPLETE, letter);
}

}  // namespace win32_standin
