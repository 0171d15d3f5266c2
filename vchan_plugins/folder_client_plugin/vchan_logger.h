// Logger that hands every line to the virtual-channel host's log function.
#ifndef VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_VCHAN_LOGGER_H
#define VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_VCHAN_LOGGER_H

#include <cstdarg>
#include <string>

#include "logger.h"
#include "vchan_host_api.h"

class VChanLogger : public ILogger {
 public:
  // Host levels of the four methods.
  enum Level { kCritical = 0, kError = 1, kInfo = 2, kDetail = 3 };
  // Longest formatted text, in bytes; longer texts are cut there.
  static constexpr size_t kMaxTextLength = 255;

  VChanLogger(const VChanHostApi* hostApi, std::string channelName);

  void LogDetail(const char* format, ...) override PLUGIN_LOG_FORMAT(2, 3);
  void LogInfo(const char* format, ...) override PLUGIN_LOG_FORMAT(2, 3);
  void LogError(const char* format, ...) override PLUGIN_LOG_FORMAT(2, 3);
  void LogCritical(const char* format, ...) override PLUGIN_LOG_FORMAT(2, 3);

  // "<thread id> text" as the host receives it, with the text cut to
  // kMaxTextLength bytes.
  static std::string FormatLine(const char* format, va_list args);

 private:
  void Write(Level level, const char* format, va_list args);

  const VChanHostApi* m_hostApi;
  std::string m_channelName;
};

#endif  // VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_VCHAN_LOGGER_H
