// A port above 65535 that would still reach a listener: its own port plus
// 65536, which the system's look-up would take modulo 65536. An address with
// it must be refused as no address before anything connects.
#pragma once

#include <string>

namespace test_support {

inline std::string wrapped_port(unsigned short port) { return std::to_string(port + 65536); }

// The loopback address listened on ("127.0.0.1", or "::1" in brackets) with
// the wrapped port.
inline std::string wrapped_port_address(const std::string& listen, unsigned short port) {
  return (listen == "::1" ? "[::1]" : listen) + ":" + wrapped_port(port);
}

}  // namespace test_support
