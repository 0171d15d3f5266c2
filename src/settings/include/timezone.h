// The local time zone, as a time-zone database id and as the Windows name
// that the CLDR mapping file "windowsZones.xml" (in the resources) gives it.
#pragma once

#include <string>

// The system zone's id (e.g. "Europe/Berlin"), read anew each call; empty
// when it cannot be read.
std::string get_tzid();

// The Windows name of the system zone, or empty. Loads the mapping table on
// first use, and again after every load that failed.
std::string get_timezone_windows();

// Loads "windowsZones.xml" from the resources directory into the table.
void init_tz_map();

// The Windows name of one id, loading the table first if needed.
std::string tzid_to_windows(const std::string& tzid);

// Offset of local standard time from UTC as "HH:M", hours then minutes,
// from the POSIX timezone value (seconds west of UTC).
std::string get_timeoffset();

// Forgets the loaded table (tests only: the table otherwise lives for the
// whole process).
void reset_tz_map_for_tests();
