// How HttpsXmlClient judges the server's certificate, called by the TLS
// layer for each certificate of the chain: the verification mode, the
// problems that the user may override, and the pinned fingerprints.
#include "https_xml_client.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/verify_context.hpp>
#include <exception>
#include <string>

#include "kovra_security.h"

namespace {

const char kHostMismatch[] = "the host name on the certificate is invalid or does not match.";
const char kDiffersFromEarlier[] =
    "the certificate is unverifiable and differs from the earlier unverifiable certificate.";

}  // namespace

bool HttpsXmlClient::verify_server(bool preverified, boost::asio::ssl::verify_context& ctx) {
  try {
    return judge_certificate(preverified, ctx);
  } catch (const std::exception&) {
    m_accepted = false;
    return false;
  }
}

bool HttpsXmlClient::judge_certificate(bool preverified, boost::asio::ssl::verify_context& ctx) {
  if (m_security_mode == Security::kNoVerification) {
    m_accepted = true;
    m_verified = false;  // nothing was checked
    return true;
  }
  X509_STORE_CTX* store = ctx.native_handle();
  X509* cert = X509_STORE_CTX_get_current_cert(store);
  const int depth = X509_STORE_CTX_get_error_depth(store);
  // An IPv6 address is judged (as an IP address, as IPv4 is) and pinned
  // without the brackets it was typed in.
  const std::string host = m_host.value_or("");

  bool host_ok = boost::asio::ssl::host_name_verification(host)(true, ctx);
  bool soft = false;
  if (!preverified) {
    const int error = X509_STORE_CTX_get_error(store);
    switch (error) {
      case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
      case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
      case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        if (depth == 0 && cert && Security::self_issued_cert(cert)) {
          m_self_issued_error = true;
          if (!m_date_error) {
            host_ok = true;
            soft = true;
          }
        }
        m_verify_message = X509_verify_cert_error_string(error);
        break;
      case X509_V_ERR_CERT_NOT_YET_VALID:
      case X509_V_ERR_CERT_HAS_EXPIRED:
        m_date_error = true;
        soft = !m_self_issued_error;
        m_verify_message = X509_verify_cert_error_string(error);
        break;
      case X509_V_ERR_UNABLE_TO_GET_CRL:
        // No revocation list is available for most servers.
        return true;
      default:
        m_verify_message = X509_verify_cert_error_string(error);
        break;
    }
    m_error_seen = true;
  }
  if (preverified && m_self_issued_error) host_ok = true;  // the user is asked instead
  if (preverified && !host_ok) m_verify_message = kHostMismatch;
  const bool ok = host_ok && preverified;
  // Verified means that nothing anywhere in the chain failed, not merely the
  // last check.
  const bool clean = ok && !m_error_seen;

  int status = 0;
  if (depth == 0 && cert) {
    m_cert_store.load();
    // With an unreadable store nothing is known of the host: it counts as
    // never seen (so an unverified certificate is put to the user, not
    // refused or taken on trust), and nothing is pinned.
    const bool pins_known = m_cert_store.readable();
    status = pins_known ? m_cert_store.check_certificate(host, cert) : 4;
    bool add = false;
    if (m_self_issued_error && status == 3) {
      m_verify_message = kDiffersFromEarlier;
      add = true;
    } else if (m_self_issued_error && status == 4) {
      add = true;
    } else if (ok) {
      add = true;
    }
    if (add && pins_known) {
      m_cert_store.add_certificate(host, cert, clean);
      m_cert_store.store();
      // A host seen for the first time that the file has no room for.
      if (status == 4 && m_cert_store.full()) m_pin_not_kept = true;
    }
  }

  switch (m_security_mode) {
    case Security::kAcceptAll:
      m_accepted = true;
      m_verified = clean;
      if (soft && cert) m_cert_info.load_from_cert(cert);
      return true;
    case Security::kAllowUserOverride:
      if (depth == 0 && m_self_issued_error && status == 2) {
        m_overridable = false;
        m_accepted = false;
        m_verified = clean;
        if (cert) m_cert_info.load_from_cert(cert);
        return false;
      }
      if (soft) {
        m_overridable = true;
        m_accepted = true;
        m_verified = clean;
        if (cert) m_cert_info.load_from_cert(cert);
        return true;
      }
      break;
    default:
      break;
  }
  m_accepted = ok;
  m_verified = clean;
  if (ok) return true;
  if (cert) m_cert_info.load_from_cert(cert);
  return false;
}
