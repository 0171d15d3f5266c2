#include "system_trust.h"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/system/system_error.hpp>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace system_trust {
namespace {

// What tells one state of the bundle from another: its name, and the file's
// identity, size and modification time (a bundle being rewritten in place
// changes the time).
struct BundleState {
  std::string path;
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  bool operator==(const BundleState& o) const {
    return path == o.path && exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
  }
};

// The name OpenSSL itself reads the default bundle from.
std::string bundle_path() {
  const char* from_environment = secure_getenv(X509_get_default_cert_file_env());
  return from_environment != nullptr ? from_environment : X509_get_default_cert_file();
}

BundleState bundle_state(const std::string& path) {
  BundleState state;
  state.path = path;
  struct stat info {};
  if (stat(state.path.c_str(), &info) == 0) {
    state.exists = true;
    state.device = info.st_dev;
    state.inode = info.st_ino;
    state.size = info.st_size;
    state.modified = info.st_mtim;
  }
  return state;
}

[[noreturn]] void throw_last_error() {
  const boost::system::error_code error(static_cast<int>(ERR_get_error()), boost::asio::error::get_ssl_category());
  throw boost::system::system_error(error);
}

// The objects read from one state of the bundle, each holding a reference.
class Bundle {
 public:
  Bundle() = default;
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;
  ~Bundle() { clear(); }

  const BundleState& state() const { return m_state; }
  bool loaded() const { return m_loaded; }

  // Reads the bundle as OpenSSL's default file lookup does (PEM, certificates
  // and CRLs); a bundle that cannot be read gives nothing, as it would there.
  void load(const BundleState& state) {
    clear();
    X509_STORE* scratch = X509_STORE_new();
    if (scratch == nullptr) throw_last_error();
    X509_LOOKUP* file = X509_STORE_add_lookup(scratch, X509_LOOKUP_file());
    if (file != nullptr) X509_load_cert_crl_file_ex(file, state.path.c_str(), X509_FILETYPE_PEM, nullptr, nullptr);
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(scratch);
    for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
      X509_OBJECT* object = sk_X509_OBJECT_value(objects, i);
      if (X509* cert = X509_OBJECT_get0_X509(object)) {
        X509_up_ref(cert);
        m_certs.push_back(cert);
      } else if (X509_CRL* crl = X509_OBJECT_get0_X509_CRL(object)) {
        X509_CRL_up_ref(crl);
        m_crls.push_back(crl);
      }
    }
    X509_STORE_free(scratch);
    ERR_clear_error();
    m_state = state;
    m_loaded = true;
  }

  void add_to(X509_STORE* store) const {
    for (X509* cert : m_certs)
      if (X509_STORE_add_cert(store, cert) != 1) throw_last_error();
    for (X509_CRL* crl : m_crls)
      if (X509_STORE_add_crl(store, crl) != 1) throw_last_error();
  }

 private:
  void clear() {
    for (X509* cert : m_certs) X509_free(cert);
    for (X509_CRL* crl : m_crls) X509_CRL_free(crl);
    m_certs.clear();
    m_crls.clear();
    m_loaded = false;
  }

  BundleState m_state;
  bool m_loaded = false;
  std::vector<X509*> m_certs;
  std::vector<X509_CRL*> m_crls;
};

// The bundle read last, shared by every client of the process (kept until
// its end: clients are made and connected until then).
struct Shared {
  std::mutex mutex;
  Bundle bundle;
};

Shared& shared() {
  static Shared* const instance = new Shared;
  return *instance;
}

// With the lock held: the bundle as the file now is.
void refresh_locked(Shared& s, const std::string& path) {
  const BundleState now = bundle_state(path);
  if (!s.bundle.loaded() || !(s.bundle.state() == now)) s.bundle.load(now);
}

// The one reading ahead of the first connection, on a thread of its own that
// the process waits for when it ends (before the library cleans up).
class Prefetch {
 public:
  ~Prefetch() {
    if (m_thread.joinable()) m_thread.join();
  }
  void start(const std::string& path) {
    std::call_once(m_once, [this, path] {
      m_thread = std::thread([path] {
        Shared& s = shared();
        std::lock_guard<std::mutex> lock(s.mutex);
        refresh_locked(s, path);
      });
    });
  }

 private:
  std::once_flag m_once;
  std::thread m_thread;
};

}  // namespace

void prefetch() {
  static Prefetch prefetcher;
  prefetcher.start(bundle_path());
}

void add_default_verify_paths(X509_STORE* store) {
  {
    Shared& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    refresh_locked(s, bundle_path());
    s.bundle.add_to(store);
  }
  // The rest of the default paths costs nothing until a certificate is
  // looked up: the hashed directory (SSL_CERT_DIR, else the library's
  // default) and the default store.
  X509_LOOKUP* directory = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir());
  if (directory == nullptr) throw_last_error();
  X509_LOOKUP_add_dir(directory, nullptr, X509_FILETYPE_DEFAULT);
  X509_LOOKUP* default_store = X509_STORE_add_lookup(store, X509_LOOKUP_store());
  if (default_store == nullptr) throw_last_error();
  X509_LOOKUP_add_store_ex(default_store, nullptr, nullptr, nullptr);
  ERR_clear_error();
}

}  // namespace system_trust
