#include "certificate_store.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/level.hpp>
#include <boost/serialization/utility.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>
#include <unistd.h>

#include "own_file.h"
#include "server_address.h"
#include "zorv_event.h"

namespace Security {

namespace {

// A host name as the store holds it (its length, a blank, its bytes), read
// with the length checked against the bytes left in the file before any
// memory is set aside for it: a file that claims more than it holds is
// broken, not a reason to allocate.
struct StoredHost {
  std::string name;
  bool operator<(const StoredHost& other) const { return name < other.name; }
};

std::istream& operator>>(std::istream& in, StoredHost& host) {
  std::size_t size = 0;
  if (!(in >> size)) return in;
  in.get();  // the blank after the length
  const std::streamsize left = in.rdbuf()->in_avail();
  if (!in || left < 0 || size > static_cast<std::size_t>(left)) {
    in.setstate(std::ios::failbit);
    return in;
  }
  host.name.resize(size);
  if (size > 0) in.read(&host.name[0], static_cast<std::streamsize>(size));
  return in;
}

}  // namespace
}  // namespace Security

// The archive reads a primitive through the stream operator above, where a
// std::string would take its length on trust.
BOOST_CLASS_IMPLEMENTATION(Security::StoredHost, boost::serialization::primitive_type)

namespace Security {
namespace {

const int kCategory = 134;

bool sha1_of(x509_st* cert, unsigned char* digest, unsigned int& length) {
  length = 0;
  return cert && X509_digest(cert, EVP_sha1(), digest, &length) == 1;
}

// The text a host is pinned under, the same for every spelling of it: the
// address the look-up reads it as, as inet_ntop writes it ("0:0::1" is "::1",
// "127.1" and "::ffff:127.0.0.1" are "127.0.0.1"), a name in lower case (DNS
// names are compared without regard to case; an address's text already is).
std::string pinned_host(const std::string& host) {
  return server_address::lower_case(server_address::canonical_ip_text(host));
}

enum class ReadOutcome { kRead, kMissing, kUnreadable };

// No store of hosts anyone connects to comes near this size; a larger file is
// not read at all.
constexpr off_t kMaxStoreBytes = 4 << 20;

// Reads the whole file into `map`; nothing changes unless it all reads. Only
// a file that passes the rule for files the user alone can have put there is
// read: the pins decide whom the client trusts.
ReadOutcome read_file(const std::string& path, certificate_store::Map& map, std::string& error) {
  std::string content;
  const own_file::Verdict verdict = own_file::read(path, kMaxStoreBytes, content);
  if (verdict.outcome != own_file::Outcome::kUsable) {
    error = verdict.reason;
    return verdict.outcome == own_file::Outcome::kMissing ? ReadOutcome::kMissing
                                                          : ReadOutcome::kUnreadable;
  }
  // The archive reads its own signature with a length from the file too: it
  // must be the one the store has always started with.
  static const char kSignature[] = "22 serialization::archive ";
  if (content.compare(0, sizeof kSignature - 1, kSignature) != 0) {
    error = path + " is not a certificate store";
    return ReadOutcome::kUnreadable;
  }
  try {
    std::istringstream in(content);
    std::map<StoredHost, certificate_store::SHA_cert_hash> stored;
    boost::archive::text_iarchive archive(in);
    archive >> stored;
    certificate_store::Map loaded;
    for (const auto& entry : stored) loaded.emplace_hint(loaded.end(), entry.first.name, entry.second);
    map.swap(loaded);
    return ReadOutcome::kRead;
  } catch (const boost::archive::archive_exception& e) {
    error = e.what();
  } catch (const std::exception& e) {
    error = e.what();
  }
  return ReadOutcome::kUnreadable;
}

// What is wrong with a store is reported once per file, kind and run, not at
// every handshake.
bool first_report(const std::string& path, const char* kind) {
  static std::mutex mutex;
  static std::set<std::string> reported;
  std::lock_guard<std::mutex> lock(mutex);
  return reported.insert(std::string(kind) + '\0' + path).second;
}

void report_unusable_once(const std::string& path, const std::string& reason) {
  if (!first_report(path, "unusable")) return;
  mZORV_EVENT_LOG_MESSAGE(kCategory, 1, 0,
                          "Certificate store %s cannot be used (%s): it is left as it is, and "
                          "certificates are judged as if no host had been seen before",
                          path.c_str(), reason.c_str());
}

void report_full_once(const std::string& path) {
  if (!first_report(path, "full")) return;
  mZORV_EVENT_LOG_MESSAGE(
      kCategory, 1, 0,
      "Certificate store %s is full (it may hold at most %lld bytes): it is left as it is, "
      "and certificates of hosts not in it are not remembered",
      path.c_str(), static_cast<long long>(kMaxStoreBytes));
}

// Holds the store's advisory lock: one read-merge-rename at a time, across
// threads and processes. The lock lives in a file of its own, since every
// write replaces the store file itself.
class StoreLock {
 public:
  explicit StoreLock(const std::string& path) {
    m_fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                  S_IRUSR | S_IWUSR);
    if (m_fd < 0) {
      m_error = "cannot open the lock file " + path + ".lock: " + std::strerror(errno);
      return;
    }
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      m_error = "the lock file " + path + ".lock is not a regular file";
      ::close(m_fd);
      m_fd = -1;
      return;
    }
    // Made here, it took the home's list for new files; the user's own is
    // kept to its mode as every file the client makes.
    std::string error;
    if (st.st_uid == ::geteuid() && !own_file::keep_to_mode(m_fd, error)) {
      m_error = "cannot keep the access list of " + path + ".lock to its mode: " + error;
      ::close(m_fd);
      m_fd = -1;
      return;
    }
    while (::flock(m_fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        m_error = "cannot lock " + path + ".lock: " + std::strerror(errno);
        ::close(m_fd);
        m_fd = -1;
        return;
      }
    }
  }
  ~StoreLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

  bool held() const { return m_fd >= 0; }
  const std::string& error() const { return m_error; }

 private:
  int m_fd = -1;
  std::string m_error;
};

// Writes all of `bytes` to a new file beside `path`, private to the user
// (no entry of the folder's list for new files stays with it), and returns
// its name; empty on failure.
std::string write_temporary(const std::string& path, const std::string& bytes, std::string& error) {
  std::string name = path + ".tmp.XXXXXX";
  const int fd = ::mkostemp(&name[0], O_CLOEXEC);
  if (fd < 0) {
    error = "cannot create a temporary file beside " + path + ": " + std::strerror(errno);
    return std::string();
  }
  std::string kept_error;
  if (!own_file::keep_to_mode(fd, kept_error)) {
    error = "cannot keep the access list of " + name + " to its mode: " + kept_error;
    ::close(fd);
    std::remove(name.c_str());
    return std::string();
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = std::string("cannot write ") + name + ": " + std::strerror(errno);
      ::close(fd);
      std::remove(name.c_str());
      return std::string();
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    error = std::string("cannot write ") + name + ": " + std::strerror(errno);
    std::remove(name.c_str());
    return std::string();
  }
  return name;
}

}  // namespace

std::string certificate_store::get_cert_store_pathname() const {
  const char* home = std::getenv("HOME");
  if (!home) return ".cert_store";
  return std::string(home) + "/.cert_store";
}

void certificate_store::index_entries() {
  m_pinned.clear();
  for (const auto& entry : m_map) {
    const std::string key = pinned_host(entry.first);
    // A host's entry is the one under its pinned text, else the first one an
    // earlier client wrote under another spelling of it.
    if (key == entry.first) {
      m_pinned[key] = entry.first;
    } else {
      m_pinned.emplace(key, entry.first);
    }
  }
}

bool certificate_store::load() {
  const std::string path = get_cert_store_pathname();
  std::string error;
  const ReadOutcome outcome = read_file(path, m_map, error);
  m_readable = outcome != ReadOutcome::kUnreadable;
  if (outcome == ReadOutcome::kRead) {
    index_entries();
    m_purged = false;
    return true;
  }
  std::cerr << "Couldn't open cert store:" << error << std::endl;
  if (!m_readable) report_unusable_once(path, error);
  return false;
}

bool certificate_store::store() const {
  const std::string path = get_cert_store_pathname();
  auto fail = [](const std::string& reason) {
    std::cerr << "Couldn't write to cert store:" << reason << std::endl;
    return false;
  };
  m_full = false;
  // Not even the lock file is made where others may change the folders.
  const own_file::Verdict folders = own_file::check_folders(path);
  if (folders.outcome == own_file::Outcome::kRefused) {
    report_unusable_once(path, folders.reason);
    return fail(folders.reason);
  }
  StoreLock lock(path);
  if (!lock.held()) return fail(lock.error());

  Map merged;
  std::string error;
  const ReadOutcome outcome = read_file(path, merged, error);
  if (outcome == ReadOutcome::kUnreadable) {
    struct stat st {};
    const bool link = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    // After a purge a broken store may be replaced, never a link.
    if (!m_purged || link) {
      report_unusable_once(path, error);
      return fail("the existing store cannot be read (" + error + "); leaving it as it is");
    }
  }
  // Entries another client recorded since our load are kept; an entry once
  // made for a host, under any spelling, is never replaced, so what is on
  // disk wins.
  if (m_purged) merged.clear();
  std::set<std::string> hosts;
  for (const auto& entry : merged) hosts.insert(pinned_host(entry.first));
  for (const auto& entry : m_map) {
    if (merged.count(entry.first) == 0 && hosts.insert(pinned_host(entry.first)).second) merged.insert(entry);
  }

  std::ostringstream text;
  try {
    boost::archive::text_oarchive archive(text);
    archive << static_cast<const Map&>(merged);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  // A file that the next read refuses would turn pinning off for good: the
  // store keeps what it holds rather than grow past what a read takes.
  m_full = text.str().size() > static_cast<std::size_t>(kMaxStoreBytes);
  if (m_full) {
    report_full_once(path);
    return fail(path + " would grow past " + std::to_string(kMaxStoreBytes) +
                " bytes; leaving it as it is");
  }
  const std::string temp = write_temporary(path, text.str(), error);
  if (temp.empty()) return fail(error);
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    std::remove(temp.c_str());
    return fail(reason);
  }
  m_purged = false;
  return true;
}

bool certificate_store::purge() {
  m_map.clear();
  m_pinned.clear();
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
  const std::string key = pinned_host(host);
  if (m_pinned.emplace(key, key).second) m_map.emplace(key, record);
}

int certificate_store::check_certificate(const std::string& host, x509_st* cert) const {
  const auto pinned = m_pinned.find(pinned_host(host));
  if (pinned == m_pinned.end()) return 4;
  const auto it = m_map.find(pinned->second);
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
