// The maker's event-log library, as the client calls it: one printf-style
// function behind the mZORV_EVENT_LOG_MESSAGE macro.
//
// This stand-in writes every line to a log file in a per-user folder
// ($HOME/.zorv_logs/desk_client.log) and, up to a chosen level, to standard
// error. Tests install a sink to see the lines as records.
#pragma once

#include <functional>
#include <string>

namespace zorv_event {

struct Entry {
  int category;
  int level;
  int code;
  std::string text;
};

// Formats and delivers one line. Thread-safe.
void log_message(int category, int level, int code, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Lines at or below this level also go to standard error (-1: none, default).
void set_stderr_level(int level);

// Where the log file goes; empty turns the file off. Default: the per-user
// folder above, created on first use.
void set_log_file(const std::string& path);

// A sink sees every line after formatting; an empty function removes it.
using Sink = std::function<void(const Entry&)>;
void set_sink(Sink sink);

}  // namespace zorv_event

#define mZORV_EVENT_LOG_MESSAGE(category, level, code, ...) \
  ::zorv_event::log_message((category), (level), (code), __VA_ARGS__)
