// Windows, window classes and message queues of the Win32 stand-in: enough
// for a hidden window that receives device-change broadcasts on a thread of
// its own and a message loop that pumps it.
//
// Each thread has its own message queue, made on first use. A window
// belongs to the thread that created it; only that thread may destroy it,
// and its messages reach only that thread's GetMessageW. A message sent from
// another thread waits in the owner's queue until the owner's GetMessageW
// runs the window procedure, and the sender waits for the result (as the
// system does for broadcasts). When a thread ends, its windows go with it.
#pragma once

#include <cstdint>
#include <string>

#include "win32_errors.h"
#include "win32_types.h"

struct HICON__;
typedef HICON__* HICON;
typedef HICON HCURSOR;
struct HBRUSH__;
typedef HBRUSH__* HBRUSH;

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
};

struct POINT {
  LONG x;
  LONG y;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

// Header shared by every device-change record.
struct DEV_BROADCAST_HDR {
  DWORD dbch_size;
  DWORD dbch_devicetype;
  DWORD dbch_reserved;
};

// A logical volume that arrived or went: bit i of the unit mask is drive 'A' + i.
struct DEV_BROADCAST_VOLUME {
  DWORD dbcv_size;
  DWORD dbcv_devicetype;
  DWORD dbcv_reserved;
  DWORD dbcv_unitmask;
  WORD dbcv_flags;
};

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_USER = 0x0400;

constexpr DWORD DBT_DEVTYP_OEM = 0x0000;
constexpr DWORD DBT_DEVTYP_PORT = 0x0003;
constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 0x0005;
constexpr WORD DBTF_MEDIA = 0x0001;

constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr int GWLP_USERDATA = -21;

// The calling process's main module for a null name; null (and
// ERROR_MOD_NOT_FOUND) for any other name.
HMODULE GetModuleHandleW(LPCWSTR moduleName);

// Fails with ERROR_INVALID_PARAMETER for a wrong cbSize, no procedure or no
// name, and ERROR_CLASS_ALREADY_EXISTS for a name already registered.
ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
// Fails with ERROR_CLASS_DOES_NOT_EXIST, or ERROR_CLASS_HAS_WINDOWS while a
// window of the class exists.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* windowClass);

// No creation messages are sent. Fails with ERROR_CANNOT_FIND_WND_CLASS.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
// Sends WM_DESTROY and WM_NCDESTROY, then forgets the window; messages still
// waiting for it are dropped and their senders released. Only the owning
// thread may destroy a window (ERROR_ACCESS_DENIED otherwise).
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
// First top-level window whose class (and title, when given) match.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrW(HWND window, int index);

// Waits for a message of the calling thread's queue; messages sent from
// other threads are handed to their window procedure meanwhile. Returns 0
// for WM_QUIT (whatever the filter), -1 with ERROR_INVALID_WINDOW_HANDLE
// when the filter names a window that does not exist, else non-zero.
BOOL GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageW(const MSG* message);
// WM_CLOSE destroys the window; every other message gives 0.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

namespace win32_standin {

// Calls whose next use can be made to fail, for tests of failure paths.
enum class FailingCall { RegisterClassExW, CreateWindowExW, GetMessageW };

// The next `times` calls of `call` (on any thread) fail with `error`.
void FailNextCalls(FailingCall call, DWORD error, int times = 1);
// Drops every pending failure.
void ClearFailures();

// Sends WM_DEVICECHANGE with `event` and `data` to every top-level window,
// as the system does, and waits until each has handled it. Returns how many
// windows it reached.
int BroadcastDeviceChange(WPARAM event, const DEV_BROADCAST_HDR* data);

// A volume appears: the drive enters the drive table, then the arrival of a
// volume with that one unit is broadcast.
int DeliverVolumeArrival(char letter, const std::string& folder, UINT driveType);
// A volume goes: the drive leaves the table, then the removal is broadcast.
int DeliverVolumeRemoval(char letter);

}  // namespace win32_standin
