#include "plugin_entry_points.h"

#include <exception>
#include <memory>
#include <shared_mutex>

#include "remote_fs_client_plugin.h"

namespace {

// Longest path the drive entries read before giving up on finding its end.
constexpr size_t kLongestDrivePath = 32767;

// The process-wide plug-in. Drive requests hold the lock shared while they
// use it, so exit (which takes it exclusively to clear the pointer) never
// frees the plug-in under a request running on another host thread.
std::shared_mutex g_pluginLock;
RemoteFsClientPlugin* g_plugin = nullptr;
bool g_initializing = false;

bool ReadPath(const WCHAR* path, WideString* out) {
  if (path == nullptr) return false;
  size_t length = 0;
  while (path[length] != 0) {
    if (++length > kLongestDrivePath) return false;
  }
  out->assign(path, length);
  return true;
}

template <class Request>
void WithPlugin(Request request) {
  std::shared_lock<std::shared_mutex> lock(g_pluginLock);
  if (g_plugin == nullptr) return;
  try {
    request(*g_plugin);
  } catch (const std::exception&) {
    // Nothing may cross back into the host.
  }
}

}  // namespace

extern "C" {

INT kovra_vchan_plugin_client_init(const VChanHostApi* hostApi, void* unused, void** pluginHandle) {
  (void)unused;
  if (hostApi == nullptr || pluginHandle == nullptr) return 0;
  {
    std::unique_lock<std::shared_mutex> lock(g_pluginLock);
    if (g_plugin != nullptr || g_initializing) return 0;  // one plug-in per process
    g_initializing = true;
  }
  // Built without the lock: the host may call back (even into the drive
  // entries) while the plug-in registers; until init returns those find no
  // plug-in and do nothing.
  std::unique_ptr<RemoteFsClientPlugin> plugin;
  try {
    plugin = std::make_unique<RemoteFsClientPlugin>();
    if (!plugin->Initialize(hostApi)) plugin.reset();
  } catch (const std::exception&) {
    plugin.reset();
  }
  std::unique_lock<std::shared_mutex> lock(g_pluginLock);
  g_initializing = false;
  if (!plugin) return 0;
  g_plugin = plugin.release();
  *pluginHandle = g_plugin;
  return 1;
}

INT kovra_vchan_plugin_client_exit(void* pluginHandle) {
  RemoteFsClientPlugin* plugin = nullptr;
  {
    std::unique_lock<std::shared_mutex> lock(g_pluginLock);
    if (pluginHandle == nullptr || pluginHandle != g_plugin) return 0;
    plugin = g_plugin;
    g_plugin = nullptr;
  }
  INT result = 0;
  try {
    result = plugin->Shutdown();
  } catch (const std::exception&) {
    result = 0;
  }
  delete plugin;
  return result;
}

void kovra_vchan_plugin_client_mount_drive(const WCHAR* path) {
  WideString text;
  if (!ReadPath(path, &text)) return;
  WithPlugin([&](RemoteFsClientPlugin& plugin) { plugin.SendMountRequest(text); });
}

void kovra_vchan_plugin_client_unmount_drive(const WCHAR* path) {
  WideString text;
  if (!ReadPath(path, &text)) return;
  WithPlugin([&](RemoteFsClientPlugin& plugin) { plugin.SendUnmountRequest(text); });
}

}  // extern "C"
