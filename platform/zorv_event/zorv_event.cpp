#include "zorv_event.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "access_lists.h"

namespace zorv_event {
namespace {

struct State {
  std::mutex mutex;
  int stderr_level = -1;
  bool file_chosen = false;  // set_log_file named the file; else the per-user default
  std::string file_path;     // the chosen file; empty: none
  bool file_off = false;     // no file, or it could not be used: not tried again
  std::FILE* file = nullptr;
  Sink sink;
  std::time_t stamp_time = -1;
  char stamp[32] = "";
};

State& state() {
  static State* s = new State;  // never destroyed: logging may run during exit
  return *s;
}

// Says once, on standard error, why the log file is not written: the log is
// the only place that would otherwise tell.
void report_unused(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "event log: %s is not written: %s\n", path.c_str(), why.c_str());
}

// The part of a mode that lets others than the owner write.
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

// Opens the per-user log folder, made for the user alone when it is missing.
// Only a folder of the user's own is used: not a link, owned by the user and
// not writable by others (one that others may only read is made private).
// It keeps only what its mode says: no entry that the home's list for new
// files gave it, and no list for new files of its own that would give the
// log such entries. -1 with the reason when it cannot be used.
int open_log_folder(const std::string& dir, std::string& why) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    why = std::string("cannot make its folder: ") + std::strerror(errno);
    return -1;
  }
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    why = errno == ELOOP || errno == ENOTDIR ? "its folder is a link or not a folder"
                                             : std::string("cannot open its folder: ") + std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
    why = "its folder is not a folder";
  } else if (st.st_uid != ::geteuid()) {
    why = "its folder belongs to another user";
  } else if ((st.st_mode & kWritableByOthers) != 0) {
    why = "its folder may be changed by other users";
  } else if (!access_lists::keep_to_mode(fd, why)) {
    why = "cannot keep its folder's access list to its mode: " + why;
  } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
    why = std::string("cannot make its folder private: ") + std::strerror(errno);
  } else {
    return fd;
  }
  ::close(fd);
  return -1;
}

// Opens the log for appending, relative to `dirfd`. A link is never followed
// and nothing but a plain file can make the open wait; only a plain file of
// the user's own with no other name is used (made private when others may
// read it, and keeping only what its mode says). nullptr with the reason
// when it cannot be used.
std::FILE* open_log(int dirfd, const std::string& name, std::string& why) {
  const int fd = ::openat(dirfd, name.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          0600);
  if (fd < 0) {
    why = errno == ELOOP ? "it is a link" : std::string("cannot open it: ") + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "it is not a plain file";
  } else if (st.st_uid != ::geteuid()) {
    why = "it belongs to another user";
  } else if (st.st_nlink != 1) {
    why = "it has other names";
  } else if (!access_lists::keep_to_mode(fd, why)) {
    why = "cannot keep its access list to its mode: " + why;
  } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0) {
    why = std::string("cannot make it private: ") + std::strerror(errno);
  } else if (std::FILE* file = ::fdopen(fd, "a")) {
    return file;
  } else {
    why = std::string("cannot open it: ") + std::strerror(errno);
  }
  ::close(fd);
  return nullptr;
}

// $HOME/.zorv_logs/desk_client.log, or nullptr when there is no home or the
// folder or file is not the user's own.
std::FILE* open_default_log(std::string& path, std::string& why) {
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    why = "there is no home folder";
    return nullptr;
  }
  const std::string dir = std::string(home) + "/.zorv_logs";
  path = dir + "/desk_client.log";
  const int dirfd = open_log_folder(dir, why);
  if (dirfd < 0) return nullptr;
  std::FILE* file = open_log(dirfd, "desk_client.log", why);
  ::close(dirfd);
  return file;
}

std::FILE* open_file_locked(State& s) {
  if (s.file || s.file_off) return s.file;
  std::string why;
  std::string path = s.file_path;
  s.file = s.file_chosen ? open_log(AT_FDCWD, path, why) : open_default_log(path, why);
  if (!s.file) {
    s.file_off = true;  // not tried again on every line
    if (!path.empty()) report_unused(path, why);
  }
  return s.file;
}

// Length of the well-formed UTF-8 character at `i` (1 to 4) that ends by
// `end`, or 0 when the byte there starts none: a stray continuation byte, a
// sequence cut short, an overlong form, a surrogate or a code point past
// U+10FFFF.
size_t utf8_length(const std::string& text, size_t i, size_t end) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (length > end - i) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

// Text from outside (a desktop name, a broker's message) may hold control
// characters that would start a forged line or drive the terminal: C0, DEL
// and the C1 controls (U+0080 to U+009F, 0xC2 0x80 to 0xC2 0x9F in UTF-8).
bool is_control(const std::string& text, size_t i, size_t length) {
  const auto byte = static_cast<unsigned char>(text[i]);
  if (length == 1) return byte < 0x20 || byte == 0x7F;
  return length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

void append_escaped(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: {
      static const char kHex[] = "0123456789abcdef";
      const char code[] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0x0F]};
      out.append(code, sizeof code);
    }
  }
}

// The line as the file and standard error get it, readable back without
// doubt: a backslash doubled, every control character and every byte that is
// not part of well-formed UTF-8 escaped byte by byte, except the final
// newline, which every written line has.
std::string written_line(const std::string& text) {
  const size_t end = !text.empty() && text.back() == '\n' ? text.size() - 1 : text.size();
  std::string out;
  out.reserve(end + 1);
  for (size_t i = 0; i < end;) {
    const size_t length = utf8_length(text, i, end);
    if (length == 0) {
      append_escaped(out, static_cast<unsigned char>(text[i++]));
    } else if (is_control(text, i, length)) {
      for (size_t k = 0; k < length; ++k)
        append_escaped(out, static_cast<unsigned char>(text[i + k]));
      i += length;
    } else if (text[i] == '\\') {
      out += "\\\\";
      ++i;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  out += '\n';
  return out;
}

// Formats once into a buffer on the stack; only a line longer than that is
// formatted a second time, into one of its own size.
std::string format_text(const char* format, va_list args) {
  char small[512];
  va_list copy;
  va_copy(copy, args);
  int needed = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (needed < 0) return std::string(format);
  if (static_cast<size_t>(needed) < sizeof small) return std::string(small, static_cast<size_t>(needed));
  std::string text(static_cast<size_t>(needed), '\0');
  std::vsnprintf(&text[0], text.size() + 1, format, args);
  return text;
}

// The local time stamp of a line, worked out once per second (the
// conversion to local time is the dearest part of a line).
const char* time_stamp_locked(State& s) {
  const std::time_t now = std::time(nullptr);
  if (now != s.stamp_time) {
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(s.stamp, sizeof s.stamp, "%Y-%m-%d %H:%M:%S", &tm);
    s.stamp_time = now;
  }
  return s.stamp;
}

}  // namespace

void log_message(int category, int level, int code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Entry entry{category, level, code, format_text(format ? format : "", args)};
  va_end(args);

  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.sink) s.sink(entry);

  std::FILE* f = open_file_locked(s);
  const bool to_stderr = level <= s.stderr_level;
  if (!f && !to_stderr) return;
  const std::string line = written_line(entry.text);
  if (f) {
    std::fprintf(f, "%s [%d] cat=%d lvl=%d code=%d %s", time_stamp_locked(s), static_cast<int>(::getpid()),
                 category, level, code, line.c_str());
    std::fflush(f);
  }
  if (to_stderr) {
    std::fprintf(stderr, "cat=%d lvl=%d code=%d %s", category, level, code, line.c_str());
  }
}

void set_stderr_level(int level) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.stderr_level = level;
}

void set_log_file(const std::string& path) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
  s.file_chosen = true;
  s.file_path = path;
  s.file_off = path.empty();
}

void use_default_log_file() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
  s.file_chosen = false;
  s.file_path.clear();
  s.file_off = false;
}

void set_sink(Sink sink) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.sink = std::move(sink);
}

}  // namespace zorv_event
