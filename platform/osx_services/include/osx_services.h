// What the client asks of the macOS system services, answered on Linux:
// the application bundle and its resources directory, and the system time
// zone's name. Results keep the macOS form (paths in POSIX style, the zone as
// a time-zone database id). An empty optional means the platform text could
// not be converted to UTF-8, as the macOS conversion can fail.
#pragma once

#include <optional>
#include <string>

namespace osx_services {

// The bundle: the folder that holds the running program.
std::optional<std::string> bundle_path();
// The resources directory, relative to the bundle: resources_directory_for
// the bundle.
std::optional<std::string> resources_directory_relative_path();
// "resources" (the folder beside a built program) unless only the installed
// layout's "../share/desk_client" exists there.
std::string resources_directory_for(const std::string& bundle);

// The zone's id: the zone the TZ variable names (an id of the zone database,
// with or without a leading ':', or the path of a zone file below a zoneinfo
// folder), else the system's own configuration: the target of /etc/localtime
// below a zoneinfo folder, else the first line of /etc/timezone. Empty text
// when none names a zone. A TZ rule of its own ("CET-1CEST") names none.
std::optional<std::string> system_timezone_name();

// Test seams: where the bundle is and which files describe the zone.
// An empty optional in an override makes the matching call fail.
void override_bundle(std::optional<std::string> bundle, std::optional<std::string> resources_relative);
void override_timezone_files(const std::string& localtime_link, const std::string& timezone_file);
void reset_overrides();

}  // namespace osx_services
