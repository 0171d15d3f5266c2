// Certificates made in the test run, for real TLS over loopback.
//
//   const auto& certs = test_support::CertFactory::shared();
//   server cert/key:  certs.cert_file(CertKind::kServer), certs.key_file(CertKind::kServer)
//   trust anchor:     certs.ca_file()  (e.g. client->get_ssl_context().load_verify_file(...))
//
// Every kind is written as PEM (certificate and private key) into one
// temporary folder that the factory removes when it is destroyed. The shared
// factory is made once per test program and lives until it exits.
#pragma once

#include <string>

struct x509_st;

namespace test_support {

enum class CertKind {
  kCa,                 // the trusted test authority, valid until 2060
  kServer,             // for localhost, 127.0.0.1 and ::1, signed by kCa, valid now
  kSelfSigned,         // self-signed for localhost, 127.0.0.1 and ::1, valid now (no OU)
  kSelfSignedOther,    // a second self-signed certificate, same names, another key
  kExpired,            // for localhost, 127.0.0.1 and ::1, signed by kCa, expired yesterday
  kNotYetValid,        // for localhost, 127.0.0.1 and ::1, signed by kCa, valid from tomorrow
  kWrongHost,          // for wrong-host.invalid only, signed by kCa, valid now
  kSelfSignedExpired,  // self-signed for localhost, 127.0.0.1 and ::1, expired
  kUntrustedIssuer,    // for localhost, 127.0.0.1 and ::1, signed by an authority nobody trusts
};

const char* cert_kind_name(CertKind kind);

class CertFactory {
 public:
  CertFactory();   // generates every kind into a new temporary folder
  ~CertFactory();  // removes the folder

  CertFactory(const CertFactory&) = delete;
  CertFactory& operator=(const CertFactory&) = delete;

  // One factory for the whole test program (thread-safe first use).
  static const CertFactory& shared();

  const std::string& folder() const { return m_folder; }
  std::string cert_file(CertKind kind) const;
  std::string key_file(CertKind kind) const;
  // The trusted authority's certificate (same as cert_file(kCa)).
  std::string ca_file() const { return cert_file(CertKind::kCa); }

 private:
  std::string m_folder;
};

// Reads a PEM certificate; the caller frees it with X509_free. Null on failure.
x509_st* load_cert_file(const std::string& path);

}  // namespace test_support
