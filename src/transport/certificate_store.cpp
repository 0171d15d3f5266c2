#include "certificate_store.h"

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <unistd.h>

namespace Security {

namespace {

bool sha1_of(x509_st* cert, unsigned char* digest, unsigned int& length) {
  length = 0;
  return cert && X509_digest(cert, EVP_sha1(), digest, &length) == 1;
}

enum class ReadOutcome { kRead, kMissing, kBroken };

// Reads the whole file into `map`; nothing changes unless it all reads.
ReadOutcome read_file(const std::string& path, certificate_store::Map& map, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = std::string("cannot open ") + path + ": " + std::strerror(errno);
    return ReadOutcome::kMissing;
  }
  try {
    certificate_store::Map loaded;
    boost::archive::text_iarchive archive(in);
    archive >> loaded;
    map.swap(loaded);
    return ReadOutcome::kRead;
  } catch (const boost::archive::archive_exception& e) {
    error = e.what();
  } catch (const std::exception& e) {
    error = e.what();
  }
  return ReadOutcome::kBroken;
}

}  // namespace

std::string certificate_store::get_cert_store_pathname() const {
  const char* home = std::getenv("HOME");
  if (!home) return ".cert_store";
  return std::string(home) + "/.cert_store";
}

bool certificate_store::load() {
  std::string error;
  if (read_file(get_cert_store_pathname(), m_map, error) == ReadOutcome::kRead) {
    m_purged = false;
    return true;
  }
  std::cerr << "Couldn't open cert store:" << error << std::endl;
  return false;
}

bool certificate_store::store() const {
  const std::string path = get_cert_store_pathname();
  Map merged;
  if (!m_purged) {
    // Entries another client recorded since our load are kept; an entry once
    // made for a host is never replaced, so what is on disk wins.
    std::string error;
    ReadOutcome outcome = read_file(path, merged, error);
    if (outcome == ReadOutcome::kBroken) {
      std::cerr << "Couldn't write to cert store:" << "the existing store cannot be read ("
                << error << "); leaving it as it is" << std::endl;
      return false;
    }
  }
  for (const auto& entry : m_map) merged.insert(entry);

  const std::string temp = path + ".tmp." + std::to_string(::getpid());
  try {
    {
      std::ofstream out(temp, std::ios::out | std::ios::trunc);
      if (!out) {
        throw boost::archive::archive_exception(boost::archive::archive_exception::output_stream_error);
      }
      ::chmod(temp.c_str(), S_IRUSR | S_IWUSR);
      boost::archive::text_oarchive archive(out);
      archive << static_cast<const Map&>(merged);
      out.flush();
      if (!out) {
        throw boost::archive::archive_exception(boost::archive::archive_exception::output_stream_error);
      }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
      std::string reason = std::strerror(errno);
      std::remove(temp.c_str());
      std::cerr << "Couldn't write to cert store:" << reason << std::endl;
      return false;
    }
  } catch (const std::exception& e) {
    std::remove(temp.c_str());
    std::cerr << "Couldn't write to cert store:" << e.what() << std::endl;
    return false;
  }
  m_purged = false;
  return true;
}

bool certificate_store::purge() {
  m_map.clear();
  m_purged = true;
  return true;
}

void certificate_store::add_certificate(const std::string& host, x509_st* cert, bool verified) {
  SHA_cert_hash record;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!sha1_of(cert, digest, length) || length > sizeof record.digest) return;
  record.verified = verified ? 1 : 0;
  record.length = length;
  std::memcpy(record.digest, digest, length);
  m_map.insert(std::make_pair(host, record));
}

int certificate_store::check_certificate(const std::string& host, x509_st* cert) const {
  auto it = m_map.find(host);
  if (it == m_map.end()) return 4;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (sha1_of(cert, digest, length) && length == it->second.length &&
      length <= sizeof it->second.digest &&
      std::memcmp(digest, it->second.digest, length) == 0) {
    return 1;
  }
  return it->second.verified ? 2 : 3;
}

}  // namespace Security
