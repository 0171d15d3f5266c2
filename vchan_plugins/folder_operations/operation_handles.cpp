/*
 * Keeps one process-wide table that maps a 64-bit context, the handle's 32-bit value widened with
 * its sign, to a shared entry for each opened handle, guarded by one mutex. RegisterHandle adds an
 * entry and LookUpHandle hands out a shared copy of it. Closing takes the entry out of the table
 * first, then waits for exclusive use of it before dropping its lock count and closing the handle.
 * CountLock and LockGone keep a per-handle and a process-wide count of byte-range locks, both
 * capped.
 */
#include "operation_handles.h"

#include <sys/resource.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "win32_errors.h"
#include "win32_files.h"

namespace {

struct Table {
  std::mutex mutex;
  std::unordered_map<ULONG64, std::shared_ptr<OpenedHandle>> handles;
};

Table& Handles() {
  static Table table;
  return table;
}

// Process-wide count of counted locks over every handle, raised and lowered without the table
// mutex.
std::atomic<size_t>& AllLocks() {
  static std::atomic<size_t> count{0};
  return count;
}

// The locks of a handle that is closed went with it.
void ForgetLocks(OpenedHandle& entry) { AllLocks() -= entry.locks.exchange(0); }

// For example, the value 0x80000001 becomes 0xFFFFFFFF80000001, while 0x00000010 stays 0x10.
ULONG64 ContextOf(HANDLE handle) {
  // The handle's 32-bit value widened with its sign, as it travels.
  auto value = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(handle));
  return static_cast<ULONG64>(static_cast<LONG64>(static_cast<LONG>(value)));
}

}  // namespace

size_t MostOpenHandles() {
  // Read each time: the host may change its limit while the plug-in runs.
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return kMostOpenHandles;
  }
  // Half the soft descriptor limit, never above kMostOpenHandles: a limit of 1024 allows 512.
  return std::min<size_t>(kMostOpenHandles, static_cast<size_t>(limit.rlim_cur / 2));
}

// Only a check: another thread may fill the table before RegisterHandle runs, which checks again.
bool HandleRoom() {
  if (RegisteredHandleCount() < MostOpenHandles()) return true;
  SetLastError(ERROR_TOO_MANY_OPEN_FILES);
  return false;
}

ULONG64 RegisterHandle(HANDLE handle) {
  ULONG64 context = ContextOf(handle);
  const size_t most = MostOpenHandles();
  Table& table = Handles();
  {
    std::lock_guard<std::mutex> guard(table.mutex);
    // A full table and a context already present are both refused. The handle is then closed, so
    // the caller owns nothing on a 0 return.
    if (table.handles.size() < most && table.handles.count(context) == 0) {
      auto entry = std::make_shared<OpenedHandle>();
      entry->handle = handle;
      table.handles.emplace(context, std::move(entry));
      return context;
    }
  }
  CloseHandle(handle);
  SetLastError(ERROR_TOO_MANY_OPEN_FILES);
  return 0;
}

ContextHandle LookUpHandle(ULONG64 context, std::shared_ptr<OpenedHandle>& entry) {
  // Only the low 32 bits are tested: 0 and all ones mean the operation carries no handle, not a
  // forged one.
  auto low = static_cast<DWORD>(context & 0xFFFFFFFFU);
  if (low == 0 || low == 0xFFFFFFFFU) {
    return ContextHandle::kNone;
  }
  Table& table = Handles();
  std::lock_guard<std::mutex> guard(table.mutex);
  auto it = table.handles.find(context);
  if (it == table.handles.end()) {
    return ContextHandle::kForged;
  }
  // The shared copy keeps the entry alive for the caller even if another thread closes it
  // meanwhile.
  entry = it->second;
  return ContextHandle::kOpen;
}

BOOL CloseRegisteredHandle(ULONG64 context) {
  std::shared_ptr<OpenedHandle> entry;
  {
    Table& table = Handles();
    std::lock_guard<std::mutex> guard(table.mutex);
    auto it = table.handles.find(context);
    if (it == table.handles.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    entry = std::move(it->second);
    table.handles.erase(it);
  }
  // Waits until every user holding the entry's use lock has finished, so the handle is never
  // closed under a running call.
  std::unique_lock<std::shared_mutex> alone(entry->use);
  ForgetLocks(*entry);
  return CloseHandle(entry->handle);
}

size_t CloseAllRegisteredHandles() {
  std::unordered_map<ULONG64, std::shared_ptr<OpenedHandle>> open;
  {
    Table& table = Handles();
    std::lock_guard<std::mutex> guard(table.mutex);
    // Swapping empties the table at once, so the closing below runs without the table lock and the
    // count returned is of those taken.
    open.swap(table.handles);
  }
  for (auto& entry : open) {
    std::unique_lock<std::shared_mutex> alone(entry.second->use);
    ForgetLocks(*entry.second);
    CloseHandle(entry.second->handle);
  }
  return open.size();
}

size_t RegisteredHandleCount() {
  Table& table = Handles();
  std::lock_guard<std::mutex> guard(table.mutex);
  return table.handles.size();
}

bool CountLock(OpenedHandle& entry) {
  // Both counts are raised first and lowered again when either was full, so
  // that racing locks never pass a cap together.
  const bool handleRoom = entry.locks.fetch_add(1) < kMostLocksPerHandle;
  const bool allRoom = AllLocks().fetch_add(1) < kMostLocks;
  if (handleRoom && allRoom) return true;
  --entry.locks;
  --AllLocks();
  SetLastError(ERROR_NOT_ENOUGH_QUOTA);
  return false;
}

// Undoes one successful CountLock on both counts.
void LockGone(OpenedHandle& entry) {
  --entry.locks;
  --AllLocks();
}
