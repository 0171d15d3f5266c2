/*
 * Makes, once per process, a folder of P-256 keys and X.509 certificates in PEM form for TLS
 * tests. There is a root authority valid until 2060, a server certificate it signs, self-signed
 * certificates, and server variants that are expired, not yet valid, for the wrong host, or signed
 * by an authority that is never written out. make_cert builds and signs each certificate; the
 * constructor then writes a .crt and a .key file for every CertKind, named after cert_kind_name.
 * shared() builds the factory on its first call, and the destructor removes the folder. Failures
 * throw std::runtime_error.
 */
#include "cert_factory.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

namespace test_support {

namespace {

// Deleters that let unique_ptr free OpenSSL objects with their own free functions.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Seconds in a day (86400); validities below are given in these units.
const long kDay = 24L * 3600L;

Key make_key() {
  Key key(EVP_EC_gen("P-256"));
  if (!key) throw std::runtime_error("cannot generate a test key");
  return key;
}

// Empty values are skipped, so a certificate made with an empty OU gets no OU entry. Passing -1 as
// the length makes OpenSSL measure the string, and -1 as the location appends the entry.
void add_name(X509_NAME* name, const char* field, const std::string& value) {
  if (value.empty()) return;
  X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0);
}

struct Names {
  std::string o, ou, cn;
};

// The issuer and subject are set in the context because some extension values are read from them.
// The no-database setting means values cannot refer to configuration sections.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("cannot make a certificate extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Times are seconds relative to now; a time of 2060 is given as an absolute
// year so that the generalised time form is exercised.
struct Validity {
  // Seconds from the moment of signing, negative for the past.
  long not_before;
  long not_after;
  bool until_2060 = false;
};

// A null issuer makes the certificate self-signed: its issuer name becomes its own subject name,
// and it is signed with its own key.
Cert make_cert(const Names& subject, EVP_PKEY* key, X509* issuer_cert, EVP_PKEY* issuer_key,
               std::uint64_t serial, const Validity& validity, bool is_ca,
               const std::string& alt_names) {
  Cert cert(X509_new());
  // The version field counts from zero, so 2 means X.509 v3, which the extensions below require.
  X509_set_version(cert.get(), 2);
  // The serial goes through a BIGNUM because a 64-bit value such as 0x0102030405060708 may not fit
  // the long that ASN1_INTEGER_set takes.
  ASN1_INTEGER* s = ASN1_INTEGER_new();
  BIGNUM* bn = BN_new();
  BN_set_word(bn, serial);
  BN_to_ASN1_INTEGER(bn, s);
  BN_free(bn);
  X509_set_serialNumber(cert.get(), s);
  ASN1_INTEGER_free(s);

  X509_gmtime_adj(X509_getm_notBefore(cert.get()), validity.not_before);
  if (validity.until_2060) {
    // With until_2060 set, not_after is ignored.
    ASN1_TIME_set_string_X509(X509_getm_notAfter(cert.get()), "20600101000000Z");
  } else {
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), validity.not_after);
  }

  X509_NAME* name = X509_get_subject_name(cert.get());
  add_name(name, "C", "US");
  add_name(name, "O", subject.o);
  add_name(name, "OU", subject.ou);
  add_name(name, "CN", subject.cn);
  X509* issuer = issuer_cert ? issuer_cert : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer));
  X509_set_pubkey(cert.get(), key);

  // An authority gets critical CA:TRUE and the right to sign certificates and revocation lists;
  // every other certificate gets CA:FALSE and is marked for server authentication.
  if (is_ca) {
    add_extension(cert.get(), issuer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(cert.get(), issuer, NID_basic_constraints, "CA:FALSE");
    add_extension(cert.get(), issuer, NID_ext_key_usage, "serverAuth");
  }
  if (!alt_names.empty()) {
    add_extension(cert.get(), issuer, NID_subject_alt_name, alt_names.c_str());
  }
  // Signed with SHA-256, using the issuer's key or, when there is no issuer key, the certificate's
  // own key.
  if (!X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256())) {
    throw std::runtime_error("cannot sign a test certificate");
  }
  return cert;
}

// Exactly one of cert and key is expected; a key is written without encryption.
void write_pem(const std::string& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) throw std::runtime_error("cannot write " + path);
  bool ok = cert ? PEM_write_X509(f, cert) : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0,
                                                                   nullptr, nullptr);
  // The file is closed before the result is checked, so a failed write does not leave it open.
  std::fclose(f);
  if (!ok) throw std::runtime_error("cannot write " + path);
}


}  // namespace

// These names become the file names; a value outside the switch gets "unknown".
const char* cert_kind_name(CertKind kind) {
  switch (kind) {
    case CertKind::kCa: return "ca";
    case CertKind::kServer: return "server";
    case CertKind::kSelfSigned: return "self_signed";
    case CertKind::kSelfSignedOther: return "self_signed_other";
    case CertKind::kExpired: return "expired";
    case CertKind::kNotYetValid: return "not_yet_valid";
    case CertKind::kWrongHost: return "wrong_host";
    case CertKind::kSelfSignedExpired: return "self_signed_expired";
    case CertKind::kUntrustedIssuer: return "untrusted_issuer";
  }
  return "unknown";
}

CertFactory::CertFactory() {
  const char* tmp = std::getenv("TMPDIR");
  // TMPDIR is used unless it is unset or empty.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/desk_certs_XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  // mkdtemp replaces the XXXXXX with unique characters and creates the folder, readable only by
  // its owner.
  if (!mkdtemp(buf.data())) throw std::runtime_error("cannot make a temporary folder");
  m_folder = buf.data();

  // Host names that match both localhost and the IPv4 and IPv6 loopback addresses.
  const std::string hosts = "DNS:localhost,IP:127.0.0.1,IP:::1";
  // Valid from one day before now to 365 days after.
  const Validity now{-kDay, 365 * kDay};

  Key ca_key = make_key();
  Cert ca = make_cert({"Desk Test Authority", "Testing", "Desk Test Root"}, ca_key.get(), nullptr,
                      nullptr, 1, {-2 * kDay, 0, true}, true, "");
  Key other_ca_key = make_key();
  Cert other_ca = make_cert({"Nobody Trusts Me", "", "Untrusted Root"}, other_ca_key.get(),
                            nullptr, nullptr, 2, {-2 * kDay, 365 * kDay}, true, "");

  Key server_key = make_key();
  Key self_key = make_key();
  Key other_self_key = make_key();

  struct Made {
    CertKind kind;
    X509* cert;
    EVP_PKEY* key;
  };
  // The expired, not-yet-valid, wrong-host and untrusted certificates reuse server_key, so they
  // differ from the server certificate only in validity, names or issuer.
  Cert server = make_cert({"Desk Test Brokers", "Front Door", "localhost"}, server_key.get(),
                          ca.get(), ca_key.get(), 0x0102030405060708ULL, now, false, hosts);
  Cert self = make_cert({"Desk Self Signed", "", "localhost"}, self_key.get(), nullptr, nullptr,
                        0x51, now, false, hosts);
  // The same subject as self, but with another key and serial.
  Cert self_other = make_cert({"Desk Self Signed", "", "localhost"}, other_self_key.get(), nullptr,
                              nullptr, 0x52, now, false, hosts);
  // Ended one day ago, after 29 days of validity; the next one starts one day from now.
  Cert expired = make_cert({"Desk Test Brokers", "Old", "localhost"}, server_key.get(), ca.get(),
                           ca_key.get(), 0x10, {-30 * kDay, -kDay}, false, hosts);
  Cert future = make_cert({"Desk Test Brokers", "Future", "localhost"}, server_key.get(), ca.get(),
                          ca_key.get(), 0x11, {kDay, 30 * kDay}, false, hosts);
  // Both the CN and the only alternative name are wrong-host.invalid, so localhost matches
  // neither.
  Cert wrong = make_cert({"Desk Test Brokers", "Elsewhere", "wrong-host.invalid"},
                         server_key.get(), ca.get(), ca_key.get(), 0x12, now, false,
                         "DNS:wrong-host.invalid");
  Cert self_expired = make_cert({"Desk Self Signed", "Old", "localhost"}, self_key.get(), nullptr,
                                nullptr, 0x53, {-30 * kDay, -kDay}, false, hosts);
  // Signed by other_ca, which is not in the list below, so its certificate never reaches the
  // folder.
  Cert untrusted = make_cert({"Desk Test Brokers", "Stray", "localhost"}, server_key.get(),
                             other_ca.get(), other_ca_key.get(), 0x13, now, false, hosts);

  // The list holds raw pointers; the smart pointers above keep ownership and free them when the
  // constructor ends, after the files are written.
  const Made made[] = {
      {CertKind::kCa, ca.get(), ca_key.get()},
      {CertKind::kServer, server.get(), server_key.get()},
      {CertKind::kSelfSigned, self.get(), self_key.get()},
      {CertKind::kSelfSignedOther, self_other.get(), other_self_key.get()},
      {CertKind::kExpired, expired.get(), server_key.get()},
      {CertKind::kNotYetValid, future.get(), server_key.get()},
      {CertKind::kWrongHost, wrong.get(), server_key.get()},
      {CertKind::kSelfSignedExpired, self_expired.get(), self_key.get()},
      {CertKind::kUntrustedIssuer, untrusted.get(), server_key.get()},
  };
  for (const Made& m : made) {
    // The server kind, for example, becomes server.crt and server.key in the folder.
    write_pem(cert_file(m.kind), m.cert, nullptr);
    write_pem(key_file(m.kind), nullptr, m.key);
  }
}

// Errors from removing the folder are ignored, so the destructor does not throw.
CertFactory::~CertFactory() {
  std::error_code ignored;
  std::filesystem::remove_all(m_folder, ignored);
}

const CertFactory& CertFactory::shared() {
  // A function-local static is built on the first call (C++11 makes that start thread-safe) and is
  // destroyed at exit, which removes the folder.
  static const CertFactory factory;
  return factory;
}

std::string CertFactory::cert_file(CertKind kind) const {
  return m_folder + "/" + cert_kind_name(kind) + ".crt";
}

std::string CertFactory::key_file(CertKind kind) const {
  return m_folder + "/" + cert_kind_name(kind) + ".key";
}

// Returns null when the file cannot be opened or holds no PEM certificate; otherwise the caller
// owns the result and frees it with X509_free.
x509_st* load_cert_file(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return nullptr;
  X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  return cert;
}

}  // namespace test_support
