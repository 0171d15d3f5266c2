#include "kovra_security.h"

namespace Security {
// Every certificate field reads "<Unknown>"; load_from_cert leaves the fields unchanged, and
// self_issued_cert always answers false.
X509CertInfo::X509CertInfo()
    : subject_cn("<Unknown>"), subject_o("<Unknown>"), subject_ou("<Unknown>"),
      serial_number("<Unknown>"), issuer_cn("<Unknown>"), issuer_o("<Unknown>"),
      issuer_ou("<Unknown>"), not_before("<Unknown>"), not_after("<Unknown>"),
      sha1_fingerprint("<Unknown>"), md5_fingerprint("<Unknown>") {}
void X509CertInfo::load_from_cert(x509_st*) {}
bool self_issued_cert(x509_st*) { return false; }
}  // namespace Security
