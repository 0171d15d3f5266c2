// The maker's event-log library, as the client calls it: one printf-style
// function behind the mZORV_EVENT_LOG_MESSAGE macro.
//
// This stand-in writes every line to a log file in a per-user folder
// ($HOME/.zorv_logs/desk_client.log) and, up to a chosen level, to standard
// error. Tests install a sink to see the lines as records.
//
// The folder and the file are the user's own: the folder is made private to
// the user when missing, and both keep only what their modes say (no entry
// of an extended access list, none of a list for new files); a folder or
// file that is a link, belongs to another user, may be changed by others or
// is not a plain folder or file (a file with a second name, too) is never
// written, and standard error says so once.
// Lines carry text from outside (desktop names, brokers' messages), so the
// file and standard error get every control character of a line escaped
// ("\n", "\x1b"), except its final newline: no text starts a line of its
// own or reaches the terminal. The sink sees the text as formatted.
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
// Back to the default: the per-user folder, found from HOME at the next line.
void use_default_log_file();

// A sink sees every line after formatting; an empty function removes it.
using Sink = std::function<void(const Entry&)>;
void set_sink(Sink sink);

}  // namespace zorv_event

#define mZORV_EVENT_LOG_MESSAGE(category, level, code, ...) \
  ::zorv_event::log_message((category), (level), (code), __VA_ARGS__)
