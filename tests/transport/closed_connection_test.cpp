// A kept-alive connection that the server closed between requests (an idle
// time-out, a restart): the next request connects again first, with the same
// cookies, and judges the certificate as the first connect did. A broker that
// is gone fails that one request, and the one after it tries again.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "cert_factory.h"
#include "client_pump.h"
#include "eventually.h"
#include "https_broker_double.h"
#include "https_xml_client.h"
#include "log_capture.h"
#include "temp_home.h"
#include "zorv_event.h"

namespace {

using test_support::CertFactory;
using test_support::CertKind;
using test_support::HttpsBrokerDouble;
using test_support::ScriptedReply;
using transport_test::ConnectResults;
using transport_test::PostResults;
using transport_test::pump_for;
using transport_test::pump_until;

const char kCommunicating[] = "communicating with connection server";
const std::chrono::milliseconds kIdleLimit(100);

class ClosedConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    zorv_event::set_log_file(std::string());
    m_client = std::make_shared<HttpsXmlClient>();
    m_client->get_ssl_context().load_verify_file(CertFactory::shared().ca_file());
  }

  // A broker on the port of the one before it (a free port for the first).
  HttpsBrokerDouble& start_broker(CertKind cert = CertKind::kServer) {
    const unsigned short port = m_broker ? m_broker->port() : 0;
    m_broker.reset();
    m_broker = std::make_unique<HttpsBrokerDouble>(cert, port);
    m_broker->set_responder([](const test_support::RecordedRequest&) {
      return ScriptedReply::ok("<broker><answer/></broker>", "Set-Cookie: session=s-1\r\n");
    });
    return *m_broker;
  }

  IHttpsXmlClient::Result connect(Security::Modes mode = Security::kVerifiedOnly) {
    ConnectResults results;
    m_client->connect(m_broker->url(), mode, results.handler(), boost::posix_time::not_a_date_time, "443");
    EXPECT_TRUE(pump_until(*m_client, [&] { return results.size() > 0; }));
    return results.size() ? results[0] : IHttpsXmlClient::Result();
  }

  IHttpsXmlClient::PostResult post(const std::string& xml = "<broker/>") {
    PostResults results;
    m_client->http_post(xml, results.handler());
    EXPECT_TRUE(pump_until(*m_client, [&] { return results.size() > 0; }));
    pump_for(*m_client, std::chrono::milliseconds(5));
    EXPECT_EQ(results.size(), 1u);
    return results.size() ? results[0] : IHttpsXmlClient::PostResult("no result", "test");
  }

  // The user waits: the broker closes the idle connection meanwhile.
  void wait_until_closed_for_idleness() {
    m_broker->close_idle_connections(kIdleLimit);
    ASSERT_TRUE(pump_until(*m_client, [&] { return m_broker->idle_closes() > 0; }));
  }

  test_support::TempHome m_home;
  std::unique_ptr<HttpsBrokerDouble> m_broker;
  std::shared_ptr<HttpsXmlClient> m_client;
};

struct IdleCloseRow {
  const char* name;
  bool abrupt;  // no TLS goodbye before the end of the stream
};
void PrintTo(const IdleCloseRow& row, std::ostream* os) { *os << row.name; }

class IdleClose : public ClosedConnection, public ::testing::WithParamInterface<IdleCloseRow> {};

TEST_P(IdleClose, NextRequestConnectsAgainWithTheCookies) {
  start_broker();
  ASSERT_EQ(connect().value, 0);
  ASSERT_FALSE(post().error);
  m_broker->close_idle_connections(kIdleLimit, GetParam().abrupt);
  ASSERT_TRUE(pump_until(*m_client, [&] { return m_broker->idle_closes() > 0; }));

  const IHttpsXmlClient::PostResult second = post();
  EXPECT_FALSE(second.error) << second.context << ": " << second.detail;
  ASSERT_EQ(m_broker->request_count(), 2u);
  EXPECT_EQ(m_broker->connections(), 2);
  EXPECT_EQ(m_broker->requests()[1].connection, 1);
  EXPECT_EQ(m_broker->requests()[1].header_value("Cookie"), "session=s-1");
}

INSTANTIATE_TEST_SUITE_P(Rows, IdleClose,
                         ::testing::Values(IdleCloseRow{"with_tls_goodbye", false},
                                           IdleCloseRow{"abruptly", true}),
                         [](const ::testing::TestParamInfo<IdleCloseRow>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ClosedConnection, BrokerRestartedOnTheSamePort) {
  start_broker();
  ASSERT_EQ(connect().value, 0);
  ASSERT_FALSE(post().error);
  start_broker();

  const IHttpsXmlClient::PostResult after = post();
  EXPECT_FALSE(after.error) << after.context << ": " << after.detail;
  ASSERT_EQ(m_broker->request_count(), 1u);
  EXPECT_EQ(m_broker->requests()[0].header_value("Cookie"), "session=s-1");
}

// The broker is gone: that request fails once, naming the connection step;
// the next one tries again and finds the broker back.
TEST_F(ClosedConnection, BrokerGoneFailsTheRequestOnceThenTheNextTriesAgain) {
  start_broker();
  ASSERT_EQ(connect().value, 0);
  ASSERT_FALSE(post().error);
  wait_until_closed_for_idleness();
  const unsigned short port = m_broker->port();
  m_broker.reset();

  const IHttpsXmlClient::PostResult gone = post();
  EXPECT_TRUE(gone.error);
  EXPECT_EQ(gone.context, kCommunicating);
  EXPECT_EQ(gone.detail.rfind("Error connecting to Brivane Connection Server: ", 0), 0u) << gone.detail;

  m_broker = std::make_unique<HttpsBrokerDouble>(CertKind::kServer, port);
  m_broker->push_reply(ScriptedReply::ok("<broker/>"));
  const IHttpsXmlClient::PostResult back = post();
  EXPECT_FALSE(back.error) << back.context << ": " << back.detail;
  EXPECT_EQ(m_broker->request_count(), 1u);
}

// A reply cut short leaves the connection spent: the next request goes over a
// new one instead of failing on the dead one.
TEST_F(ClosedConnection, AfterAReplyCutShortTheNextRequestConnectsAgain) {
  start_broker();
  ASSERT_EQ(connect().value, 0);
  ScriptedReply cut = ScriptedReply::raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<broker>");
  cut.close_after = true;
  m_broker->push_reply(cut);
  EXPECT_TRUE(post().error);

  const IHttpsXmlClient::PostResult next = post();
  EXPECT_FALSE(next.error) << next.context << ": " << next.detail;
  EXPECT_EQ(m_broker->connections(), 2);
  // Nothing was sent twice.
  EXPECT_EQ(m_broker->request_count(), 2u);
}

// The connection made again is judged as the first was: the certificate the
// user took goes on being taken; another one is refused, and the request
// never reaches its server.
struct CertificateRow {
  const char* name;
  Security::Modes mode;
  CertKind first;
  int first_code;  // the first connect's result
  CertKind after_restart;
  bool taken;
};
void PrintTo(const CertificateRow& row, std::ostream* os) { *os << row.name; }

class CertificateAgain : public ClosedConnection, public ::testing::WithParamInterface<CertificateRow> {};

TEST_P(CertificateAgain, IsJudgedAsAtTheFirstConnect) {
  const CertificateRow& row = GetParam();
  start_broker(row.first);
  ASSERT_EQ(connect(row.mode).value, row.first_code);
  ASSERT_FALSE(post().error);
  start_broker(row.after_restart);

  const IHttpsXmlClient::PostResult after = post();
  EXPECT_EQ(after.error, !row.taken) << after.detail;
  EXPECT_EQ(m_broker->request_count(), row.taken ? 1u : 0u);
  if (!row.taken) {
    EXPECT_EQ(after.context, kCommunicating);
    EXPECT_EQ(after.detail.rfind("SSL handshake: ", 0), 0u) << after.detail;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CertificateAgain,
    ::testing::Values(
        CertificateRow{"verified_again", Security::kVerifiedOnly, CertKind::kServer, 0, CertKind::kServer, true},
        CertificateRow{"verified_then_self_signed", Security::kVerifiedOnly, CertKind::kServer, 0,
                       CertKind::kSelfSigned, false},
        CertificateRow{"taken_by_the_user_again", Security::kAllowUserOverride, CertKind::kSelfSigned, 4,
                       CertKind::kSelfSigned, true},
        CertificateRow{"taken_by_the_user_then_another", Security::kAllowUserOverride, CertKind::kSelfSigned, 4,
                       CertKind::kExpired, false},
        CertificateRow{"verified_then_one_to_ask_about", Security::kAllowUserOverride, CertKind::kServer, 0,
                       CertKind::kExpired, false}),
    [](const ::testing::TestParamInfo<CertificateRow>& info) { return std::string(info.param.name); });

// A server that says it closes the connection after a reply ("Connection:
// close", as at its per-connection request limit or on shutting down, or an
// HTTP/1.0 reply without keep-alive) gets no further request on it: each
// request goes over a new connection, with the cookies, while the server
// closes the old one a little later.
struct ServerClosesRow {
  const char* name;
  std::string status_line;
  std::string connection_field;  // whole header lines, or nothing
  bool closes;
  bool without_length = false;  // the body runs to the close ("</broker>" ends it sooner)
};
void PrintTo(const ServerClosesRow& row, std::ostream* os) { *os << row.name; }

class ServerCloses : public ClosedConnection, public ::testing::WithParamInterface<ServerClosesRow> {};

TEST_P(ServerCloses, EveryExchangeSucceedsOnAConnectionOfItsOwn) {
  const ServerClosesRow& row = GetParam();
  start_broker();
  m_broker->set_responder([row](const test_support::RecordedRequest&) {
    const std::string body = "<broker><answer/></broker>";
    const std::string length =
        row.without_length ? std::string() : "Content-Length: " + std::to_string(body.size()) + "\r\n";
    ScriptedReply reply = ScriptedReply::raw(row.status_line + "\r\nContent-Type: text/xml\r\n" +
                                             row.connection_field + "Set-Cookie: session=s-1\r\n" + length +
                                             "\r\n" + body);
    if (row.closes) {
      reply.close_after = true;
      reply.close_delay = std::chrono::milliseconds(50);
    }
    return reply;
  });
  ASSERT_EQ(connect().value, 0);

  const int kExchanges = 30;
  for (int i = 0; i < kExchanges; ++i) {
    const IHttpsXmlClient::PostResult result = post();
    ASSERT_FALSE(result.error) << "exchange " << i << ": " << result.context << ": " << result.detail;
  }
  const std::vector<test_support::RecordedRequest> requests = m_broker->requests();
  ASSERT_EQ(requests.size(), static_cast<std::size_t>(kExchanges));
  EXPECT_EQ(m_broker->connections(), row.closes ? kExchanges : 1);
  // Nothing was sent on a connection the server was closing.
  EXPECT_EQ(m_broker->requests_on_closing_connections(), 0);
  for (int i = 0; i < kExchanges; ++i) {
    EXPECT_EQ(requests[i].connection, row.closes ? i : 0) << "request " << i;
    if (i > 0) {
      EXPECT_EQ(requests[i].header_value("Cookie"), "session=s-1") << "request " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ServerCloses,
    ::testing::Values(
        ServerClosesRow{"connection_close", "HTTP/1.1 200 OK", "Connection: close\r\n", true},
        ServerClosesRow{"close_among_tokens_in_any_case", "HTTP/1.1 200 OK",
                        "Connection: Keep-Alive, CLOSE\r\n", true},
        ServerClosesRow{"http10_without_keep_alive", "HTTP/1.0 200 OK", "", true},
        ServerClosesRow{"http10_with_keep_alive", "HTTP/1.0 200 OK", "Connection: keep-alive\r\n", false},
        ServerClosesRow{"http11_keep_alive", "HTTP/1.1 200 OK", "Connection: keep-alive\r\n", false},
        ServerClosesRow{"a_token_that_only_begins_with_close", "HTTP/1.1 200 OK", "Connection: closed\r\n",
                        false},
        ServerClosesRow{"close_in_a_folded_line", "HTTP/1.1 200 OK", "Connection: keep-alive,\r\n close\r\n",
                        true},
        ServerClosesRow{"http11_without_length", "HTTP/1.1 200 OK", "", true, true},
        ServerClosesRow{"http10_keep_alive_without_length", "HTTP/1.0 200 OK", "Connection: keep-alive\r\n", true,
                        true}),
    [](const ::testing::TestParamInfo<ServerClosesRow>& info) { return std::string(info.param.name); });

// The server's idle time-out ends a kept-alive connection just as a request
// goes out on it: the request fails before any byte of a reply came back, and
// goes once more over a new connection, where it is answered.
struct CutOffRow {
  const char* name;
  bool abrupt;          // the server closes without the TLS goodbye
  std::size_t body;     // bytes of the request's body
  // Stray line ends after the first reply, in its own record, and as the
  // request arrives (in a record of their own, before the close): no part
  // of a reply.
  std::string after_reply = "";
  std::string before_close = "";
};
void PrintTo(const CutOffRow& row, std::ostream* os) { *os << row.name; }

class CutOffOnAKeptConnection : public ClosedConnection, public ::testing::WithParamInterface<CutOffRow> {};

TEST_P(CutOffOnAKeptConnection, IsSentOnceMoreOverANewConnection) {
  const CutOffRow& row = GetParam();
  start_broker();
  ScriptedReply first = ScriptedReply::ok("<broker><answer/></broker>", "Set-Cookie: session=s-1\r\n");
  first.pieces.back().bytes += row.after_reply;
  m_broker->push_reply(first);
  ASSERT_EQ(connect().value, 0);
  ASSERT_FALSE(post().error);
  m_broker->close_at_next_request(row.abrupt, row.before_close);

  // A large body fills the socket buffers, so the write itself fails.
  const std::string xml = "<broker>" + std::string(row.body, 'x') + "</broker>";
  PostResults results;
  m_client->http_post(xml, results.handler());
  ASSERT_TRUE(pump_until(*m_client, [&] { return results.size() > 0; }));
  pump_for(*m_client, std::chrono::milliseconds(5));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0].error) << results[0].context << ": " << results[0].detail;
  EXPECT_EQ(m_broker->requests_cut_off(), 1);
  const std::vector<test_support::RecordedRequest> answered = m_broker->requests();
  ASSERT_EQ(answered.size(), 2u);
  EXPECT_EQ(answered[1].connection, 1);
  EXPECT_EQ(answered[1].body, xml);
  EXPECT_EQ(answered[1].header_value("Cookie"), "session=s-1");
  EXPECT_EQ(m_broker->connections(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CutOffOnAKeptConnection,
    ::testing::Values(CutOffRow{"with_tls_goodbye", false, 10}, CutOffRow{"abruptly", true, 10},
                      CutOffRow{"while_the_request_is_written", true, 8u * 1024u * 1024u},
                      CutOffRow{"after_a_line_end_behind_the_reply", true, 10, "\r\n"},
                      CutOffRow{"after_line_ends_behind_the_reply_with_tls_goodbye", false, 10, "\r\n\r\n"},
                      CutOffRow{"after_a_line_end_as_the_request_arrives", true, 10, "", "\r\n"},
                      CutOffRow{"after_line_ends_in_both_places", true, 10, "\n", "\r\n\r\n"}),
    [](const ::testing::TestParamInfo<CutOffRow>& info) { return std::string(info.param.name); });

// Sent once only: a request that fails on a connection made for it, or after
// part of its reply came back, is not sent again.
enum class Before { kConnectOnly, kIdleCloseThenReconnect, kOneExchange };
struct NotSentAgainRow {
  const char* name;
  Before before;
  bool cut_off_at_arrival;  // else the reply stops part-way
  int connections;          // accepted by the server in all
  std::size_t answered;     // requests the server read whole
};
void PrintTo(const NotSentAgainRow& row, std::ostream* os) { *os << row.name; }

class NotSentAgain : public ClosedConnection, public ::testing::WithParamInterface<NotSentAgainRow> {};

TEST_P(NotSentAgain, FailsTheRequest) {
  const NotSentAgainRow& row = GetParam();
  start_broker();
  ASSERT_EQ(connect().value, 0);
  if (row.before != Before::kConnectOnly) {
    ASSERT_FALSE(post().error);
  }
  if (row.before == Before::kIdleCloseThenReconnect) wait_until_closed_for_idleness();
  if (row.cut_off_at_arrival) {
    m_broker->close_at_next_request(true);
  } else {
    ScriptedReply part = ScriptedReply::raw("HTTP/1.1 200 OK\r\nContent-Le");
    part.close_after = true;
    m_broker->push_reply(part);
  }

  const IHttpsXmlClient::PostResult result = post();
  EXPECT_TRUE(result.error);
  EXPECT_EQ(result.context, kCommunicating);
  EXPECT_EQ(m_broker->requests_cut_off(), row.cut_off_at_arrival ? 1 : 0);
  EXPECT_EQ(m_broker->connections(), row.connections);
  EXPECT_EQ(m_broker->request_count(), row.answered);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NotSentAgain,
    ::testing::Values(
        NotSentAgainRow{"first_request_on_the_connect", Before::kConnectOnly, true, 1, 0},
        NotSentAgainRow{"on_a_connection_made_for_it", Before::kIdleCloseThenReconnect, true, 2, 1},
        NotSentAgainRow{"after_part_of_the_reply", Before::kOneExchange, false, 1, 2}),
    [](const ::testing::TestParamInfo<NotSentAgainRow>& info) { return std::string(info.param.name); });

// A server may answer before it has read the whole request (a request too
// large for it, or one it refuses at once) and close: the client's write then
// fails, but the reply is already there. It is the answer, and the request is
// never sent again.
struct AnsweredEarlyRow {
  const char* name;
  bool kept;             // the connection had carried a whole reply before
  std::string reply;     // the whole reply, sent after 64 KiB of the request
  bool error;
  std::string detail;    // of the error
};
void PrintTo(const AnsweredEarlyRow& row, std::ostream* os) { *os << row.name; }

class AnsweredWhileTheRequestIsWritten : public ClosedConnection,
                                         public ::testing::WithParamInterface<AnsweredEarlyRow> {};

TEST_P(AnsweredWhileTheRequestIsWritten, TheReplyIsTheAnswerAndTheRequestGoesOnce) {
  const AnsweredEarlyRow& row = GetParam();
  start_broker();
  ASSERT_EQ(connect().value, 0);
  if (row.kept) {
    ASSERT_FALSE(post().error);
  }
  ScriptedReply early = ScriptedReply::raw(row.reply);
  m_broker->answer_next_request_early(64u * 1024u, early);

  const std::string xml = "<broker>" + std::string(16u * 1024u * 1024u, 'x') + "</broker>";
  PostResults results;
  m_client->http_post(xml, results.handler());
  ASSERT_TRUE(pump_until(*m_client, [&] { return results.size() > 0; }));
  pump_for(*m_client, std::chrono::milliseconds(5));
  ASSERT_EQ(results.size(), 1u);
  const IHttpsXmlClient::PostResult& result = results[0];
  EXPECT_EQ(result.error, row.error) << result.context << ": " << result.detail;
  if (row.error) {
    EXPECT_EQ(result.context, kCommunicating);
    EXPECT_EQ(result.detail, row.detail);
  } else if (!result.error) {
    ASSERT_TRUE(result.reply_doc);
    ASSERT_TRUE(result.reply_doc->first_node("broker"));
    EXPECT_TRUE(result.reply_doc->first_node("broker")->first_node("early"));
  }
  EXPECT_EQ(m_broker->requests_answered_early(), 1);
  // Nothing was sent again: no other request arrived, on no other connection.
  EXPECT_EQ(m_broker->request_count(), row.kept ? 1u : 0u);
  EXPECT_EQ(m_broker->connections(), 1);
}

const char kEarlyOk[] =
    "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\nContent-Length: 25\r\n\r\n"
    "<broker><early/></broker>";
const char kTooLarge[] =
    "HTTP/1.1 413 Content Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Rows, AnsweredWhileTheRequestIsWritten,
    ::testing::Values(AnsweredEarlyRow{"on_a_kept_connection", true, kEarlyOk, false, ""},
                      AnsweredEarlyRow{"too_large_on_a_kept_connection", true, kTooLarge, true, "HTTP/1.1 413"},
                      AnsweredEarlyRow{"on_the_connection_of_the_connect", false, kEarlyOk, false, ""},
                      AnsweredEarlyRow{"too_large_on_the_connection_of_the_connect", false, kTooLarge, true,
                                       "HTTP/1.1 413"}),
    [](const ::testing::TestParamInfo<AnsweredEarlyRow>& info) { return std::string(info.param.name); });

// "408 Request Timeout" with a close, as the first bytes on a kept
// connection, is how a server closes an idle connection: it never took the
// request, which goes once more over a new connection, as for a plain close.
// A 408 on a connection made for the request, a second one, or one after
// which the server keeps the connection is the error it says.
const char kIdleTimeout[] =
    "HTTP/1.1 408 Request Timeout\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: 18\r\n\r\n"
    "<p>Idle too long.\n";
const char kTimeoutKeepingTheConnection[] =
    "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\n\r\n";

struct RequestTimeoutRow {
  const char* name;
  bool kept;
  std::vector<std::string> timeouts;  // sent in turn, each as a request's first bytes arrive
  bool error;
  std::size_t answered;  // requests the server read whole and answered
  int connections;
};
void PrintTo(const RequestTimeoutRow& row, std::ostream* os) { *os << row.name; }

class RequestTimeout : public ClosedConnection, public ::testing::WithParamInterface<RequestTimeoutRow> {};

TEST_P(RequestTimeout, OnAKeptConnectionIsAnIdleClose) {
  const RequestTimeoutRow& row = GetParam();
  start_broker();
  ASSERT_EQ(connect().value, 0);
  if (row.kept) {
    ASSERT_FALSE(post().error);
  }
  for (const std::string& timeout : row.timeouts) m_broker->answer_next_request_early(1, ScriptedReply::raw(timeout));

  const IHttpsXmlClient::PostResult result = post();
  EXPECT_EQ(result.error, row.error) << result.context << ": " << result.detail;
  if (row.error) {
    EXPECT_EQ(result.context, kCommunicating);
    EXPECT_EQ(result.detail, "HTTP/1.1 408");
  }
  EXPECT_EQ(m_broker->requests_answered_early(), static_cast<int>(row.timeouts.size()));
  EXPECT_EQ(m_broker->request_count(), row.answered);
  EXPECT_EQ(m_broker->connections(), row.connections);
  if (!row.error && m_broker->request_count() == 2) {
    EXPECT_EQ(m_broker->requests()[1].connection, 1);
    EXPECT_EQ(m_broker->requests()[1].header_value("Cookie"), "session=s-1");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RequestTimeout,
    ::testing::Values(RequestTimeoutRow{"on_a_kept_connection", true, {kIdleTimeout}, false, 2, 2},
                      RequestTimeoutRow{"on_the_connection_of_the_connect", false, {kIdleTimeout}, true, 0, 1},
                      RequestTimeoutRow{"again_on_the_new_connection", true, {kIdleTimeout, kIdleTimeout}, true, 1, 2},
                      RequestTimeoutRow{"keeping_the_connection", true, {kTimeoutKeepingTheConnection}, true, 1, 1}),
    [](const ::testing::TestParamInfo<RequestTimeoutRow>& info) { return std::string(info.param.name); });

// Bytes that come after a whole reply, before the next request was sent, are
// no reply: the connection is out of step, so the next request goes over a
// new one and gets its own reply, whether the bytes came with the reply's
// end or later, while the connection was idle. Line ends alone are what a
// server may send between replies. A reply framed both by chunks and by a
// length is read by its chunks, and its connection is not trusted after it;
// nor is one after an HTTP/1.0 reply framed by chunks, a coding HTTP/1.0
// does not have, even when it says to keep the connection alive.
struct OutOfStepRow {
  const char* name;
  ScriptedReply first;            // to the first request
  std::vector<std::string> idle;  // then, in one segment, while the connection is idle
  bool new_connection;            // the next request goes over a new connection
  std::string line;               // logged before it connects again
};
void PrintTo(const OutOfStepRow& row, std::ostream* os) { *os << row.name; }

class OutOfStepAfterAReply : public ClosedConnection,
                             public ::testing::WithParamInterface<OutOfStepRow> {};

TEST_P(OutOfStepAfterAReply, TheNextRequestGetsItsOwnReply) {
  const OutOfStepRow& row = GetParam();
  start_broker();
  m_broker->set_responder([](const test_support::RecordedRequest& request) {
    return ScriptedReply::ok("<broker><reply-to>" + test_support::xml_escape(request.body) +
                             "</reply-to></broker>");
  });
  m_broker->push_reply(row.first);
  ASSERT_EQ(connect().value, 0);
  const IHttpsXmlClient::PostResult first = post();
  ASSERT_FALSE(first.error) << first.context << ": " << first.detail;
  ASSERT_TRUE(first.reply_doc->first_node("broker"));
  EXPECT_TRUE(first.reply_doc->first_node("broker")->first_node("first"));
  if (!row.idle.empty()) {
    m_broker->write_while_idle(row.idle);
    ASSERT_TRUE(test_support::eventually([&] { return m_broker->idle_writes_delivered() == 1; }));
  }
  test_support::LogCapture log;

  const std::string xml = "<broker><second/></broker>";
  const IHttpsXmlClient::PostResult second = post(xml);
  ASSERT_FALSE(second.error) << second.context << ": " << second.detail;
  const rapidxml::xml_node<char>* broker = second.reply_doc->first_node("broker");
  ASSERT_TRUE(broker);
  ASSERT_TRUE(broker->first_node("reply-to")) << second.reply_text.get();
  EXPECT_EQ(std::string(broker->first_node("reply-to")->value()), xml);
  ASSERT_EQ(m_broker->request_count(), 2u);
  EXPECT_EQ(m_broker->requests()[1].connection, row.new_connection ? 1 : 0);
  EXPECT_EQ(m_broker->connections(), row.new_connection ? 2 : 1);
  const std::vector<std::string> expected =
      row.line.empty() ? std::vector<std::string>() : std::vector<std::string>{row.line};
  EXPECT_EQ(log.texts(134, 2), expected);
}

const std::string kFirstReply = ScriptedReply::ok("<broker><first/></broker>").pieces[0].bytes;
const char kBytesAfterTheReply[] =
    "The connection was closed here (bytes nobody asked for came after the last reply); connecting "
    "again";
const char kBytesWhileIdle[] =
    "The connection server sent bytes nobody asked for on the idle connection; connecting again";

// The first reply, by chunks under the given status line and fields.
ScriptedReply first_by_chunks(const std::string& status_line, const std::string& fields) {
  return ScriptedReply::raw(status_line + "\r\nContent-Type: text/xml\r\n" + fields +
                            "Transfer-Encoding: chunked\r\n\r\n"
                            "19\r\n<broker><first/></broker>\r\n0\r\n\r\n");
}

const char kFramedBothWays[] =
    "The connection was closed here (the last reply was framed both by chunks and by a length); "
    "connecting again";

ScriptedReply in_one_segment(const std::vector<std::string>& records) {
  ScriptedReply reply;
  for (const std::string& record : records)
    reply.pieces.push_back({record, std::chrono::milliseconds(0)});
  reply.one_segment = true;
  return reply;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OutOfStepAfterAReply,
    ::testing::Values(OutOfStepRow{"copy_in_the_same_record",
                                   ScriptedReply::raw(kFirstReply + kFirstReply),
                                   {},
                                   true,
                                   kBytesAfterTheReply},
                      OutOfStepRow{"line_end_then_a_copy_in_the_same_record",
                                   ScriptedReply::raw(kFirstReply + "\r\n" + kFirstReply),
                                   {},
                                   true,
                                   kBytesAfterTheReply},
                      OutOfStepRow{"copy_in_a_record_of_its_own",
                                   in_one_segment({kFirstReply, kFirstReply}),
                                   {},
                                   true,
                                   kBytesWhileIdle},
                      OutOfStepRow{"line_end_then_a_copy_in_records_of_their_own",
                                   in_one_segment({kFirstReply, "\r\n", kFirstReply}),
                                   {},
                                   true,
                                   kBytesWhileIdle},
                      OutOfStepRow{"copy_while_idle",
                                   ScriptedReply::raw(kFirstReply),
                                   {kFirstReply},
                                   true,
                                   kBytesWhileIdle},
                      OutOfStepRow{"line_end_then_a_copy_while_idle",
                                   ScriptedReply::raw(kFirstReply),
                                   {"\r\n", kFirstReply},
                                   true,
                                   kBytesWhileIdle},
                      OutOfStepRow{"chunked_with_a_length",
                                   ScriptedReply::ok_chunked("<broker><first/></broker>", {8},
                                                             std::chrono::milliseconds(0),
                                                             "Content-Length: 25\r\n"),
                                   {},
                                   true,
                                   kFramedBothWays},
                      OutOfStepRow{"http10_by_chunks_kept_alive",
                                   first_by_chunks("HTTP/1.0 200 OK", "Connection: keep-alive\r\n"),
                                   {},
                                   true,
                                   "The connection was closed here (the last reply was HTTP/1.0 "
                                   "with a Transfer-Encoding); connecting again"},
                      OutOfStepRow{"http10_by_chunks_and_a_length_kept_alive",
                                   first_by_chunks("HTTP/1.0 200 OK",
                                                   "Connection: keep-alive\r\n"
                                                   "Content-Length: 25\r\n"),
                                   {},
                                   true,
                                   kFramedBothWays},
                      OutOfStepRow{"http10_by_chunks_not_kept_alive",
                                   first_by_chunks("HTTP/1.0 200 OK", ""),
                                   {},
                                   true,
                                   "The connection was closed here (the last reply ended it); "
                                   "connecting again"},
                      OutOfStepRow{"http11_by_chunks",
                                   first_by_chunks("HTTP/1.1 200 OK", ""),
                                   {},
                                   false,
                                   ""},
                      OutOfStepRow{"line_ends_only",
                                   in_one_segment({kFirstReply + "\r\n", "\r\n"}),
                                   {"\n", "\r\n"},
                                   false,
                                   ""}),
    [](const ::testing::TestParamInfo<OutOfStepRow>& info) {
      return std::string(info.param.name);
    });

// The line logged before a request connects again says who closed the
// connection, and why when it was this client.
enum class Ending { kReplyEndsIt, kIdleCloseByTheServer, kCancel, kNoReplyInTime };
struct ConnectAgainLogRow {
  const char* name;
  Ending ending;
  std::string line;
};
void PrintTo(const ConnectAgainLogRow& row, std::ostream* os) { *os << row.name; }

class ConnectAgainLog : public ClosedConnection, public ::testing::WithParamInterface<ConnectAgainLogRow> {};

TEST_P(ConnectAgainLog, SaysWhatEndedTheConnection) {
  const ConnectAgainLogRow& row = GetParam();
  start_broker();
  ASSERT_EQ(connect().value, 0);
  switch (row.ending) {
    case Ending::kReplyEndsIt:
      m_broker->push_reply(ScriptedReply::ok("<broker/>", "Connection: close\r\n"));
      ASSERT_FALSE(post().error);
      break;
    case Ending::kIdleCloseByTheServer:
      ASSERT_FALSE(post().error);
      wait_until_closed_for_idleness();
      break;
    case Ending::kCancel:
      ASSERT_FALSE(post().error);
      m_client->cancel();
      break;
    case Ending::kNoReplyInTime:
      ASSERT_FALSE(post().error);
      m_broker->push_reply(ScriptedReply::stalled());
      m_client->set_exchange_timeout(boost::posix_time::milliseconds(100));
      ASSERT_TRUE(post().error);
      m_client->set_exchange_timeout(HttpsXmlClient::default_exchange_timeout());
      break;
  }
  test_support::LogCapture log;

  const IHttpsXmlClient::PostResult next = post();
  EXPECT_FALSE(next.error) << next.context << ": " << next.detail;
  const std::vector<std::string> lines = log.texts(134, 2);
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], row.line);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ConnectAgainLog,
    ::testing::Values(
        ConnectAgainLogRow{"after_a_reply_that_ends_the_connection", Ending::kReplyEndsIt,
                           "The connection was closed here (the last reply ended it); connecting again"},
        ConnectAgainLogRow{"after_the_server_closed_it", Ending::kIdleCloseByTheServer,
                           "The connection server closed the connection; connecting again"},
        ConnectAgainLogRow{"after_a_cancel", Ending::kCancel,
                           "The connection was closed here (the connection was cancelled); connecting again"},
        ConnectAgainLogRow{"after_a_request_without_a_reply_in_time", Ending::kNoReplyInTime,
                           "The connection was closed here (the last request got no reply in time); connecting "
                           "again"}),
    [](const ::testing::TestParamInfo<ConnectAgainLogRow>& info) { return std::string(info.param.name); });

// Disconnecting ends the session: a later request does not bring it back.
TEST_F(ClosedConnection, NoConnectionIsMadeAfterDisconnect) {
  start_broker();
  ASSERT_EQ(connect().value, 0);
  ASSERT_FALSE(post().error);
  m_client->disconnect();

  EXPECT_TRUE(post().error);
  EXPECT_EQ(m_broker->connections(), 1);
  EXPECT_EQ(m_broker->request_count(), 1u);
}

}  // namespace
