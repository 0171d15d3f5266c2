// The displayable details of an X.509 certificate, and the self-issued test
// used by the verification policy.
#pragma once

#include <string>

#include "security_modes.h"

struct x509_st;

namespace Security {

struct X509CertInfo {
  X509CertInfo();  // every field "<Unknown>"

  // Fills the fields from the certificate (not null); every field is reset to
  // "<Unknown>" first, so details of two certificates never mix.
  void load_from_cert(x509_st* cert);

  std::string subject_cn;
  std::string subject_o;
  std::string subject_ou;
  std::string serial_number;
  std::string issuer_cn;
  std::string issuer_o;
  std::string issuer_ou;
  std::string not_before;
  std::string not_after;
  std::string sha1_fingerprint;
  std::string md5_fingerprint;
};

// True when the certificate's issuer name equals its subject name.
bool self_issued_cert(x509_st* cert);

}  // namespace Security
