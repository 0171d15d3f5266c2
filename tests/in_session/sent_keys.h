// The keys the client hands to the session library, seen in process. The
// library's trace hides them (what is typed may be a password), so a test
// that must know which keys went out links sent_keys.cpp: its own
// Kovra_Keyboard_SendKey stands in front of the library's for every caller
// in the program, records the key in memory and passes it on.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace in_session_test {

// (scan code, pressed) in the order sent since the last clear.
std::vector<std::pair<unsigned, int>> sent_keys();
void clear_sent_keys();
bool was_sent(unsigned scan_code, int pressed);

}  // namespace in_session_test
