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

// Starts reading the default file on a thread of its own, once per process,
// so that the first client that verifies finds it read (or waits for the
// rest). The file's name is taken now, on the calling thread.
void prefetch();

}  // namespace system_trust
