/*
 * Maps the system's time zone ID to a Windows zone name using the windowsZones.xml table in the
 * resources folder, and formats the local UTC offset. The table is loaded into a file-scope map on
 * the first call to get_timezone_windows or tzid_to_windows. init_tz_map sets the initialized flag
 * only after the file has been read and parsed, so a missing or unparsable file is tried again on
 * the next call. reset_tz_map_for_tests empties the map and clears the flag, so the next look-up
 * reloads the table.
 */
#include "timezone.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "osx_services.h"
#include "paths_osx.h"
#include "zorv_event.h"

namespace {

// Keyed by each ID listed in a mapZone's type attribute; a later mapZone naming the same ID
// overwrites the earlier one.
std::map<std::string, std::string> f_tz_map;
bool f_tz_map_initialized = false;

std::string lookup(const std::string& tzid) {
  auto it = f_tz_map.find(tzid);
  return it == f_tz_map.end() ? std::string() : it->second;
}

// Pieces between single spaces, in order; a trailing space adds no piece.
std::vector<std::string> split_at_spaces(const std::string& text) {
  std::vector<std::string> pieces;
  std::string current;
  for (char c : text) {
    if (c == ' ') {
      pieces.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) pieces.push_back(current);
  return pieces;
}

}  // namespace

std::string get_tzid() {
  std::optional<std::string> name = osx_services::system_timezone_name();
  if (!name) {
    mZORV_EVENT_LOG_MESSAGE(0, 1, 0, "%s: Error converting timezone string.", "get_tzid");
    return std::string();
  }
  return *name;
}

void init_tz_map() {
  std::string path = kovra_client_get_resources_path() + "windowsZones.xml";
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    mZORV_EVENT_LOG_MESSAGE(0, 2, 0, "%s: Timezone conversion file not found.", "init_tz_map");
    return;
  }
  std::vector<char> buffer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // rapidxml parses the buffer in place and needs it zero-terminated; the buffer must outlive doc,
  // whose names and values point into it.
  buffer.push_back('\0');
  in.close();

  rapidxml::xml_document<char> doc;
  try {
    doc.parse<rapidxml::parse_default>(buffer.data());
  } catch (const rapidxml::parse_error& e) {
    mZORV_EVENT_LOG_MESSAGE(0, 2, 0, "%s: Invalid timezone conversion file: %s", "init_tz_map", e.what());
    return;
  }

  rapidxml::xml_node<char>* data = doc.first_node("supplementalData");
  rapidxml::xml_node<char>* zones = data ? data->first_node("windowsZones") : nullptr;
  rapidxml::xml_node<char>* map = zones ? zones->first_node("mapTimezones") : nullptr;
  rapidxml::xml_node<char>* zone = map ? map->first_node("mapZone") : nullptr;
  if (!zone) {
    mZORV_EVENT_LOG_MESSAGE(0, 2, 0, "%s: Invalid timezone conversion file.", "init_tz_map");
    return;
  }
  for (; zone; zone = zone->next_sibling("mapZone")) {
    rapidxml::xml_attribute<char>* type = zone->first_attribute("type");
    rapidxml::xml_attribute<char>* other = zone->first_attribute("other");
    if (!type || !other) {
      mZORV_EVENT_LOG_MESSAGE(0, 2, 0, "%s: Malformed timezone conversion file.", "init_tz_map");
      continue;
    }
    // Copied with value_size, so the map holds its own strings once the buffer is gone.
    std::string windows_name(other->value(), other->value_size());
    for (const std::string& id : split_at_spaces(std::string(type->value(), type->value_size())))
      f_tz_map[id] = windows_name;
  }
  f_tz_map_initialized = true;
}

std::string get_timezone_windows() {
  std::string tzid = get_tzid();
  if (tzid.empty()) {
    mZORV_EVENT_LOG_MESSAGE(0, 2, 0, "%s: Unknown timezone.", "get_timezone_windows");
    return std::string();
  }
  if (!f_tz_map_initialized) init_tz_map();
  return lookup(tzid);
}

std::string tzid_to_windows(const std::string& tzid) {
  if (!f_tz_map_initialized) init_tz_map();
  return lookup(tzid);
}

std::string get_timeoffset() {
  tzset();
  // After tzset, timezone holds seconds west of UTC. With -19800, the hours are -19800/3600 = -5
  // and the minutes are |-1800|/60 = 30, giving "-5:30".
  long west = timezone;
  char text[32];
  // Whole hours, then the minutes left over.
  std::snprintf(text, sizeof text, "%02ld:%ld", west / 3600, std::labs(west % 3600) / 60);
  return text;
}

void reset_tz_map_for_tests() {
  f_tz_map.clear();
  f_tz_map_initialized = false;
}
