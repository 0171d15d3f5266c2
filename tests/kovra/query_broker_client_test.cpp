// The broker-type probe's sequence over scripted transports: which tries it
// makes, with what, and what it reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fake_transport.h"
#include "log_capture.h"
#include "query_broker_client.h"
#include "reply_support.h"

namespace {

using test_support::connect_result;
using test_support::FakeTransport;
using BT = QueryBrokerClient::BROKER_TYPE;

// Probe builds the client with a factory that records every FakeTransport it hands out, so a test
// can script replies on whichever transport the client is using now.
struct Probe {
  explicit Probe(BT type) {
    // made is declared before probe, so it exists before the factory is first called and is
    // destroyed only after the client. The lambda captures this, so a Probe must stay in place
    // while probe lives.
    probe = std::make_shared<QueryBrokerClient>("broker.test", type, [this] {
      made.push_back(std::make_shared<FakeTransport>());
      return made.back();
    });
  }
  // The handler only appends. One entry therefore shows exactly one report, and an empty vector
  // straight after this call shows the handler was not run within get_broker_type.
  void start() {
    probe->get_broker_type([this](BT t) { reports.push_back(static_cast<int>(t)); });
  }
  // This relies on made holding at least the transport the client makes when it is built, so it
  // can be called before start.
  FakeTransport& current() { return *made.back(); }
  // Tries made so far (the constructor's transport is not a try).
  std::size_t tries() const { return made.size() - 1; }

  // Every transport the factory made, in order; the newest is the one the client is using.
  std::vector<std::shared_ptr<FakeTransport>> made;
  std::shared_ptr<QueryBrokerClient> probe;
  // The reported types as ints: -1 undetermined, -2 connection error, 0 Kovra, 1 Brivane, 3 a host
  // reached directly.
  std::vector<int> reports;
};

const char kKovraPath[] = "/kovra-broker/xml";
const char kBrivanePath[] = "/broker/xml";
// This is the same text as kovra_requests::probe(), with every line ending in CR LF.
const char kProbeDocument[] = "<?xml version=\"1.0\"?>\r\n<broker version=\"1.0\">\r\n</broker>\r\n";

std::vector<std::string> level2(const test_support::LogCapture& log) { return log.texts(134, 2); }

// Traces a full automatic probe that never gets an answer. The client alternates the Kovra path
// and the Brivane path, makes each try on a new transport with certificate checks off and default
// port 443, and lengthens the time-out after each pair of tries.
TEST(ProbeSequence, EveryTryUnansweredGivesUndeterminedAfterEightTries) {
  test_support::LogCapture log;
  Probe p(QueryBrokerClient::BROKER_TYPE_UNDETERMINED);
  p.start();
  // There are four rounds of two tries each, and the time-out grows only between rounds, so tries
  // 1 and 2 both wait 1 second.
  const long expected_seconds[] = {1, 1, 5, 5, 10, 10, 20, 20};
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(p.tries(), static_cast<std::size_t>(i + 1));
    FakeTransport& t = p.current();
    ASSERT_EQ(t.connects().size(), 1u);
    EXPECT_EQ(t.connects()[0].url, "broker.test");
    EXPECT_EQ(t.connects()[0].mode, Security::kNoVerification);
    EXPECT_EQ(t.connects()[0].default_port, "443");
    EXPECT_EQ(t.connects()[0].timeout.total_seconds(), expected_seconds[i]) << "try " << i + 1;
    // Odd tries get a connection whose reply never comes; even tries never connect.
    if (i % 2 == 0) {
      t.answer_connect(connect_result(0));
      p.probe->update();
      ASSERT_EQ(t.posts().size(), 1u);
      EXPECT_EQ(t.posts()[0].path, kKovraPath);
      EXPECT_EQ(t.posts()[0].xml, kProbeDocument);
    }
    t.answer_connect(connect_result(3));
    p.probe->update();
    // Each abandoned try is disconnected before the next transport is made; the next loop pass
    // checks that only one more transport exists.
    EXPECT_EQ(t.disconnects(), 1) << "an unanswered try is disconnected";
  }
  EXPECT_EQ(p.tries(), 8u);
  EXPECT_EQ(p.reports, std::vector<int>{-1});
  // One message is logged after each of the first three rounds, with the next round's per-try
  // seconds, and the abort message is logged after the fourth.
  EXPECT_EQ(level2(log),
            (std::vector<std::string>{"Cannot determine connection type.  Try longer timeout 5 sec per protocol...",
                                      "Cannot determine connection type.  Try longer timeout 10 sec per protocol...",
                                      "Cannot determine connection type.  Try longer timeout 20 sec per protocol...",
                                      "Cannot determine connection type.  Abort connection."}));
}

// Refusing the first try with result 3 moves the client to the second try, which posts the same
// document to the Brivane path.
TEST(ProbeSequence, BrivaneTriesPostToBrivanePath) {
  Probe p(QueryBrokerClient::BROKER_TYPE_UNDETERMINED);
  p.start();
  p.current().answer_connect(connect_result(3));
  p.probe->update();
  FakeTransport& second = p.current();
  second.answer_connect(connect_result(0));
  p.probe->update();
  ASSERT_EQ(second.posts().size(), 1u);
  EXPECT_EQ(second.posts()[0].path, kBrivanePath);
  EXPECT_EQ(second.posts()[0].xml, kProbeDocument);
}

// Any reply that parses ends the probe, whatever its content, so the error document still gives
// Kovra (0).
TEST(ProbeSequence, KovraReplyGivesKovraAfterOneTry) {
  Probe p(QueryBrokerClient::BROKER_TYPE_UNDETERMINED);
  p.start();
  EXPECT_TRUE(p.reports.empty()) << "never inside get_broker_type";
  p.current().answer_connect(connect_result(0));
  p.probe->update();
  // Any parsed reply counts, an error document included.
  p.current().answer_post(kovra_test::response("<error-resp/>"));
  p.probe->update();
  EXPECT_EQ(p.reports, std::vector<int>{0});
  EXPECT_EQ(p.tries(), 1u);
  EXPECT_EQ(p.current().disconnects(), 0) << "the found connection is left to the owner";
}

// A failed post counts like an unanswered try. The client moves on to the Brivane try with the
// same 1-second time-out, because this is still the first round.
TEST(ProbeSequence, FailedKovraPostThenBrivaneReplyGivesBrivane) {
  test_support::LogCapture log;
  Probe p(QueryBrokerClient::BROKER_TYPE_UNDETERMINED);
  p.start();
  p.current().answer_connect(connect_result(0));
  p.probe->update();
  p.current().answer_post(IHttpsXmlClient::PostResult("HTTP/1.1 404", "communicating with connection server"));
  p.probe->update();
  ASSERT_EQ(p.tries(), 2u);
  EXPECT_EQ(p.current().connects()[0].timeout.total_seconds(), 1);
  p.current().answer_connect(connect_result(0));
  p.probe->update();
  p.current().answer_post(kovra_test::response("<ok/>"));
  p.probe->update();
  EXPECT_EQ(p.reports, std::vector<int>{1});
  // The log line gives the PostResult's second text first and its status second.
  EXPECT_TRUE(log.contains("handle_post_resp: 'communicating with connection server'. 'HTTP/1.1 404'"));
}

// Result 1 is a refused connection, which stops the sequence at once: -2 is reported, no second
// try is made and no round message is logged.
TEST(ProbeSequence, RefusedConnectionGivesConnectionErrorAtOnce) {
  test_support::LogCapture log;
  Probe p(QueryBrokerClient::BROKER_TYPE_UNDETERMINED);
  p.start();
  p.current().answer_connect(connect_result(1, "Connection refused", "Error connecting to Brivane Connection Server"));
  p.probe->update();
  EXPECT_EQ(p.reports, std::vector<int>{-2});
  EXPECT_EQ(p.tries(), 1u);
  EXPECT_EQ(p.current().disconnects(), 1);
  EXPECT_TRUE(level2(log).empty()) << "no abort message";
}

// Once the client has reported, a late result on the kept transport must neither report again nor
// start a new try.
TEST(ProbeSequence, LateTimeOutAfterReportStartsNothing) {
  Probe p(QueryBrokerClient::BROKER_TYPE_UNDETERMINED);
  p.start();
  p.current().answer_connect(connect_result(0));
  p.probe->update();
  p.current().answer_post(kovra_test::response("<ok/>"));
  p.probe->update();
  // The owner keeps pumping and the found connection's time-out fires.
  p.current().answer_connect(connect_result(3));
  p.probe->update();
  // The second update gives any work deferred by the first a turn, so the checks below would catch
  // it.
  p.probe->update();
  EXPECT_EQ(p.reports, std::vector<int>{0});
  EXPECT_EQ(p.tries(), 1u);
}

// The time-out table is counted in units: with a unit of 10 ms, the 5-unit tries of round two last
// 50 ms. The unit must be set before start, because the first try's time-out is fixed when that
// try is made.
TEST(ProbeSequence, TimeoutUnitScalesEveryTry) {
  Probe p(QueryBrokerClient::BROKER_TYPE_UNDETERMINED);
  p.probe->set_timeout_unit(boost::posix_time::milliseconds(10));
  p.start();
  std::vector<long> ms;
  for (int i = 0; i < 8; ++i) {
    ms.push_back(p.current().connects()[0].timeout.total_milliseconds());
    p.current().answer_connect(connect_result(3));
    p.probe->update();
  }
  EXPECT_EQ(ms, (std::vector<long>{10, 10, 50, 50, 100, 100, 200, 200}));
  EXPECT_EQ(p.reports, std::vector<int>{-1});
}

// ---------------------------------------------------------------- fixed probes

struct FixedCase {
  const char* name;
  BT type;
  // This is the default port the connect request must carry: 4172 for a host reached directly and
  // 443 for either broker.
  const char* port;
  IHttpsXmlClient::Result connect;
  // This field only matters when the connect succeeds and the case is a broker type; a host
  // reached directly never posts.
  bool reply_fails;  // for a connected broker type: the post fails
  int expected;
  const char* posted_path;  // empty: nothing posted
};

void PrintTo(const FixedCase& c, std::ostream* os) { *os << c.name; }

class FixedProbeTest : public ::testing::TestWithParam<FixedCase> {};

// A fixed type gets a single 20-second try with no retry and no round messages. A host reached
// directly reports from the connect result alone: 3 when connected, -1 on time-out, -2 on refusal.
// A broker type posts to its own path.
TEST_P(FixedProbeTest, OneTryOfTwentySeconds) {
  const FixedCase& c = GetParam();
  test_support::LogCapture log;
  Probe p(c.type);
  p.start();
  ASSERT_EQ(p.tries(), 1u);
  FakeTransport& t = p.current();
  EXPECT_EQ(t.connects()[0].default_port, c.port);
  EXPECT_EQ(t.connects()[0].timeout.total_seconds(), 20);
  EXPECT_EQ(t.connects()[0].mode, Security::kNoVerification);
  t.answer_connect(c.connect);
  p.probe->update();
  if (!t.posts().empty()) {
    // PostResult built from two texts is a failed post, which a fixed broker probe reports as -1
    // rather than moving to another try.
    t.answer_post(c.reply_fails ? IHttpsXmlClient::PostResult("d", "c") : kovra_test::response("<x/>"));
    p.probe->update();
  }
  EXPECT_EQ(p.reports, std::vector<int>{c.expected});
  EXPECT_EQ(p.tries(), 1u);
  // An empty posted_path expects no post, as in the direct cases and in brivane_aborted, where
  // result 2 gives -2 before any post.
  EXPECT_EQ(std::string(t.posts().empty() ? "" : t.posts()[0].path), c.posted_path);
  EXPECT_TRUE(level2(log).empty()) << "a fixed probe logs no abort message";
}

INSTANTIATE_TEST_SUITE_P(
    Probe, FixedProbeTest,
    ::testing::Values(
        FixedCase{"direct_connected", QueryBrokerClient::BROKER_TYPE_HARDHOST, "4172", connect_result(0), false, 3, ""},
        FixedCase{"direct_time_out", QueryBrokerClient::BROKER_TYPE_HARDHOST, "4172", connect_result(3), false, -1, ""},
        FixedCase{"direct_refused", QueryBrokerClient::BROKER_TYPE_HARDHOST, "4172", connect_result(1, "a", "b"),
                  false, -2, ""},
        FixedCase{"kovra_reply", QueryBrokerClient::BROKER_TYPE_KOVRA, "443", connect_result(0), false, 0, kKovraPath},
        FixedCase{"kovra_failed_post", QueryBrokerClient::BROKER_TYPE_KOVRA, "443", connect_result(0), true, -1,
                  kKovraPath},
        FixedCase{"brivane_reply", QueryBrokerClient::BROKER_TYPE_BRIVANE, "443", connect_result(0), false, 1,
                  kBrivanePath},
        FixedCase{"brivane_aborted", QueryBrokerClient::BROKER_TYPE_BRIVANE, "443", connect_result(2), false, -2, ""}),
    [](const ::testing::TestParamInfo<FixedCase>& info) { return std::string(info.param.name); });

TEST(ProbeLog, ConnectOutcomeLinesAsWritten) {
  test_support::LogCapture log;
  Probe p(QueryBrokerClient::BROKER_TYPE_HARDHOST);
  p.start();
  // The texts are passed as "typ" and "err" so the test can tell which argument lands on the
  // err_msg line and which on the typ_msg line.
  p.current().answer_connect(connect_result(0, "typ", "err"));
  p.probe->update();
  const std::vector<std::string> lines = log.texts(134, 3);
  const std::string sig = "void QueryBrokerClient::handle_connect(IHttpsXmlClient::Result)";
  std::vector<std::string> expected = {"ENTRY: " + sig + ", Result.value   = 0,",
                                       "       " + sig + ", Result.err_msg = err",
                                       "       " + sig + ", Result.typ_msg = typ"};
  // std::search requires the three lines to appear together and in this order.
  auto at = std::search(lines.begin(), lines.end(), expected.begin(), expected.end());
  EXPECT_NE(at, lines.end());
  // The report is the last traced line, so nothing more happens after a direct host connects.
  EXPECT_EQ(lines.back(), "ENTRY: void QueryBrokerClient::set_broker_type(BROKER_TYPE) 3");
}


TEST(ProbeLog, TraceOfAnAutomaticProbeAsWritten) {
  test_support::LogCapture log;
  {
    Probe p(QueryBrokerClient::BROKER_TYPE_UNDETERMINED);
    p.start();
    p.current().answer_connect(connect_result(3));  // try 1: no answer
    p.probe->update();
    p.current().answer_connect(connect_result(3));  // try 2: no answer, next round
    p.probe->update();
    p.current().answer_connect(connect_result(0, "", ""));
    p.probe->update();
    p.current().answer_post(kovra_test::response("<x/>"));
    p.probe->update();
  }
  // operator++ logs the type it starts from. Going from -1 to 0 gives the first, Kovra, try and 0
  // to 1 gives the Brivane try. From 1 the type wraps to -1 and is stepped again to 0, which is
  // why the third try logs two increments.
  const std::string inc = "ENTRY: QueryBrokerClient::BROKER_TYPE &operator++(QueryBrokerClient::BROKER_TYPE &, int) ";
  const std::string hc = "void QueryBrokerClient::handle_connect(IHttpsXmlClient::Result)";
  const std::vector<std::string> connect_lines = {"ENTRY: " + hc + ", Result.value   = 3,",
                                                  "       " + hc + ", Result.err_msg = ",
                                                  "       " + hc + ", Result.typ_msg = "};
  std::vector<std::string> expected = {"ENTRY: QueryBrokerClient::QueryBrokerClient(std::string, BROKER_TYPE)",
                                       "ENTRY: void QueryBrokerClient::get_broker_type(QueryHandler)",
                                       "ENTRY: void QueryBrokerClient::try_next()",
                                       inc + "-1",
                                       "ENTRY: void QueryBrokerClient::renew_https_xml_client()"};
  expected.insert(expected.end(), connect_lines.begin(), connect_lines.end());
  expected.insert(expected.end(), {"ENTRY: void QueryBrokerClient::try_next()", inc + "0",
                                   "ENTRY: void QueryBrokerClient::renew_https_xml_client()"});
  expected.insert(expected.end(), connect_lines.begin(), connect_lines.end());
  expected.insert(expected.end(), {"ENTRY: void QueryBrokerClient::try_next()", inc + "1", inc + "-1",
                                   "ENTRY: void QueryBrokerClient::renew_https_xml_client()",
                                   "ENTRY: " + hc + ", Result.value   = 0,", "       " + hc + ", Result.err_msg = ",
                                   "       " + hc + ", Result.typ_msg = ",
                                   "ENTRY: void QueryBrokerClient::handle_post_resp(IHttpsXmlClient::PostResult)",
                                   "ENTRY: void QueryBrokerClient::set_broker_type(BROKER_TYPE) 0",
                                   "ENTRY: virtual QueryBrokerClient::~QueryBrokerClient()"});
  // Equality with the whole list means no trace line may be added, dropped or reordered, and each
  // try must show try_next before renew_https_xml_client.
  EXPECT_EQ(log.texts(134, 3), expected);
  // Only the first round ended unanswered, so only one round message is logged.
  EXPECT_EQ(level2(log), std::vector<std::string>{
                             "Cannot determine connection type.  Try longer timeout 5 sec per protocol..."});
}

}  // namespace
