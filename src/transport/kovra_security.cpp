/*
 * Turns a certificate's subject and issuer names, serial number, digests and validity dates into
 * display text, and compares subject with issuer for the self-issued test. Names go through
 * OpenSSL's one-line form and are then split on "/" and "=" into attribute maps, of which only CN,
 * O and OU are kept. Any field the certificate lacks keeps the "<Unknown>" the record was reset
 * to. Each step logs what it read under one event category.
 */
#include "kovra_security.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "zorv_event.h"

namespace Security {

namespace {

const char kUnknown[] = "<Unknown>";
const int kCategory = 134;

// One-line form of a name, cut to 255 characters as a 256-byte buffer holds.
std::string one_line(X509_NAME* name) {
  // Zero-filled, so a null name, which writes nothing, gives the empty string.
  char buf[256] = {};
  if (name) X509_NAME_oneline(name, buf, sizeof buf);
  return std::string(buf);
}

// "/C=US/O=Org/CN=name" to {C: US, O: Org, CN: name}; a repeated attribute
// keeps its last value.
std::map<std::string, std::string> parse_X509_line(const std::string& line) {
  std::map<std::string, std::string> fields;
  std::string key, value;
  std::size_t n = std::min<std::size_t>(line.size(), 256);
  for (std::size_t i = 0; i < n; ++i) {
    char c = line[i];
    if (c == '=') {
      // The text gathered so far names the attribute; what follows up to the next "/" is its
      // value.
      key = value;
      value.clear();
    } else if (c == '/') {
      // A pair that lacks either side, such as the empty text before the leading "/", is dropped.
      if (!value.empty() && !key.empty()) fields[key] = value;
      key.clear();
      value.clear();
    } else {
      value += c;
    }
  }
  // The last pair has no "/" after it, so it is stored here.
  if (!value.empty() && !key.empty()) fields[key] = value;
  return fields;
}

void take(const std::map<std::string, std::string>& fields, const char* key, std::string& into) {
  auto it = fields.find(key);
  // An attribute absent from the name leaves the field as it was.
  if (it != fields.end()) into = it->second;
}

std::string ASN1_TIME_to_string(const ASN1_TIME* time) {
  // Fewer than 8 bytes cannot hold the date part read below.
  if (!time || ASN1_STRING_length(time) < 8 || !ASN1_STRING_get0_data(time)) return "<Error>";
  std::string t(reinterpret_cast<const char*>(ASN1_STRING_get0_data(time)),
                static_cast<std::size_t>(ASN1_STRING_length(time)));
  const int type = ASN1_STRING_type(time);
  if (type == V_ASN1_GENERALIZEDTIME) {
    // GeneralizedTime starts YYYYMMDD, so characters 6-7 are the day, 4-5 the month and 0-3 the
    // year; the time of day is not shown.
    return t.substr(6, 2) + "/" + t.substr(4, 2) + "/" + t.substr(0, 4) + " (DD/MM/YYYY)";
  }
  if (type == V_ASN1_UTCTIME) {
    // UTCTime starts YYMMDD, with a two-digit year.
    return t.substr(4, 2) + "/" + t.substr(2, 2) + "/" + t.substr(0, 2) + " (DD/MM/YY)";
  }
  return "<Error>";
}

std::string fingerprint(X509* cert, const EVP_MD* md) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!X509_digest(cert, md, digest, &length)) return "";
  std::string text;
  char byte[4];
  for (unsigned int i = 0; i < length; ++i) {
    // Each byte becomes two upper-case hex digits and a space, which together with the terminator
    // fill the 4-byte buffer; bytes 0x0A and 0xFF give "0A FF ", with a trailing space.
    std::snprintf(byte, sizeof byte, "%02X ", digest[i]);
    text += byte;
  }
  return text;
}

std::string serial_text(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (!bio) return "";
  i2a_ASN1_INTEGER(bio, X509_get_serialNumber(cert));
  char* data = nullptr;
  // The memory BIO's data is not zero-terminated, so its length is taken along with it.
  long n = BIO_get_mem_data(bio, &data);
  std::string text = n > 0 && data ? std::string(data, static_cast<std::size_t>(n)) : "";
  BIO_free(bio);
  return text;
}

}  // namespace

X509CertInfo::X509CertInfo()
    : subject_cn(kUnknown), subject_o(kUnknown), subject_ou(kUnknown), serial_number(kUnknown),
      issuer_cn(kUnknown), issuer_o(kUnknown), issuer_ou(kUnknown), not_before(kUnknown),
      not_after(kUnknown), sha1_fingerprint(kUnknown), md5_fingerprint(kUnknown) {}

void X509CertInfo::load_from_cert(x509_st* cert) {
  // Start from a clean record so that two certificates' parts never mix.
  *this = X509CertInfo();
  // A null certificate leaves every field "<Unknown>".
  if (!cert) return;

  std::string subject = one_line(X509_get_subject_name(cert));
  mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "Verifying: %s", subject.c_str());
  auto subject_fields = parse_X509_line(subject);
  take(subject_fields, "CN", subject_cn);
  take(subject_fields, "O", subject_o);
  take(subject_fields, "OU", subject_ou);

  // This is empty rather than "<Unknown>" when the BIO cannot be made, and so is a fingerprint
  // whose digest fails.
  serial_number = serial_text(cert);

  std::string issuer = one_line(X509_get_issuer_name(cert));
  mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "Issuer: %s", issuer.c_str());
  auto issuer_fields = parse_X509_line(issuer);
  take(issuer_fields, "CN", issuer_cn);
  take(issuer_fields, "O", issuer_o);
  take(issuer_fields, "OU", issuer_ou);

  md5_fingerprint = fingerprint(cert, EVP_md5());
  sha1_fingerprint = fingerprint(cert, EVP_sha1());

  not_before = ASN1_TIME_to_string(X509_get0_notBefore(cert));
  not_after = ASN1_TIME_to_string(X509_get0_notAfter(cert));
  mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "Valid not before: %s", not_before.c_str());
  mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "Valid not after: %s", not_after.c_str());
}

bool self_issued_cert(x509_st* cert) {
  if (!cert) return false;
  std::string subject = one_line(X509_get_subject_name(cert));
  std::string issuer = one_line(X509_get_issuer_name(cert));
  mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "Subject name: %s", subject.c_str());
  mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "Issuer name: %s", issuer.c_str());
  // The one-line texts are compared, so the two names must read the same, attribute for attribute
  // and in the same order.
  return subject == issuer;
}

}  // namespace Security
