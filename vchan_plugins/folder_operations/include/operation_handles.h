// The handles the plug-in opened for the peer and has not closed yet. The
// peer names them by the Context of its operations; a value that names none
// of them reaches no handle at all.
#ifndef VCHAN_PLUGINS_FOLDER_OPERATIONS_OPERATION_HANDLES_H
#define VCHAN_PLUGINS_FOLDER_OPERATIONS_OPERATION_HANDLES_H

#include <atomic>
#include <cstddef>
#include <memory>
#include <shared_mutex>

#include "win32_types.h"

struct OpenedHandle {
  HANDLE handle;
  // Transfers at explicit offsets share it; steps that move the position and
  // then use it, and closing, hold it alone, so two operations on one handle
  // never interleave a position with a transfer.
  std::shared_mutex use;
  // Byte-range locks the peer holds through it.
  std::atomic<size_t> locks{0};
};

// How an operation's Context stands.
enum class ContextHandle { kNone, kOpen, kForged };

// The most handles open at once; a peer that never closes cannot take every
// descriptor of the process.
constexpr size_t kMostOpenHandles = 4096;

// The most handles the peer may hold now: kMostOpenHandles, and at most half
// the process's descriptor limit, so that the host keeps the other half.
size_t MostOpenHandles();

// Whether another handle may be opened for the peer; when not, the last
// error is ERROR_TOO_MANY_OPEN_FILES (a full handle table). Checked before
// opening, so that a refused open changes nothing on disk.
bool HandleRoom();

// The Context value for a handle just opened (widened with its sign), or 0
// when the table is full (the handle is then closed).
ULONG64 RegisterHandle(HANDLE handle);

// Byte-range locks held through one handle, and through all of them: a
// peer that never unlocks cannot make each further lock cost more and more.
constexpr size_t kMostLocksPerHandle = 1024;
constexpr size_t kMostLocks = 8192;

// Counts a lock about to be taken through the handle; false (last error
// ERROR_NOT_ENOUGH_QUOTA) when either cap is reached. A lock that is then
// not taken, or is released, is given back with LockGone.
bool CountLock(OpenedHandle& entry);
void LockGone(OpenedHandle& entry);

// kNone when the low 32 bits are 0 or all ones; kOpen with the entry when the
// whole value is one the plug-in handed out and has not closed; else kForged.
ContextHandle LookUpHandle(ULONG64 context, std::shared_ptr<OpenedHandle>& entry);

// Takes the handle out of the table, waits for operations still using it and
// closes it. ERROR_INVALID_HANDLE (last error) for a value that names no open
// handle.
BOOL CloseRegisteredHandle(ULONG64 context);

// Closes every handle still open for the peer (the plug-in is exiting and
// its workers have stopped); returns how many there were.
size_t CloseAllRegisteredHandles();

size_t RegisteredHandleCount();

#endif  // VCHAN_PLUGINS_FOLDER_OPERATIONS_OPERATION_HANDLES_H
