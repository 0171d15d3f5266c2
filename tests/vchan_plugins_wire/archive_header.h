// The head of every text archive the channel carries (the archive's
// signature and version), as the tests that build archives by hand write it.
#pragma once

#include <string>

inline const std::string kTextArchiveHead = "22 serialization::archive 9";
