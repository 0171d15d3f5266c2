// Certificate store files as other clients left them: one of exactly the
// most that a load reads (4 MiB), of pinned hosts with long names (it loads,
// and one more host does not fit), and one pinning a single host as it was
// typed.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "certificate_store.h"

namespace transport_test {

constexpr std::size_t kStoreReadCap = std::size_t(4) << 20;

inline std::string archived(const Security::certificate_store::Map& map) {
  std::ostringstream text;
  {
    boost::archive::text_oarchive archive(text);
    archive << map;
  }
  return text.str();
}

// Writes the file, private to the user, and returns how many hosts it holds.
inline std::size_t write_full_store(const std::string& path) {
  Security::certificate_store::SHA_cert_hash record;
  record.verified = 1;
  record.length = 20;
  for (unsigned i = 0; i < record.length; ++i) record.digest[i] = static_cast<unsigned char>(i + 1);
  // Names of one length: every entry after the first takes the same room.
  auto name = [](std::size_t index, std::size_t extra) {
    char number[16];
    std::snprintf(number, sizeof number, "%08zu", index);
    return std::string(number) + std::string(1000 + extra, 'h') + ".example";
  };
  Security::certificate_store::Map map;
  map[name(0, 0)] = record;
  const std::size_t one = archived(map).size();
  map[name(1, 0)] = record;
  const std::size_t entry = archived(map).size() - one;
  const std::size_t count = 1 + (kStoreReadCap - one) / entry;
  for (std::size_t i = 2; i < count; ++i) map[name(i, 0)] = record;
  // The last name takes up what is left, byte for byte.
  const std::size_t left = kStoreReadCap - archived(map).size();
  map.erase(name(count - 1, 0));
  map[name(count - 1, left)] = record;
  const std::string text = archived(map);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  ::chmod(path.c_str(), 0600);
  return text.size() == kStoreReadCap ? map.size() : 0;
}

// Writes the store as an earlier client wrote it, private to the user: the
// host under the spelling it was typed with, pinning the certificate
// unverified.
inline void write_earlier_store(const std::string& path, const std::string& host, X509* cert) {
  Security::certificate_store::SHA_cert_hash record;
  record.length = 20;
  unsigned int length = 0;
  X509_digest(cert, EVP_sha1(), record.digest, &length);
  Security::certificate_store::Map map;
  map[host] = record;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << archived(map);
  ::chmod(path.c_str(), 0600);
}

}  // namespace transport_test
