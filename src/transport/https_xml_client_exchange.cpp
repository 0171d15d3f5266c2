// HttpsXmlClient's exchanges: one request written over the connection, its
// reply read and judged, the deadline of the wait for it, and the end of the
// exchange.
#include "https_xml_client.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "https_xml_client_http.h"
#include "https_xml_client_texts.h"
#include "secret_memory.h"
#include "zorv_event.h"

using namespace https_xml_texts;

namespace {

// The server ended the connection: its goodbye, the end of the stream, or a
// reset (a write then fails with a broken pipe).
bool closed_by_server(const boost::system::error_code& error) {
  return error == boost::asio::error::eof || error == boost::asio::ssl::error::stream_truncated ||
         error == boost::asio::error::connection_reset || error == boost::asio::error::broken_pipe;
}

}  // namespace

void HttpsXmlClient::drop_exchange() {
  if (!m_exchange_pending) return;
  m_exchange_pending = false;
  secret_memory::wipe(m_request);
  ++m_exchange;
  try {
    m_exchange_timer.cancel();
  } catch (const std::exception&) {
  }
}

void HttpsXmlClient::http_post(const std::string& xml, const HttpPostHandler& handler) {
  http_post_with_xml_path("/broker/xml", xml, handler);
}

void HttpsXmlClient::http_post_with_xml_path(const std::string& path, const std::string& xml,
                                             const HttpPostHandler& handler) {
  m_io_service.restart();
  if (m_exchange_pending) {
    // One exchange at a time: the buffers belong to the one under way.
    boost::asio::post(m_io_service, [handler] {
      if (handler) handler(PostResult("another request is still in progress", kCommunicating));
    });
    return;
  }
  const std::uint64_t exchange = ++m_exchange;
  m_exchange_pending = true;
  m_exchange_abandoned = false;
  m_request_left = false;
  try {
    m_request = https_xml::build_post_request(path, xml, m_cookies);
    m_response.start();
    // Bytes left over from an earlier reply count as this one's beginning,
    // line ends after it excepted.
    m_reply_begun = m_response.reply_begun();
    if (!m_exchange_timeout.is_special()) {
      m_exchange_timer.expires_after(
          std::chrono::microseconds(m_exchange_timeout.total_microseconds()));
      m_exchange_timer.async_wait([this, exchange, handler](const boost::system::error_code& e) {
        handle_exchange_timeout(exchange, e, handler);
      });
    }
    if (m_reconnectable && connection_gone()) {
      // Nothing of this request has left: it goes over a new connection.
      mZORV_EVENT_LOG_MESSAGE(kCategory, 2, 0, "%s; connecting again",
                              why_connection_gone().c_str());
      reconnect_then_send(exchange, handler);
    } else {
      send_request(exchange, handler);
    }
  } catch (const std::exception& e) {
    const std::string detail = e.what();
    boost::asio::post(m_io_service, [this, exchange, handler, detail] {
      if (exchange != m_exchange || !m_exchange_pending) return;
      finish_exchange(handler, PostResult(detail, kCommunicating));
    });
  }
}

void HttpsXmlClient::send_request(std::uint64_t exchange, const HttpPostHandler& handler) {
  m_write_failure.clear();
  boost::asio::async_write(
      *m_stream, boost::asio::buffer(m_request),
      [this, stream = m_stream, exchange, handler](const boost::system::error_code& e, std::size_t) {
        handle_write_complete(exchange, e, handler);
      });
}

void HttpsXmlClient::handle_write_complete(std::uint64_t exchange,
                                           const boost::system::error_code& error,
                                           HttpPostHandler handler) {
  if (exchange != m_exchange || !m_exchange_pending) return;
  if (error) {
    if (closed_by_server(error)) {
      // A server may answer before it has read the whole request (one too
      // large for it, or refused at once) and close: the answer is then
      // already here. What the socket holds is read before the failed write
      // is judged.
      m_write_failure = error;
      m_response.feed(nullptr, 0);
      read_reply(exchange, handler);
      return;
    }
    fail_exchange(error, handler);
    return;
  }
  m_request_left = true;
  // The request may have carried a password: once it cannot go again, it is
  // spent.
  if (!resendable()) secret_memory::wipe(m_request);
  // What is already buffered may hold the reply, or part of it.
  m_response.feed(nullptr, 0);
  read_reply(exchange, handler);
}

void HttpsXmlClient::read_reply(std::uint64_t exchange, HttpPostHandler handler) {
  using State = https_xml::HttpReplyReader::State;
  switch (m_response.state()) {
    case State::kNeedMore:
      m_stream->async_read_some(
          boost::asio::buffer(m_read_buffer),
          [this, stream = m_stream, exchange, handler](const boost::system::error_code& e,
                                                       std::size_t bytes) {
            handle_read(exchange, e, bytes, handler);
          });
      return;
    case State::kFailed: {
      if (m_response.connection_unusable()) close_socket(kReplyUnreadable);
      finish_exchange(handler, PostResult(m_response.failure_detail(), kProcessing));
      return;
    }
    case State::kComplete:
      break;
  }
  // The server's idle close, with the connection's end: as a plain close.
  if (m_response.connection_unusable() && resendable()) {
    resend(exchange, handler);
    return;
  }
  // A whole reply came back: a request that the server drops on this
  // connection from now on may have met its idle time-out.
  m_connection_used = true;
  // Nothing more is sent on a connection that the server closes after this
  // reply (or whose reply end is unknown), nor on one that is out of step
  // after it; the next request makes a new one. The reply itself stands.
  if (m_response.connection_unusable()) {
    close_socket(kReplyEndedIt);
  } else if (m_response.framed_both_ways()) {
    close_socket(kFramedBothWays);
  } else if (m_response.http10_transfer_coded()) {
    close_socket(kHttp10TransferCoded);
  } else if (m_response.bytes_after_reply()) {
    close_socket(kBytesAfterReply);
  }
  if (m_response.status_code() != 200) {
    finish_exchange(handler, PostResult(https_xml::status_detail(m_response.header()), kCommunicating));
    return;
  }
  if (!https_xml::read_cookies(m_response.header(), m_cookies)) {
    finish_exchange(handler, PostResult(https_xml::too_many_cookies_detail(), kProcessing));
    return;
  }
  handle_xml_reply(handler);
}

void HttpsXmlClient::handle_read(std::uint64_t exchange, const boost::system::error_code& error,
                                 std::size_t bytes, HttpPostHandler handler) {
  if (exchange != m_exchange || !m_exchange_pending) return;
  if (error == boost::asio::error::eof &&
      m_response.close_received() == https_xml::HttpReplyReader::State::kComplete) {
    // The server's TLS goodbye ended a body of no stated length.
    read_reply(exchange, handler);
    return;
  }
  if (error) {
    // After a failed write nothing of a reply came back: the write's failure
    // is what happened to the request.
    const boost::system::error_code failure = m_write_failure && !m_reply_begun ? m_write_failure : error;
    if (closed_by_server(failure) && resendable()) {
      resend(exchange, handler);
      return;
    }
    fail_exchange(failure, handler);
    return;
  }
  m_response.feed(m_read_buffer.data(), bytes);
  // Line ends before a status line are no part of a reply.
  if (m_response.reply_begun()) m_reply_begun = true;
  // Once its reply has begun the server took the request, unless the reply is
  // its idle close: then it is never sent again.
  if (m_response.header_complete() && !resendable()) secret_memory::wipe(m_request);
  read_reply(exchange, handler);
}

void HttpsXmlClient::fail_exchange(const boost::system::error_code& error,
                                   const HttpPostHandler& handler) {
  // A write or read that failed leaves the connection out of step for good.
  const std::string detail = error.message();
  close_socket(kExchangeFailed);
  finish_exchange(handler, PostResult(detail, kCommunicating));
}

void HttpsXmlClient::handle_xml_reply(HttpPostHandler handler) {
  finish_exchange(handler, https_xml::parse_xml_reply(m_response.body()));
}

void HttpsXmlClient::handle_exchange_timeout(std::uint64_t exchange,
                                             const boost::system::error_code& error,
                                             HttpPostHandler handler) {
  if (error == boost::asio::error::operation_aborted) return;
  if (exchange != m_exchange || !m_exchange_pending) return;
  close_socket(kNoReplyInTime);
  finish_exchange(handler,
                  PostResult("no reply from the connection server within " +
                                 std::to_string(m_exchange_timeout.total_milliseconds()) + " ms",
                             kCommunicating));
}

void HttpsXmlClient::finish_exchange(const HttpPostHandler& handler, const PostResult& result) {
  m_exchange_pending = false;
  secret_memory::wipe(m_request);
  try {
    m_exchange_timer.cancel();
  } catch (const std::exception&) {
  }
  if (!handler) return;
  if (result.error && m_exchange_abandoned) {
    // The socket's text (a bad file descriptor, an aborted operation) would
    // read as the server's failure: the outcome says who ended it.
    PostResult abandoned(kCancelled, kCommunicating);
    abandoned.abandoned = true;
    handler(abandoned);
    return;
  }
  handler(result);
}
