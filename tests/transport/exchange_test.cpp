// XML posts over a real loopback TLS connection to the broker double: the
// request bytes, cookies, plain and chunked replies, failed replies and the
// connection that stays usable (or is closed) after them, stalls and limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <string>

#include "cert_factory.h"
#include "client_pump.h"
#include "https_broker_double.h"
#include "https_xml_client.h"
#include "loopback_tls_server.h"
#include "temp_home.h"
#include "zorv_event.h"

// What a core dump would show of the client's last request: every byte of
// its request buffer's memory, up to the buffer's capacity.
class HttpsXmlClientTestPeer {
 public:
  static std::string request_buffer_bytes(const HttpsXmlClient& client) {
    return std::string(client.m_request.data(), client.m_request.capacity());
  }
};

namespace {

using test_support::CertFactory;
using test_support::HttpsBrokerDouble;
using test_support::LoopbackTlsServer;
using test_support::ScriptedReply;
using transport_test::ConnectResults;
using transport_test::PostResults;
using transport_test::pump_for;
using transport_test::pump_until;

const char kCommunicating[] = "communicating with connection server";
const char kProcessing[] = "processing connection server reply";

class ExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zorv_event::set_log_file(std::string());
    m_client = std::make_shared<HttpsXmlClient>();
    m_client->get_ssl_context().load_verify_file(CertFactory::shared().ca_file());
  }

  void connect(boost::posix_time::time_duration timeout = boost::posix_time::not_a_date_time) {
    m_client->connect(m_broker.url(), Security::kVerifiedOnly, m_connects.handler(), timeout,
                      "443");
    ASSERT_TRUE(pump_until(*m_client, [&] { return m_connects.size() > 0; }));
    ASSERT_EQ(m_connects[0].value, 0);
  }

  IHttpsXmlClient::PostResult post(const std::string& xml,
                                   const std::string& path = "/broker/xml") {
    PostResults results;
    m_client->http_post_with_xml_path(path, xml, results.handler());
    EXPECT_TRUE(pump_until(*m_client, [&] { return results.size() > 0; }));
    pump_for(*m_client, std::chrono::milliseconds(5));
    EXPECT_EQ(results.size(), 1u);
    return results.size() ? results[0] : IHttpsXmlClient::PostResult("no result", "test");
  }

  test_support::TempHome m_home;
  HttpsBrokerDouble m_broker;
  std::shared_ptr<HttpsXmlClient> m_client;
  ConnectResults m_connects;
};

TEST_F(ExchangeTest, RequestBytesAreExactWithAndWithoutCookies) {
  connect();
  m_broker.push_reply(ScriptedReply::ok("<broker version=\"1.0\"/>",
                                        "Set-Cookie: zeta=last; Path=/; Secure\r\n"
                                        "Set-Cookie: JSESSIONID=0A1B2C\r\n"));
  m_broker.push_reply(ScriptedReply::ok("<broker/>"));
  ASSERT_FALSE(post("<broker version=\"1.0\"><hello/></broker>").error);
  // Two bytes for the e with acute accent, three for the ideograph.
  ASSERT_FALSE(post("<broker>\xC3\xA9\xE6\xBC\xA2</broker>", "/kovra-broker/xml").error);

  auto requests = m_broker.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].raw,
            "POST /broker/xml HTTP/1.1\r\n"
            "Host:\r\n"
            "Accept: text/*, application/octet-stream\r\n"
            "Content-Type: text/xml; charset=UTF-8\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0)\r\n"
            "Content-Length: 39\r\n"
            "Connection: Keep-Alive\r\n"
            "Cache-Control: no-cache\r\n"
            "\r\n"
            "<broker version=\"1.0\"><hello/></broker>");
  EXPECT_EQ(requests[1].raw,
            "POST /kovra-broker/xml HTTP/1.1\r\n"
            "Host:\r\n"
            "Accept: text/*, application/octet-stream\r\n"
            "Content-Type: text/xml; charset=UTF-8\r\n"
            "Cookie: JSESSIONID=0A1B2C; zeta=last\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0)\r\n"
            "Content-Length: 22\r\n"
            "Connection: Keep-Alive\r\n"
            "Cache-Control: no-cache\r\n"
            "\r\n"
            "<broker>\xC3\xA9\xE6\xBC\xA2</broker>");
}

TEST_F(ExchangeTest, OneConnectionCarriesEveryExchange) {
  connect();
  for (int i = 0; i < 3; ++i) {
    m_broker.push_reply(ScriptedReply::ok("<broker><n>" + std::to_string(i) + "</n></broker>"));
    auto result = post("<broker/>");
    ASSERT_FALSE(result.error) << result.detail;
    EXPECT_EQ(std::string(result.reply_doc->first_node()->first_node("n")->value()),
              std::to_string(i));
  }
  EXPECT_EQ(m_broker.connections(), 1);
  for (const auto& request : m_broker.requests()) EXPECT_EQ(request.connection, 0);
}

TEST_F(ExchangeTest, CookiesStayUntilDeletedOrDisconnected) {
  connect();
  m_broker.push_reply(ScriptedReply::ok("<broker/>", "Set-Cookie: s=1\r\n"));
  ASSERT_FALSE(post("<broker/>").error);
  m_client->cancel();
  EXPECT_EQ(m_client->cookies().count("s"), 1u);
  m_client->delete_cookies();
  EXPECT_TRUE(m_client->cookies().empty());
}

TEST_F(ExchangeTest, DisconnectForgetsCookies) {
  connect();
  m_broker.push_reply(ScriptedReply::ok("<broker/>", "Set-Cookie: s=1\r\n"));
  ASSERT_FALSE(post("<broker/>").error);
  m_client->disconnect();
  EXPECT_TRUE(m_client->cookies().empty());
}

TEST_F(ExchangeTest, MalformedSetCookieLinesAreIgnored) {
  connect();
  m_broker.push_reply(ScriptedReply::ok("<broker/>",
                                        "Set-Cookie: novalue; Path=/\r\n"
                                        "Set-Cookie: a; b=c\r\n"
                                        "Set-Cookie: bad=x\x01y\r\n"
                                        "Set-Cookie: good=1\r\n"));
  m_broker.push_reply(ScriptedReply::ok("<broker/>"));
  ASSERT_FALSE(post("<broker/>").error);
  EXPECT_EQ(m_client->cookies(), (std::map<std::string, std::string>{{"good", "1"}}));
  ASSERT_FALSE(post("<broker/>").error);
  EXPECT_EQ(m_broker.requests()[1].header_value("Cookie"), "good=1");
}

// A broker that sets cookie after cookie: what the client keeps, and so what
// every request carries back, stays within a fixed number of cookies of a
// fixed size (as many and as large as the web expects a client to take);
// the reply that would pass them fails and changes none of the cookies.
struct CookieFloodRow {
  const char* name;
  int replies;
  std::function<std::string(int reply)> headers;  // the Set-Cookie lines of one reply
  int failing_from;                               // this reply and later ones fail; -1: none
};
void PrintTo(const CookieFloodRow& row, std::ostream* os) { *os << row.name; }

class CookieFlood : public ExchangeTest, public ::testing::WithParamInterface<CookieFloodRow> {};

TEST_P(CookieFlood, KeepsTheRequestHeadBounded) {
  const CookieFloodRow& row = GetParam();
  connect();
  for (int i = 0; i < row.replies; ++i) {
    SCOPED_TRACE("reply " + std::to_string(i));
    m_broker.push_reply(ScriptedReply::ok("<broker/>", row.headers(i)));
    const auto before = m_client->cookies();
    auto result = post("<broker/>");
    if (row.failing_from >= 0 && i >= row.failing_from) {
      EXPECT_TRUE(result.error);
      EXPECT_EQ(result.context, kProcessing);
      EXPECT_NE(result.detail.find("cookies"), std::string::npos) << result.detail;
      EXPECT_TRUE(m_client->cookies() == before);  // none taken, none lost
    } else {
      EXPECT_FALSE(result.error) << result.detail;
    }
    for (const auto& cookie : m_client->cookies()) EXPECT_LE(cookie.first.size() + cookie.second.size(), 4096u);
    EXPECT_LE(m_client->cookies().size(), 50u);
  }
  // Every request head (cookies and the fixed lines) stayed bounded.
  for (const auto& request : m_broker.requests()) {
    EXPECT_LE(request.raw.find("\r\n\r\n"), 50u * (4096u + 3u) + 400u);
  }
}

std::string set_cookies(int first, int count, std::size_t value_size = 8) {
  std::string lines;
  for (int n = first; n < first + count; ++n) {
    lines += "Set-Cookie: c" + std::to_string(n) + "=" + std::string(value_size, 'v') + "; Path=/\r\n";
  }
  return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CookieFlood,
    ::testing::Values(
        CookieFloodRow{"thousands_in_one_reply", 1, [](int) { return set_cookies(0, 4000); }, 0},
        CookieFloodRow{"new_names_in_every_reply", 8, [](int i) { return set_cookies(i * 10, 10); }, 5},
        CookieFloodRow{"one_value_too_large", 2,
                       [](int i) { return i == 0 ? set_cookies(0, 1) : set_cookies(1, 1, 9000); }, 1},
        CookieFloodRow{"values_growing_past_the_size", 3, [](int i) { return set_cookies(0, 4, 1500 * (i + 1)); },
                       2},
        // Names of 2 bytes and values of 4094: two cookies of 4 KiB, beside a
        // load balancer's small one.
        CookieFloodRow{"two_cookies_of_4_KiB", 2,
                       [](int) { return set_cookies(0, 2, 4094) + "Set-Cookie: route=r1; Path=/\r\n"; }, -1},
        CookieFloodRow{"same_names_again_and_again", 12, [](int) { return set_cookies(0, 40, 100); }, -1}),
    [](const ::testing::TestParamInfo<CookieFloodRow>& info) { return std::string(info.param.name); });

// One reply per row, then a plain good reply: the second exchange shows
// that the connection stayed in step, or was closed and made again.
struct ReplyRow {
  const char* name;
  ScriptedReply reply;
  bool error;
  const char* context;  // when error
  std::string detail;   // when error; empty: any non-empty text
  const char* root;     // when not error: the first node's name ("" for none)
  bool same_connection;  // the next exchange goes over the same connection (else a new one)
};
void PrintTo(const ReplyRow& row, std::ostream* os) { *os << row.name; }

class ReplyTable : public ExchangeTest, public ::testing::WithParamInterface<ReplyRow> {};

TEST_P(ReplyTable, OutcomeAndNextExchange) {
  const ReplyRow& row = GetParam();
  connect();
  m_broker.push_reply(row.reply);
  m_broker.push_reply(ScriptedReply::ok("<broker><next/></broker>"));
  auto result = post("<broker/>");
  EXPECT_EQ(result.error, row.error) << result.context << ": " << result.detail;
  if (row.error) {
    EXPECT_FALSE(result.abandoned);  // the server's doing, whatever it was
    EXPECT_EQ(result.context, row.context);
    if (row.detail.empty()) {
      EXPECT_FALSE(result.detail.empty());
    } else {
      EXPECT_EQ(result.detail, row.detail);
    }
    EXPECT_FALSE(result.reply_doc);
    EXPECT_FALSE(result.reply_text);
  } else {
    ASSERT_TRUE(result.reply_doc);
    EXPECT_EQ(result.detail, "");
    EXPECT_EQ(result.context, "");
    auto* first = result.reply_doc->first_node();
    EXPECT_EQ(first ? std::string(first->name()) : std::string(), row.root);
  }
  auto next = post("<broker/>");
  ASSERT_FALSE(next.error) << next.detail;
  ASSERT_TRUE(next.reply_doc);
  EXPECT_TRUE(next.reply_doc->first_node("broker")->first_node("next"));
  EXPECT_EQ(m_broker.connections(), row.same_connection ? 1 : 2);
  EXPECT_EQ(m_broker.request_count(), 2u);
}

ScriptedReply closed_after(ScriptedReply reply) {
  reply.close_after = true;
  return reply;
}

// Closed without the TLS goodbye.
ScriptedReply cut_after(ScriptedReply reply) {
  reply.close_after = true;
  reply.abrupt_close = true;
  return reply;
}

std::string deep_xml(int levels) {
  std::string xml = "<broker>";
  for (int i = 0; i < levels; ++i) xml += "<a>";
  for (int i = 0; i < levels; ++i) xml += "</a>";
  return xml + "</broker>";
}

const std::string kDesktops =
    "<broker version=\"1.0\"><desktops><desktop id=\"1\"><name>Alpha</name></desktop>"
    "<desktop id=\"2\"><name>Beta \xC3\xA9</name></desktop></desktops></broker>";

INSTANTIATE_TEST_SUITE_P(
    Rows, ReplyTable,
    ::testing::Values(
        ReplyRow{"content_length", ScriptedReply::ok(kDesktops), false, "", "", "broker", true},
        // A body of no stated length runs to the close: the connection ends
        // with it, "</broker>" or the TLS goodbye ending the body.
        ReplyRow{"broker_end_only", ScriptedReply::ok_unframed(kDesktops + "\r\n"), false, "", "",
                 "broker", false},
        ReplyRow{"http10_keep_alive_without_length",
                 ScriptedReply::raw("HTTP/1.0 200 OK\r\nConnection: keep-alive\r\n\r\n" + kDesktops), false, "",
                 "", "broker", false},
        ReplyRow{"body_to_the_tls_goodbye",
                 closed_after(ScriptedReply::raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"
                                                 "<broker version=\"1.0\"/>")),
                 false, "", "", "broker", false},
        ReplyRow{"http10_body_to_the_tls_goodbye",
                 closed_after(ScriptedReply::raw("HTTP/1.0 200 OK\r\n\r\n<broker version=\"1.0\"/>")), false,
                 "", "", "broker", false},
        ReplyRow{"body_cut_without_the_tls_goodbye",
                 cut_after(ScriptedReply::raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"
                                              "<broker version=\"1.0\"/>")),
                 true, kCommunicating, "stream truncated", "", false},
        ReplyRow{"length_cut_short_by_the_tls_goodbye",
                 closed_after(ScriptedReply::raw("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 40\r\n\r\n"
                                                 "<broker version=\"1.0\"/>")),
                 true, kCommunicating, "End of file", "", false},
        ReplyRow{"connection_close_in_a_folded_line",
                 ScriptedReply::raw("HTTP/1.1 200 OK\r\nConnection: keep-alive,\r\n close\r\n"
                                    "Content-Length: 9\r\n\r\n<broker/>"),
                 false, "", "", "broker", false},
        // Line ends after a reply are no part of the next one.
        ReplyRow{"line_ends_after_the_reply",
                 [] {
                   ScriptedReply reply = ScriptedReply::ok(kDesktops);
                   reply.pieces.push_back({"\r\n\r\n", std::chrono::milliseconds(0)});
                   return reply;
                 }(),
                 false, "", "", "broker", true},
        ReplyRow{"chunked_split_mid_element_slow_writes",
                 ScriptedReply::ok_chunked(kDesktops, {7, 1, 13, 2, 30},
                                           std::chrono::milliseconds(30)),
                 false, "", "", "broker", true},
        ReplyRow{"chunked_empty",
                 ScriptedReply::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"),
                 false, "", "", "", true},
        ReplyRow{"chunked_with_trailer_fields",
                 ScriptedReply::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-Checksum\r\n\r\n"
                                    "9\r\n<broker/>\r\n0\r\nX-Checksum: 5d41\r\n\r\n"),
                 false, "", "", "broker", true},
        ReplyRow{"interim_replies_before_the_final_one",
                 ScriptedReply::raw("HTTP/1.1 100 Continue\r\n\r\n"
                                    "HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n"
                                    "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n<broker/>"),
                 false, "", "", "broker", true},
        ReplyRow{"not_found_mentioning_200_ok",
                 ScriptedReply::status(404, "Not Found", "<html>200 OK</html>",
                                       "X-Note: 200 OK\r\n"),
                 true, kCommunicating, "HTTP/1.1 404", "", true},
        ReplyRow{"server_error_mentioning_200_ok",
                 ScriptedReply::status(500, "Internal Server Error", "<broker>200 OK</broker>",
                                       "X-Was: 200 OK\r\n"),
                 true, kCommunicating, "HTTP/1.1 500", "", true},
        ReplyRow{"server_error_chunked",
                 ScriptedReply::raw("HTTP/1.1 500 Oops\r\nTransfer-Encoding: chunked\r\n\r\n"
                                    "4\r\nbad!\r\n0\r\n\r\n"),
                 true, kCommunicating, "HTTP/1.1 500", "", true},
        ReplyRow{"server_error_of_unknown_length",
                 ScriptedReply::raw("HTTP/1.1 500 Oops\r\n\r\n<p>no length</p>"), true,
                 kCommunicating, "HTTP/1.1 500", "", false},
        ReplyRow{"malformed_xml", ScriptedReply::ok("<broker><a></broker>"), true, kProcessing, "",
                 "", true},
        ReplyRow{"not_xml", ScriptedReply::ok("hello"), true, kProcessing, "", "", true},
        ReplyRow{"nested_too_deep", ScriptedReply::ok(deep_xml(300)), true, kProcessing,
                 "reply nested deeper than 256 levels", "", true},
        ReplyRow{"declared_too_large",
                 ScriptedReply::raw("HTTP/1.1 200 OK\r\nContent-Length: 16777217\r\n\r\n<broker>"),
                 true, kProcessing, "reply larger than 16777216 bytes", "", false},
        ReplyRow{"closed_mid_body",
                 closed_after(ScriptedReply::raw(
                     "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<broker><desk")),
                 true, kCommunicating, "", "", false},
        ReplyRow{"closed_mid_chunk",
                 closed_after(ScriptedReply::raw(
                     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n20\r\n<broker>")),
                 true, kCommunicating, "", "", false},
        ReplyRow{"closed_before_header",
                 closed_after(ScriptedReply::raw("HTTP/1.1 200 OK\r\nContent-")), true,
                 kCommunicating, "", "", false}),
    [](const ::testing::TestParamInfo<ReplyRow>& info) { return std::string(info.param.name); });

TEST_F(ExchangeTest, ParsedTextIsReadable) {
  connect();
  m_broker.push_reply(ScriptedReply::ok(kDesktops));
  IHttpsXmlClient::PostResult copy;
  {
    auto result = post("<broker/>");
    ASSERT_FALSE(result.error);
    copy = result;
  }
  // The copy alone keeps the text and the document alive.
  auto* second = copy.reply_doc->first_node("broker")->first_node("desktops")->last_node();
  EXPECT_EQ(std::string(second->first_attribute("id")->value()), "2");
  EXPECT_EQ(std::string(second->first_node("name")->value()), "Beta \xC3\xA9");
}

TEST_F(ExchangeTest, StalledReplyTimesOutThenTheNextExchangeConnectsAgain) {
  m_client->set_exchange_timeout(boost::posix_time::milliseconds(300));
  connect();
  m_broker.push_reply(ScriptedReply::stalled());
  m_broker.push_reply(ScriptedReply::ok("<broker/>"));
  auto stalled = post("<broker/>");
  EXPECT_TRUE(stalled.error);
  EXPECT_EQ(stalled.context, kCommunicating);
  EXPECT_EQ(stalled.detail, "no reply from the connection server within 300 ms");
  // The late reply of the stalled request can never be taken for the next,
  // which waits as long as any (its connection is made again first).
  m_client->set_exchange_timeout(HttpsXmlClient::default_exchange_timeout());
  auto next = post("<broker/>");
  EXPECT_FALSE(next.error) << next.detail;
  EXPECT_EQ(m_broker.connections(), 2);
}

TEST_F(ExchangeTest, UpdateWithRunWaitsForTheReply) {
  connect();
  m_broker.push_reply(ScriptedReply::ok_chunked("<broker/>", {2}, std::chrono::milliseconds(50)));
  PostResults results;
  m_client->http_post("<broker/>", results.handler());
  m_client->update(true);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0].error);
}

// A thread of its own drives the client, as the keep-alive worker does;
// another one ends its wait for a reply that is not coming, without ending
// the exchange. An interruption that comes before the wait is not lost.
TEST_F(ExchangeTest, InterruptUpdateEndsTheWaitButNotTheExchange) {
  m_client->set_exchange_timeout(boost::posix_time::minutes(10));
  connect();
  m_broker.push_reply(ScriptedReply::stalled());
  PostResults results;
  m_client->http_post("<broker/>", results.handler());
  // Should the wait not end, stopping the broker ends the exchange and so
  // frees the driving thread.
  auto returns = [this](std::future<void> driving) {
    const bool in_time = driving.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!in_time) m_broker.stop();
    return in_time;
  };

  auto waiting = std::async(std::launch::async, [this] { m_client->update(true); });
  ASSERT_TRUE(m_broker.wait_for_requests(1));
  m_client->interrupt_update();
  ASSERT_TRUE(returns(std::move(waiting))) << "the wait was not interrupted";
  EXPECT_EQ(results.size(), 0u);

  m_client->interrupt_update();
  ASSERT_TRUE(returns(std::async(std::launch::async, [this] { m_client->update(true); })))
      << "an interruption before the wait was lost";
  EXPECT_EQ(results.size(), 0u);

  m_client->cancel();  // the exchange was still under way
  ASSERT_TRUE(pump_until(*m_client, [&] { return results.size() > 0; }));
  EXPECT_TRUE(results[0].error);
}

// The last request before a disconnect, still on its way over a connection
// made again for it whose handshake the server never answers: the wait for
// it ends on an interruption from another thread, or at its limit on the
// transport's clock, and the request stays under way.
struct LeaveRow {
  const char* name;
  std::function<void(HttpsXmlClient&)> end_the_wait;
};

void PrintTo(const LeaveRow& row, std::ostream* out) { *out << row.name; }

class LetRequestLeave : public ::testing::TestWithParam<LeaveRow> {};

TEST_P(LetRequestLeave, EndsTheWaitButNotTheRequest) {
  test_support::TempHome home;
  auto client = std::make_shared<HttpsXmlClient>();
  client->get_ssl_context().load_verify_file(CertFactory::shared().ca_file());
  client->set_exchange_timeout(boost::posix_time::pos_infin);
  const std::string cert = CertFactory::shared().cert_file(test_support::CertKind::kServer);
  const std::string key = CertFactory::shared().key_file(test_support::CertKind::kServer);
  // A server that closes each connection once it is made.
  auto closing = std::make_unique<LoopbackTlsServer>(LoopbackTlsServer::Options{
      LoopbackTlsServer::Mode::kTls, cert, key, [](LoopbackTlsServer::Connection&) {}});
  const unsigned short port = closing->port();
  ConnectResults connects;
  client->connect("https://127.0.0.1:" + std::to_string(port), Security::kVerifiedOnly,
                  connects.handler(), boost::posix_time::not_a_date_time, "443");
  ASSERT_TRUE(pump_until(*client, [&] { return connects.size() > 0; }));
  ASSERT_EQ(connects[0].value, 0);
  closing.reset();  // its connections are closed once it has stopped
  LoopbackTlsServer silent({LoopbackTlsServer::Mode::kSilent, "", "", {}, "127.0.0.1", port});

  PostResults results;
  client->http_post("<broker/>", results.handler());
  auto leaving = std::async(std::launch::async,
                            [&] { client->let_request_leave(boost::posix_time::minutes(10)); });
  // The new connection is being made: the wait is under way.
  EXPECT_TRUE(test_support::eventually([&] { return silent.accepted() > 0; }));
  GetParam().end_the_wait(*client);
  const bool ended = leaving.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  if (!ended) silent.stop();  // ends the handshake, and so the request, to free the thread
  leaving.wait();
  ASSERT_TRUE(ended) << "the wait went on";
  EXPECT_EQ(results.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, LetRequestLeave,
    ::testing::Values(
        LeaveRow{"interrupted", [](HttpsXmlClient& client) { client.interrupt_update(); }},
        LeaveRow{"at_its_limit",
                 [](HttpsXmlClient&) { TransportClock::advance(std::chrono::minutes(11)); }}),
    [](const ::testing::TestParamInfo<LeaveRow>& info) { return std::string(info.param.name); });

// The client closes the connection under its own exchange: the handler is
// told the request was given up here, not the socket's text, which would
// read as a failure of the server.
struct GiveUpRow {
  const char* name;
  bool request_arrived;  // the server has the request (else it may not have left)
  std::function<void(HttpsXmlClient&)> give_up;
};
void PrintTo(const GiveUpRow& row, std::ostream* out) { *out << row.name; }

class GivenUp : public ExchangeTest, public ::testing::WithParamInterface<GiveUpRow> {};

TEST_P(GivenUp, IsHandedOverAsAbandoned) {
  const GiveUpRow& row = GetParam();
  connect();
  m_broker.push_reply(ScriptedReply::stalled());
  PostResults results;
  m_client->http_post("<broker/>", results.handler());
  if (row.request_arrived) {
    ASSERT_TRUE(pump_until(*m_client, [&] { return m_broker.request_count() > 0; }));
  }
  row.give_up(*m_client);
  ASSERT_TRUE(pump_until(*m_client, [&] { return results.size() > 0; }));
  pump_for(*m_client, std::chrono::milliseconds(5));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].error);
  EXPECT_TRUE(results[0].abandoned);
  EXPECT_EQ(results[0].context, kCommunicating);
  EXPECT_EQ(results[0].detail, "the connection was cancelled");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, GivenUp,
    ::testing::Values(GiveUpRow{"cancelled_as_it_is_sent", false, [](HttpsXmlClient& c) { c.cancel(); }},
                      GiveUpRow{"disconnected_as_it_is_sent", false, [](HttpsXmlClient& c) { c.disconnect(); }},
                      GiveUpRow{"cancelled_awaiting_the_reply", true, [](HttpsXmlClient& c) { c.cancel(); }},
                      GiveUpRow{"disconnected_awaiting_the_reply", true,
                                [](HttpsXmlClient& c) { c.disconnect(); }}),
    [](const ::testing::TestParamInfo<GiveUpRow>& info) { return std::string(info.param.name); });

TEST_F(ExchangeTest, SecondPostWhileOneIsPendingIsRefused) {
  connect();
  m_broker.push_reply(ScriptedReply::ok_chunked("<broker/>", {2}, std::chrono::milliseconds(50)));
  PostResults first, second;
  m_client->http_post("<broker/>", first.handler());
  m_client->http_post("<broker/>", second.handler());
  ASSERT_TRUE(pump_until(*m_client, [&] { return first.size() > 0 && second.size() > 0; }));
  EXPECT_FALSE(first[0].error);
  EXPECT_TRUE(second[0].error);
  EXPECT_EQ(m_broker.request_count(), 1u);
}

TEST_F(ExchangeTest, ConnectTimeOutEndsAPendingExchangeWithoutItsResult) {
  m_client->connect(m_broker.url(), Security::kVerifiedOnly, m_connects.handler(),
                    boost::posix_time::seconds(60), "443");
  ASSERT_TRUE(pump_until(*m_client, [&] { return m_connects.size() > 0; }));
  ASSERT_EQ(m_connects[0].value, 0);
  m_broker.push_reply(ScriptedReply::stalled());
  PostResults posts;
  m_client->http_post("<broker/>", posts.handler());
  ASSERT_TRUE(m_broker.wait_for_requests(1));
  TransportClock::advance(std::chrono::seconds(61));
  ASSERT_TRUE(pump_until(*m_client, [&] { return m_connects.size() > 1; }));
  EXPECT_EQ(m_connects[1].value, 3);
  pump_for(*m_client, std::chrono::milliseconds(200));
  EXPECT_EQ(posts.size(), 0u);
  EXPECT_EQ(m_connects.size(), 2u);
}

TEST_F(ExchangeTest, ReleasingTheClientDropsItsPendingExchange) {
  connect();
  m_broker.push_reply(ScriptedReply::stalled());
  PostResults posts;
  m_client->http_post("<broker/>", posts.handler());
  ASSERT_TRUE(m_broker.wait_for_requests(1));
  pump_for(*m_client, std::chrono::milliseconds(20));
  m_client.reset();
  EXPECT_EQ(posts.results.use_count(), 1);
  EXPECT_EQ(posts.size(), 0u);
}

// A request may carry a password: once the exchange has ended, however it
// ended, the client's request buffer holds none of its bytes.
struct SpentRequestRow {
  const char* name;
  bool connected;
  ScriptedReply reply;
};
void PrintTo(const SpentRequestRow& row, std::ostream* os) { *os << row.name; }

class SpentRequest : public ExchangeTest, public ::testing::WithParamInterface<SpentRequestRow> {};

TEST_P(SpentRequest, LeavesNoSecretInTheRequestBuffer) {
  const SpentRequestRow& row = GetParam();
  if (row.connected) {
    connect();
    m_broker.push_reply(row.reply);
  }
  m_client->set_exchange_timeout(boost::posix_time::seconds(2));
  post("<broker><password>s3cret-Pa55word</password></broker>");
  const std::string bytes = HttpsXmlClientTestPeer::request_buffer_bytes(*m_client);
  EXPECT_EQ(bytes.find("s3cret"), std::string::npos);
  EXPECT_EQ(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\0')), bytes.size());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SpentRequest,
    ::testing::Values(SpentRequestRow{"answered", true, ScriptedReply::ok("<broker/>")},
                      SpentRequestRow{"refused", true, ScriptedReply::status(403, "Forbidden", "<broker/>")},
                      SpentRequestRow{"cut_off", true,
                                      closed_after(ScriptedReply::raw("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n<b"))},
                      SpentRequestRow{"never_answered", true, ScriptedReply::stalled()},
                      SpentRequestRow{"not_connected", false, ScriptedReply::ok("<broker/>")}),
    [](const ::testing::TestParamInfo<SpentRequestRow>& info) { return std::string(info.param.name); });

TEST_F(ExchangeTest, PostWithoutConnectionFails) {
  PostResults posts;
  m_client->http_post("<broker/>", posts.handler());
  ASSERT_TRUE(pump_until(*m_client, [&] { return posts.size() > 0; }));
  EXPECT_TRUE(posts[0].error);
  EXPECT_EQ(posts[0].context, kCommunicating);
  EXPECT_FALSE(posts[0].detail.empty());
}

}  // namespace
