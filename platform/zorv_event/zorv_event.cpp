#include "zorv_event.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace zorv_event {
namespace {

struct State {
  std::mutex mutex;
  int stderr_level = -1;
  bool file_chosen = false;
  std::string file_path;
  std::FILE* file = nullptr;
  Sink sink;
  std::time_t stamp_time = -1;
  char stamp[32] = "";
};

State& state() {
  static State* s = new State;  // never destroyed: logging may run during exit
  return *s;
}

std::string default_log_path() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::string();
  std::string dir = std::string(home) + "/.zorv_logs";
  ::mkdir(dir.c_str(), 0700);
  return dir + "/desk_client.log";
}

std::FILE* open_file_locked(State& s) {
  if (!s.file_chosen) {
    s.file_chosen = true;
    s.file_path = default_log_path();
  }
  if (!s.file && !s.file_path.empty()) {
    s.file = std::fopen(s.file_path.c_str(), "a");
    if (s.file) ::fchmod(fileno(s.file), 0600);
    else s.file_path.clear();  // do not retry on every line
  }
  return s.file;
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

  bool ends_with_newline = !entry.text.empty() && entry.text.back() == '\n';
  const char* newline = ends_with_newline ? "" : "\n";
  if (std::FILE* f = open_file_locked(s)) {
    std::fprintf(f, "%s [%d] cat=%d lvl=%d code=%d %s%s", time_stamp_locked(s), static_cast<int>(::getpid()),
                 category, level, code, entry.text.c_str(), newline);
    std::fflush(f);
  }
  if (level <= s.stderr_level) {
    std::fprintf(stderr, "cat=%d lvl=%d code=%d %s%s", category, level, code, entry.text.c_str(),
                 newline);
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
}

void set_sink(Sink sink) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.sink = std::move(sink);
}

}  // namespace zorv_event
