// One host under two spellings, and two hosts that only look alike: the one
// table that the certificate store and a client pinning over TLS are held
// to. A spelling is as the transport takes a host, an IPv6 address without
// its brackets.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace test_support {

struct HostSpelling {
  const char* name;
  const char* first;  // the spelling the host is pinned under first
  const char* then;   // the spelling it is asked for next
  const char* key;    // the text both are pinned under; empty: two hosts

  bool one_host() const { return *key != '\0'; }
};
inline void PrintTo(const HostSpelling& row, std::ostream* os) { *os << row.name; }

inline std::vector<HostSpelling> host_spellings() {
  return {
      {"ipv6_zero_group", "0::1", "::1", "::1"},
      {"ipv6_every_group", "0:0:0:0:0:0:0:1", "0::1", "::1"},
      {"ipv6_capitals_and_leading_zeros", "FD00:0:0::00AB", "fd00::ab", "fd00::ab"},
      {"name_in_capitals", "LocalHost", "localhost", "localhost"},
      {"name_in_other_capitals", "localHOST", "LOCALhost", "localhost"},
      {"ipv4_mapped_into_ipv6", "127.0.0.1", "::ffff:127.0.0.1", "127.0.0.1"},
      {"ipv4_mapped_into_ipv6_first", "::ffff:127.0.0.1", "127.0.0.1", "127.0.0.1"},
      {"ipv4_in_two_parts", "127.0.0.1", "127.1", "127.0.0.1"},
      {"ipv4_as_one_number", "2130706433", "127.0.0.1", "127.0.0.1"},
      {"ipv4_leading_zeros", "127.0.0.1", "127.000.000.001", "127.0.0.1"},
      {"ipv4_in_hex", "0x7f.0.0.1", "127.0.0.1", "127.0.0.1"},
      {"another_ipv6_address", "::1", "::2", ""},
      {"another_ipv4_address", "127.0.0.1", "127.0.0.2", ""},
      {"another_name", "broker.example", "broker.example.com", ""},
  };
}

// The rows of one host that this machine reaches on loopback, with the
// address a server there listens on.
inline std::string loopback_listen(const HostSpelling& row) {
  const std::string key = row.key;
  if (key == "::1") return "::1";
  if (key == "127.0.0.1" || key == "localhost") return "127.0.0.1";
  return std::string();
}

inline std::vector<HostSpelling> loopback_host_spellings() {
  std::vector<HostSpelling> rows;
  for (const HostSpelling& row : host_spellings()) {
    if (!loopback_listen(row).empty()) rows.push_back(row);
  }
  return rows;
}

}  // namespace test_support
