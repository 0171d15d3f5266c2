#include "vchan_logger.h"

#include <cstdio>
#include <sstream>

#include <boost/thread/thread.hpp>

VChanLogger::VChanLogger(const VChanHostApi* hostApi, std::string channelName)
    : m_hostApi(hostApi), m_channelName(std::move(channelName)) {}

std::string VChanLogger::FormatLine(const char* format, va_list args) {
  char text[kMaxTextLength + 1];
  // vsnprintf never writes past the buffer: a longer text is cut.
  const int written = std::vsnprintf(text, sizeof text, format ? format : "", args);
  if (written < 0) text[0] = 0;
  // The thread's part, as Boost prints its identifier ("{Not-any-thread}"
  // for a thread it has none for), is made once per thread: a stream per
  // line cost more than the rest of the line. Plain characters, so that no
  // thread's exit has to run code of this library.
  thread_local char prefix[64];
  thread_local std::size_t prefixLength = 0;
  if (prefixLength == 0) {
    std::ostringstream id;
    id << '<' << boost::this_thread::get_id() << "> ";
    const std::string made = id.str();
    prefixLength = made.copy(prefix, sizeof prefix);
  }
  std::string line(prefix, prefixLength);
  line += text;
  return line;
}

void VChanLogger::Write(Level level, const char* format, va_list args) {
  if (m_hostApi == nullptr || m_hostApi->log == nullptr) return;
  const std::string line = FormatLine(format, args);
  m_hostApi->log(m_channelName.c_str(), level, 0, line.c_str());
}

#define VCHAN_LOGGER_METHOD(method, level) \
  void VChanLogger::method(const char* format, ...) { \
    va_list args;                                     \
    va_start(args, format);                           \
    Write(level, format, args);                       \
    va_end(args);                                     \
  }

VCHAN_LOGGER_METHOD(LogDetail, kDetail)
VCHAN_LOGGER_METHOD(LogInfo, kInfo)
VCHAN_LOGGER_METHOD(LogError, kError)
VCHAN_LOGGER_METHOD(LogCritical, kCritical)
