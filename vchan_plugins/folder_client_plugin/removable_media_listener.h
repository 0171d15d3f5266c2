// The local drives to announce, and the hidden window that hears of volumes
// arriving and going while the plug-in runs.
#ifndef VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_REMOVABLE_MEDIA_LISTENER_H
#define VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_REMOVABLE_MEDIA_LISTENER_H

#include <mutex>
#include <vector>

#include <boost/thread/thread.hpp>

#include "logger.h"
#include "wide_text.h"
#include "win32_window.h"

// Told of every volume that arrives or goes ("E:", no backslash).
class IUsbNotificationTarget {
 public:
  virtual void MountVolume(const WideString& path) = 0;
  virtual void UnmountVolume(const WideString& path) = 0;

 protected:
  ~IUsbNotificationTarget() = default;
};

// Root paths ("D:\") of the local drives to announce, in letter order:
// every drive but A and B, except a CD-ROM drive without a readable disc.
std::vector<WideString> EnumerateLocalDrives();

// Owns a hidden top-level window on a thread of its own and tells the target
// of each volume in a device arrival or removal broadcast.
class RemovableMediaListener {
 public:
  static constexpr WCHAR kWindowClassName[] = u"RemovableMediaListenerWindowClass";

  RemovableMediaListener(LoggerPtr logger, IUsbNotificationTarget* target);
  // Stops the thread, so no message reaches a destroyed listener.
  ~RemovableMediaListener();
  RemovableMediaListener(const RemovableMediaListener&) = delete;
  RemovableMediaListener& operator=(const RemovableMediaListener&) = delete;

  // Starts the thread that creates the window and runs its message loop.
  void Start();
  // Ends the loop, destroys the window, unregisters the class and joins the
  // thread. Safe to call more than once, and before the window exists.
  void Stop();

  static LRESULT CALLBACK ListenerWindowProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam);

 private:
  void ThreadMain();
  HWND CreateListenerWindow();
  void RunMessageLoop(HWND window);
  void OnDeviceChange(WPARAM event, const DEV_BROADCAST_HDR* data);

  LoggerPtr m_logger;
  IUsbNotificationTarget* m_target;
  boost::thread m_thread;
  bool m_classRegistered = false;  // by the listener's thread only
  std::mutex m_mutex;  // guards the two below
  HWND m_window = nullptr;
  bool m_stopRequested = false;
};

#endif  // VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_REMOVABLE_MEDIA_LISTENER_H
