// The parts of a path as the kernel reads it: the folder that holds the
// last name, and that name.
#pragma once

#include <string>

namespace own_file {

// The folder part of `path`: "." for a bare name, "/" for a name in the root.
std::string folder_of(const std::string& path);

// The last name of `path` (all of it for a bare name).
std::string name_of(const std::string& path);

}  // namespace own_file
