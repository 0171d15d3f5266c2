// The handles an operation works on: one the peer opened earlier, held for
// the operation's length, or one the operation opens for itself.
#ifndef VCHAN_PLUGINS_FOLDER_OPERATIONS_HELD_HANDLE_H
#define VCHAN_PLUGINS_FOLDER_OPERATIONS_HELD_HANDLE_H

#include <memory>
#include <mutex>
#include <shared_mutex>

#include "operation_handles.h"
#include "win32_errors.h"
#include "win32_files.h"

constexpr INT32 kForgedHandleStatus = -static_cast<INT32>(ERROR_INVALID_HANDLE);

// The handle an operation's Context names, held for the operation's length:
// shared for transfers at explicit offsets, alone for steps that use the
// handle's position.
class HandleInUse {
 public:
  HandleInUse(ULONG64 context, bool alone) {
    m_state = LookUpHandle(context, m_entry);
    if (m_state == ContextHandle::kOpen) {
      if (alone) {
        m_alone = std::unique_lock<std::shared_mutex>(m_entry->use);
      } else {
        m_shared = std::shared_lock<std::shared_mutex>(m_entry->use);
      }
    }
  }
  bool none() const { return m_state == ContextHandle::kNone; }
  bool forged() const { return m_state == ContextHandle::kForged; }
  HANDLE handle() const { return m_entry->handle; }
  OpenedHandle& entry() const { return *m_entry; }
  // Without a usable handle, sets the result's status and says so: a handle
  // the plug-in never opened (or has closed) is invalid, none at all fails.
  template <typename Result>
  bool Refuse(Result& result) const {
    if (!forged() && !none()) return false;
    result.status = forged() ? kForgedHandleStatus : -1;
    return true;
  }

 private:
  ContextHandle m_state;
  std::shared_ptr<OpenedHandle> m_entry;
  std::unique_lock<std::shared_mutex> m_alone;
  std::shared_lock<std::shared_mutex> m_shared;
};

// A handle opened by one operation for itself, closed when it ends.
class OwnHandle {
 public:
  explicit OwnHandle(HANDLE handle) : m_handle(handle) {}
  ~OwnHandle() {
    if (valid()) {
      CloseHandle(m_handle);
    }
  }
  OwnHandle(const OwnHandle&) = delete;
  OwnHandle& operator=(const OwnHandle&) = delete;
  bool valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
  HANDLE get() const { return m_handle; }

 private:
  HANDLE m_handle;
};

// The position of a transfer at an explicit offset.
inline OVERLAPPED At(LONGLONG offset) {
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(static_cast<ULONGLONG>(offset) & 0xFFFFFFFFU);
  overlapped.OffsetHigh = static_cast<DWORD>(static_cast<ULONGLONG>(offset) >> 32);
  return overlapped;
}

#endif  // VCHAN_PLUGINS_FOLDER_OPERATIONS_HELD_HANDLE_H
