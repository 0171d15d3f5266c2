// A read whose data goes from the file straight to where its reply is
// written: the checks and a first slice of data are done at once, the rest is
// read slice by slice as the reply is written, so that a reply of any length
// needs no buffer of its length.
#ifndef VCHAN_PLUGINS_FOLDER_OPERATIONS_READ_REPLY_H
#define VCHAN_PLUGINS_FOLDER_OPERATIONS_READ_REPLY_H

#include <cstddef>
#include <memory>
#include <string>

#include "operation_records.h"

class ILogger;
class HandleInUse;
class OwnHandle;

class ReadReply {
 public:
  // Carries out the operation's checks, takes its handle (held until the
  // reply is gone) and reads up to `firstSlice` bytes of data; the rest is
  // read in slices of `slice` bytes (firstSlice when 0) as it is asked for:
  // one call per slice, not per part, into one buffer reused. A read refused
  // or failing here has its status and no data, as ever; a file shorter than
  // its size said gives the bytes read. Throws PathRefused for a refused path.
  ReadReply(const ReadFileOperation& operation, ILogger& logger, std::size_t firstSlice, std::size_t slice = 0);
  ~ReadReply();
  ReadReply(const ReadReply&) = delete;
  ReadReply& operator=(const ReadReply&) = delete;

  // The result: status, record and bytesRead; its data is left empty.
  const ReadFileOperationResult& Result() const { return m_result; }
  std::size_t DataLength() const { return m_result.bytesRead; }

  // Writes data bytes [at, at + length) into `dest`, from the slice read
  // last or, beyond it, the next one read from the file. The length is announced before the data, so once the
  // file comes up short or a read fails the rest is zeros: false from then
  // on, with FailedAt() (the file offset) and Failure() (the cause) set.
  bool ReadData(char* dest, std::size_t at, std::size_t length);
  bool Failed() const { return !m_failure.empty(); }
  const std::string& Failure() const { return m_failure; }
  long long FailedAt() const { return m_failedAt; }

  // The first slice (the whole data when `firstSlice` covered it), taken out.
  std::string TakeFirstSlice() { return std::move(m_window); }

 private:
  bool Refill(std::size_t at);

  ReadFileOperationResult m_result;
  std::unique_ptr<HandleInUse> m_held;
  std::unique_ptr<OwnHandle> m_own;
  HANDLE m_handle = nullptr;
  long long m_offset = 0;
  std::string m_window;        // data bytes [m_windowAt, m_windowAt + size)
  std::size_t m_windowAt = 0;
  std::size_t m_windowSize = 1;
  std::string m_failure;
  long long m_failedAt = 0;
};

#endif  // VCHAN_PLUGINS_FOLDER_OPERATIONS_READ_REPLY_H
