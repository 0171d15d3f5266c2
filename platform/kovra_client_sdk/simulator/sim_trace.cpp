#include "sim_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>

namespace kovra_sim {
namespace {

// Opens the file for writing without following a link and without waiting
// on a FIFO, keeps it only when it is a regular file, then empties it and
// makes it the user's alone. -1 when refused.
int open_private(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fchmod(fd, 0600) != 0 || ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

Trace::~Trace() {
  if (m_file) std::fclose(m_file);
}

bool Trace::open(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
  if (path.empty()) return true;
  const int fd = open_private(path);
  if (fd < 0) return false;
  m_file = ::fdopen(fd, "w");
  if (!m_file) ::close(fd);
  return m_file != nullptr;
}

void Trace::line(const char* format, ...) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_file) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(m_file, format, args);
  va_end(args);
  std::fputc('\n', m_file);
  std::fflush(m_file);
}

}  // namespace kovra_sim
