// The platform's trusted certificates, read once per process.
#pragma once

#include <openssl/x509_vfy.h>

namespace system_trust {

// Gives the store what OpenSSL's default verify paths would give it, for the
// price of one reading per process: the certificates and CRLs of the default
// file (SSL_CERT_FILE, else the library's default bundle), read the first time
// and again only when that name or the file changes, and the default
// directory and store, which the library consults on demand. What the store
// held before is kept. Thread-safe. Throws boost::system::system_error when
// the store cannot take them.
void add_default_verify_paths(X509_STORE* store);

}  // namespace system_trust
