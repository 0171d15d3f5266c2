// The plug-in's logger: four printf-style methods, most detailed first. The
// host records them at levels 3, 2, 1 and 0 (lower is more important).
#ifndef VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_LOGGER_H
#define VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_LOGGER_H

#include <memory>

#define PLUGIN_LOG_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))

class ILogger {
 public:
  virtual void LogDetail(const char* format, ...) PLUGIN_LOG_FORMAT(2, 3) = 0;
  virtual void LogInfo(const char* format, ...) PLUGIN_LOG_FORMAT(2, 3) = 0;
  virtual void LogError(const char* format, ...) PLUGIN_LOG_FORMAT(2, 3) = 0;
  virtual void LogCritical(const char* format, ...) PLUGIN_LOG_FORMAT(2, 3) = 0;
  virtual ~ILogger() = default;
};

// Drops every line; the plug-in's logger until the host table is known.
class NullLogger : public ILogger {
 public:
  void LogDetail(const char*, ...) override {}
  void LogInfo(const char*, ...) override {}
  void LogError(const char*, ...) override {}
  void LogCritical(const char*, ...) override {}
};

using LoggerPtr = std::shared_ptr<ILogger>;

#endif  // VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_LOGGER_H
