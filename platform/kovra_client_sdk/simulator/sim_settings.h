// The simulator's settings, read from the text given to Kovra_Initialize
// (the format is described in kovra_client_api.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kovra_sim {

struct HostDisplay {
  int width = 0;
  int height = 0;
};

struct Settings {
  bool accept_connect = true;
  int refuse_cause = 1024;
  std::vector<HostDisplay> displays{{1024, 768}};
  bool direct_render = false;
  bool host_disconnects = false;  // after a delay, or when a key is sent
  int disconnect_cause = 0;
  int disconnect_after_ms = 0;
  int disconnect_key = -1;  // the scan code that makes the host end the session, or -1
  bool end_reported = true;  // false: a session ends without its disconnected report
  int end_report_delay_ms = 0;
  std::vector<uint32_t> colours{0xff1d5c8c, 0xff2e7d4f};  // 0xffRRGGBB
  int fps = 20;
  std::string trace_path;
};

struct ParsedSettings {
  Settings settings;
  std::vector<std::string> rejected;  // the items that were ignored
};

ParsedSettings parse_settings(const std::string& text);

// The colour of a display: its own, else the last one given.
uint32_t display_colour(const Settings& settings, int display);

}  // namespace kovra_sim
