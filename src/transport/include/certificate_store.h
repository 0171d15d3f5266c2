// Pinned server-certificate fingerprints per broker host, kept in
// "$HOME/.cert_store" as a text archive shared by every connection.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct x509_st;

namespace Security {

class certificate_store {
 public:
  struct SHA_cert_hash {
    std::uint32_t verified = 0;  // 1 when the certificate was verified when recorded
    std::uint32_t length = 0;    // meaningful bytes of digest (20)
    unsigned char digest[64] = {};

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version*/) {
      ar & verified;
      ar & length;
      ar & digest;
    }
  };

  using Map = std::map<std::string, SHA_cert_hash>;

  certificate_store() = default;
  virtual ~certificate_store() = default;

  // "$HOME/.cert_store", or ".cert_store" when HOME is not set.
  std::string get_cert_store_pathname() const;

  // Replaces the map with the file's content. A file that cannot be read
  // completely changes nothing and returns false. Only a file that the user
  // alone can have put there is read: not a symbolic link, nor a file that
  // others may change, nor one past 4 MiB. A store that exists but
  // cannot be read is logged once per run.
  bool load();
  // False when the last load found a store that exists but cannot be read
  // (or is a symbolic link): which hosts were seen before is then unknown.
  bool readable() const { return m_readable; }
  // Under an advisory lock ("<file>.lock", shared by threads and processes):
  // joins the map with the entries on disk that it lacks and replaces the
  // file through a temporary file of its own and a rename; the file is
  // private to the user. A file that exists but cannot be read, or is a
  // symbolic link, is left alone, and so is the file when the store would
  // grow past what a load reads (then full() is true).
  bool store() const;
  // True when the last store found no room for the map in the file: the
  // hosts it added are not remembered for the next run.
  bool full() const { return m_full; }
  // Empties the map in memory; the next store writes exactly the map.
  bool purge();

  // A host is one host under every spelling: an IP address is pinned under
  // its canonical text ("::1" for "0::1"), a name in lower case, and an
  // entry stored under another spelling of it (as earlier clients wrote
  // them) is the host's entry.
  //
  // Records the host's certificate unless the host already has an entry.
  void add_certificate(const std::string& host, x509_st* cert, bool verified);
  // 1 same as recorded, 2 differs from a verified entry, 3 differs from an
  // unverified entry, 4 no entry for the host.
  int check_certificate(const std::string& host, x509_st* cert) const;

  const Map& entries() const { return m_map; }

 private:
  // Makes m_pinned name the entries of m_map.
  void index_entries();

  Map m_map;
  // The text each host in m_map is pinned under, to the key of its entry
  // there (which keeps the spelling it was stored with): a host asked for
  // is found without reading every stored key again.
  std::map<std::string, std::string> m_pinned;
  mutable bool m_purged = false;
  mutable bool m_full = false;
  bool m_readable = true;
};

}  // namespace Security
