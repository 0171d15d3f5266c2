#include "osx_services.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <vector>

namespace osx_services {
namespace {

struct Config {
  bool bundle_overridden = false;
  std::optional<std::string> bundle;
  std::optional<std::string> resources_relative;
  std::string localtime_link = "/etc/localtime";
  std::string timezone_file = "/etc/timezone";
};

std::mutex g_mutex;
Config g_config;

Config config() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_config;
}

// The platform hands out UTF-8 only when the bytes are valid UTF-8.
bool valid_utf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t extra;
    if (c < 0x80) extra = 0;
    else if ((c >> 5) == 0x6) extra = 1;
    else if ((c >> 4) == 0xe) extra = 2;
    else if ((c >> 3) == 0x1e) extra = 3;
    else return false;
    if (s.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    i += extra + 1;
  }
  return true;
}

std::optional<std::string> checked(std::string s) {
  if (!valid_utf8(s)) return std::nullopt;
  return s;
}

// The zone id of a zone file's path: what follows its zoneinfo folder.
std::string zone_of_path(const std::string& path) {
  const std::string marker = "zoneinfo/";
  size_t at = path.rfind(marker);
  if (at == std::string::npos) return std::string();
  std::string zone = path.substr(at + marker.size());
  // Zones built for leap seconds or POSIX rules live in sub-folders.
  for (const char* prefix : {"posix/", "right/"})
    if (zone.rfind(prefix, 0) == 0) zone = zone.substr(std::string(prefix).size());
  return zone;
}

std::string zone_from_link(const std::string& link) {
  std::vector<char> buffer(4096);
  ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size() - 1);
  if (n <= 0) return std::string();
  return zone_of_path(std::string(buffer.data(), static_cast<size_t>(n)));
}

std::string zone_from_file(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::string();
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
    line.pop_back();
  return line;
}

bool is_directory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The zone that the TZ variable names, as the C library reads it: an id of
// the zone database ("Europe/Berlin", also with a leading ':') or the path
// of a zone file. Empty when it is unset or a rule of its own ("CET-1CEST"),
// which names no zone.
std::string zone_from_variable(const char* variable) {
  if (!variable) return std::string();
  std::string value = variable;
  if (!value.empty() && value[0] == ':') value.erase(0, 1);
  if (value.empty()) return std::string();
  if (value[0] == '/') return is_file(value) ? zone_of_path(value) : std::string();
  if (value.find("..") != std::string::npos) return std::string();
  const char* tzdir = std::getenv("TZDIR");
  const std::string folder = tzdir && *tzdir ? tzdir : "/usr/share/zoneinfo";
  return is_file(folder + "/" + value) ? value : std::string();
}

}  // namespace

std::string resources_directory_for(const std::string& bundle) {
  // Built: a "resources" folder beside the program. Installed: the program
  // in <prefix>/bin, its resources in <prefix>/share/desk_client.
  if (!is_directory(bundle + "/resources") && is_directory(bundle + "/../share/desk_client"))
    return "../share/desk_client";
  return "resources";
}

std::optional<std::string> bundle_path() {
  Config c = config();
  if (c.bundle_overridden) return c.bundle;
  std::vector<char> buffer(4096);
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return std::string();
  std::string exe(buffer.data(), static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  return checked(slash == std::string::npos || slash == 0 ? std::string("/") : exe.substr(0, slash));
}

std::optional<std::string> resources_directory_relative_path() {
  Config c = config();
  if (c.bundle_overridden) return c.resources_relative;
  const std::optional<std::string> bundle = bundle_path();
  return resources_directory_for(bundle ? *bundle : std::string("."));
}

std::optional<std::string> system_timezone_name() {
  Config c = config();
  std::string zone = zone_from_variable(std::getenv("TZ"));
  if (zone.empty()) zone = zone_from_link(c.localtime_link);
  if (zone.empty()) zone = zone_from_file(c.timezone_file);
  return checked(zone);
}

void override_bundle(std::optional<std::string> bundle, std::optional<std::string> resources_relative) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_config.bundle_overridden = true;
  g_config.bundle = std::move(bundle);
  g_config.resources_relative = std::move(resources_relative);
}

void override_timezone_files(const std::string& localtime_link, const std::string& timezone_file) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_config.localtime_link = localtime_link;
  g_config.timezone_file = timezone_file;
}

void reset_overrides() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_config = Config();
}

}  // namespace osx_services
