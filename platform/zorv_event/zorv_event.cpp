#include "zorv_event.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

namespace zorv_event {
namespace {

struct State {
  std::mutex mutex;
  int stderr_level = -1;
  bool file_chosen = false;
  std::string file_path;
  std::FILE* file = nullptr;
  Sink sink;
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

std::string format_text(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (needed < 0) return std::string(format);
  std::vector<char> buffer(static_cast<size_t>(needed) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  return std::string(buffer.data(), static_cast<size_t>(needed));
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

  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);

  bool ends_with_newline = !entry.text.empty() && entry.text.back() == '\n';
  const char* newline = ends_with_newline ? "" : "\n";
  if (std::FILE* f = open_file_locked(s)) {
    std::fprintf(f, "%s [%d] cat=%d lvl=%d code=%d %s%s", stamp, static_cast<int>(::getpid()),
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
