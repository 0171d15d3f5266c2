/*
 * Sets up a TLS client context and, on one io_service, the stream, resolver and exchange timer
 * that use it. It also keeps the cookies, an abort flag and the exchange time-out. A plain post
 * goes to the "/broker/xml" path.
 */
#include "https_xml_client.h"

// m_stream is built from m_io_service and m_ssl_context. Members initialise in declaration order,
// not list order, so both must be declared before it.
HttpsXmlClient::HttpsXmlClient()
    : m_ssl_context(boost::asio::ssl::context::tls_client),
      m_stream(m_io_service, m_ssl_context),
      m_resolver(m_io_service),
      m_exchange_timer(m_io_service),
      m_exchange_timeout(default_exchange_timeout()) {}

HttpsXmlClient::~HttpsXmlClient() {}

// Sixty seconds is the constructor's starting value until set_exchange_timeout replaces it.
boost::posix_time::time_duration HttpsXmlClient::default_exchange_timeout() {
  return boost::posix_time::seconds(60);
}

void HttpsXmlClient::connect(const std::string&, Security::Modes, ConnectionHandler,
                             const boost::posix_time::time_duration&, const std::string&) {}
void HttpsXmlClient::cancel() {}
void HttpsXmlClient::update(bool) {}
void HttpsXmlClient::disconnect() {}
void HttpsXmlClient::delete_cookies() { m_cookies.clear(); }
// Callers that need another path, such as the Kovra client's "/kovra-broker/xml", call
// http_post_with_xml_path directly.
void HttpsXmlClient::http_post(const std::string& xml, const HttpPostHandler& handler) {
  http_post_with_xml_path("/broker/xml", xml, handler);
}
void HttpsXmlClient::http_post_with_xml_path(const std::string&, const std::string&,
                                             const HttpPostHandler&) {}
boost::asio::ssl::context& HttpsXmlClient::get_ssl_context() { return m_ssl_context; }
// Only records the request in m_abort_requested.
void HttpsXmlClient::abort_connection() { m_abort_requested = true; }
bool HttpsXmlClient::set_server_url(const std::string&, const std::string&) { return false; }
void HttpsXmlClient::set_exchange_timeout(const boost::posix_time::time_duration& timeout) {
  m_exchange_timeout = timeout;
}
