/*
 * Answers a read in pieces. The constructor checks the request, uses the registered handle or,
 * when none is given, opens the file by path. It then fixes how many bytes are announced and reads
 * a first slice into a window. ReadData copies any later range out of the window, refilling it
 * from the file at the position asked. Execute uses a first slice that holds the whole read.
 */
#include "read_reply.h"

#include <algorithm>
#include <cstring>

#include "held_handle.h"
#include "local_path.h"
#include "logger.h"
#include "operation_execute.h"

ReadReply::ReadReply(const ReadFileOperation& operation, ILogger& logger, std::size_t firstSlice,
                     std::size_t slice) {
  LocalPath path = BuildLocalPath(operation, operation.fileName);
  m_result.fileInfo = operation.fileInfo;
  if (operation.bufferLength > kLargestRead) {
    logger.LogError("Refused a read of %u bytes: more than %u", operation.bufferLength, kLargestRead);
    m_result.status = -1;
    return;
  }
  m_held = std::make_unique<HandleInUse>(operation.fileInfo.Context, false);
  if (m_held->forged()) {
    m_result.status = kForgedHandleStatus;
    return;
  }
  // A file of its own is opened only when the operation names no handle; otherwise OwnHandle holds
  // an invalid value.
  m_own = std::make_unique<OwnHandle>(m_held->none() ? CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                                   nullptr, OPEN_EXISTING, 0, nullptr)
                                                     : INVALID_HANDLE_VALUE);
  if (m_held->none() && !m_own->valid()) {
    m_result.status = -1;
    return;
  }
  m_handle = m_held->none() ? m_own->get() : m_held->handle();
  if (operation.offset < 0) {
    m_result.status = -1;  // no position before the start
    return;
  }
  m_offset = operation.offset;
  // Only as many bytes as the file still holds are announced. Without a
  // size the length is known only once read, so the whole read is the slice.
  LARGE_INTEGER size;
  DWORD wanted = operation.bufferLength;
  if (GetFileSizeEx(m_handle, &size)) {
    // Size 100, offset 40, 200 bytes asked gives 60; offset 150 gives 0.
    LONGLONG left = size.QuadPart - operation.offset;
    wanted = left <= 0 ? 0 : static_cast<DWORD>(std::min<LONGLONG>(left, wanted));
  } else {
    firstSlice = wanted;
  }
  m_windowSize = std::max<std::size_t>(1, slice != 0 ? slice : firstSlice);
  m_window.resize(std::min<std::size_t>(wanted, firstSlice));
  DWORD read = 0;
  OVERLAPPED at = At(m_offset);
  // An empty window passes no buffer and a length of 0.
  if (!ReadFile(m_handle, m_window.empty() ? nullptr : &m_window[0], static_cast<DWORD>(m_window.size()), &read,
                &at)) {
    m_window.clear();
    m_result.status = -1;
    return;
  }
  // Nothing has gone out yet: a file that ends early gives what it holds.
  if (read < m_window.size()) {
    m_window.resize(read);
    wanted = read;
  }
  m_result.bytesRead = wanted;
}

ReadReply::~ReadReply() = default;

bool ReadReply::ReadData(char* dest, std::size_t at, std::size_t length) {
  while (length > 0 && !Failed()) {
    if (at < m_windowAt || at >= m_windowAt + m_window.size()) {
      if (!Refill(at)) break;
    }
    // Window at 0 holding 4 bytes, at 3, length 5: one byte is copied, then the window is refilled
    // at 4.
    const std::size_t n = std::min(length, m_windowAt + m_window.size() - at);
    std::memcpy(dest, m_window.data() + (at - m_windowAt), n);
    dest += n;
    at += n;
    length -= n;
  }
  // After a failure the bytes still owed are zeroed, so dest is always filled to the full length
  // asked.
  std::memset(dest, 0, length);
  return !Failed();
}

bool ReadReply::Refill(std::size_t at) {
  // The window's storage is reused: resizing within it allocates nothing.
  m_window.resize(std::min(m_windowSize, DataLength() - at));
  DWORD read = 0;
  OVERLAPPED position = At(m_offset + static_cast<long long>(at));
  if (!ReadFile(m_handle, &m_window[0], static_cast<DWORD>(m_window.size()), &read, &position)) {
    m_failure = "read failed with error " + std::to_string(GetLastError());
    read = 0;
  } else if (read == 0) {
    // A read of 0 bytes means the file is shorter than the length announced, so it counts as a
    // failure.
    m_failure = "the file ended early";
  }
  m_window.resize(read);
  m_windowAt = at;
  if (Failed()) m_failedAt = m_offset + static_cast<long long>(at);
  return !Failed();
}

std::unique_ptr<ReadFileOperationResult> Execute(const ReadFileOperation& operation, ILogger& logger) {
  // bufferLength is at most kLargestRead and the announced length never exceeds it, so the first
  // slice carries all the data.
  ReadReply reply(operation, logger, kLargestRead);
  auto result = std::make_unique<ReadFileOperationResult>(reply.Result());
  result->data = reply.TakeFirstSlice();
  return result;
}
