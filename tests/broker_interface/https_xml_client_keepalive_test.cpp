#include "https_xml_client_keepalive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "eventually.h"
#include "fake_transport.h"
#include "log_capture.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const boost::posix_time::time_duration kInterval = boost::posix_time::milliseconds(200);
const boost::posix_time::time_duration kNoTimeout = boost::posix_time::not_a_date_time;

using test_support::FakeTransport;

// Calls update(false) until the predicate holds or the limit passes.
bool pump_until(HttpsXmlClientKeepAlive& client, const std::function<bool()>& done,
                std::chrono::milliseconds limit = 10s) {
  return test_support::pump_until(done, limit, [&] { client.update(false); });
}

// The wrapped transport: every exchange succeeds as soon as the worker
// drives it, as a fast broker's does.
std::shared_ptr<FakeTransport> make_transport() {
  auto transport = std::make_shared<FakeTransport>();
  transport->set_complete_when_driven(true);
  return transport;
}

// Destroys the client on another thread; true when that returned in time.
// (The limit only guards against a hang; it is no speed requirement.)
bool destroyed_promptly(std::unique_ptr<HttpsXmlClientKeepAlive>& client) {
  auto done = std::async(std::launch::async, [&] { client.reset(); });
  return done.wait_for(5s) == std::future_status::ready;
}

// A fake transport whose release, on whatever thread it happens, is
// signalled to the test; the signal also orders everything that thread did
// before it against what the test does after.
std::shared_ptr<FakeTransport> watched_transport(std::future<void>& released) {
  auto signal = std::make_shared<std::promise<void>>();
  released = signal->get_future();
  std::shared_ptr<FakeTransport> transport(new FakeTransport, [signal](FakeTransport* t) {
    delete t;
    signal->set_value();
  });
  transport->set_complete_when_driven(true);
  return transport;
}

// Waits until the worker has let go of the wrapped transport.
bool released_in_time(std::future<void>& released) {
  return released.wait_for(10s) == std::future_status::ready;
}

// Counts keep-alive calls and when they happened; optionally posts a hello
// through the decorator with an empty handler, as the Brivane client does.
struct KeepAliveProbe {
  std::mutex mutex;
  std::vector<Clock::time_point> times;

  HttpsXmlClientKeepAlive::Call function(HttpsXmlClientKeepAlive* post_through = nullptr) {
    return [this, post_through] {
      {
        std::lock_guard<std::mutex> lock(mutex);
        times.push_back(Clock::now());
      }
      if (post_through) post_through->http_post("hello", IHttpsXmlClient::HttpPostHandler());
    };
  }
  std::size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return times.size();
  }
  bool wait_for_count(std::size_t n, std::chrono::milliseconds limit = 10s) {
    return test_support::eventually([&] { return count() >= n; }, limit);
  }
};

class KeepAlive : public testing::Test {
 protected:
  void SetUp() override {
    transport = make_transport();
    client = std::make_unique<HttpsXmlClientKeepAlive>(transport);
  }
  void TearDown() override {
    transport->release();  // a stalled exchange must not outlive the test
    client.reset();
  }

  IHttpsXmlClient::HttpPostHandler recorder() {
    return [this](IHttpsXmlClient::PostResult result) {
      handled.push_back(result.detail);
      handler_threads.push_back(std::this_thread::get_id());
    };
  }
  void post(const std::string& xml) { client->http_post(xml, recorder()); }

  std::shared_ptr<FakeTransport> transport;
  std::unique_ptr<HttpsXmlClientKeepAlive> client;
  std::vector<std::string> handled;  // written only on this thread, inside update()
  std::vector<std::thread::id> handler_threads;
};

TEST_F(KeepAlive, CallsArePerformedInOrderOneAtATimeAndHandlersRunInUpdate) {
  client->connect("127.0.0.1:8443", Security::kVerifiedOnly,
                  [this](IHttpsXmlClient::Result result) {
                    handled.push_back("connected " + std::to_string(result.value));
                    handler_threads.push_back(std::this_thread::get_id());
                  },
                  kNoTimeout, "443");
  post("a");
  client->http_post_with_xml_path("/kovra-broker/xml", "b", recorder());
  post("c");

  ASSERT_TRUE(pump_until(*client, [&] { return handled.size() == 4; }));
  EXPECT_EQ(handled, (std::vector<std::string>{"connected 0", "reply to a", "reply to b",
                                                "reply to c"}));
  EXPECT_EQ(transport->events(),
            (std::vector<std::string>{"connect 127.0.0.1:8443", "done 127.0.0.1:8443",
                                      "post /broker/xml a", "done a", "post /kovra-broker/xml b",
                                      "done b", "post /broker/xml c", "done c"}));
  for (auto id : handler_threads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_TRUE(transport->never_driven_from(std::this_thread::get_id()));
}

TEST_F(KeepAlive, QueuedOperationsReachTheWrappedClientInOrder) {
  post("a");
  client->delete_cookies();
  client->cancel();
  client->disconnect();
  ASSERT_TRUE(transport->wait_for_count("disconnect", 1));
  EXPECT_EQ(transport->events(), (std::vector<std::string>{"post /broker/xml a", "done a",
                                                           "delete_cookies", "cancel",
                                                           "disconnect"}));
}

TEST_F(KeepAlive, UpdateWithoutWaitRunsEveryQueuedCompletionAndNeverWaits) {
  client->update(false);  // nothing queued: returns at once
  EXPECT_TRUE(handled.empty());

  post("a");
  post("b");
  post("c");
  ASSERT_TRUE(transport->wait_for_count("done", 3));
  EXPECT_TRUE(handled.empty());  // completions wait for the owner
  client->update(false);
  EXPECT_EQ(handled, (std::vector<std::string>{"reply to a", "reply to b", "reply to c"}));
}

TEST_F(KeepAlive, UpdateWithWaitWaitsForTheFirstCompletion) {
  post("a");
  client->update(true);
  EXPECT_EQ(handled, std::vector<std::string>{"reply to a"});
}

TEST_F(KeepAlive, KeepAliveRunsOncePerIdleIntervalAndItsPostGoesOut) {
  KeepAliveProbe probe;
  test_support::LogCapture capture;
  client->set_keepalive_parameters(kInterval, probe.function(client.get()));
  post("first");
  ASSERT_TRUE(probe.wait_for_count(4));
  ASSERT_TRUE(transport->wait_for_count("done hello", 3));
  client.reset();  // no more keep-alives from here on

  std::vector<Clock::time_point> times = probe.times;
  for (std::size_t i = 1; i < times.size(); ++i) {
    EXPECT_GE(times[i] - times[i - 1], std::chrono::milliseconds(kInterval.total_milliseconds()))
        << "keep-alive " << i << " came before a full idle interval";
  }
  const auto lines = capture.texts(134, 4);
  EXPECT_EQ(static_cast<std::size_t>(std::count(lines.begin(), lines.end(), "SENDING KEEPALIVE")),
            times.size());
  EXPECT_EQ(handled, std::vector<std::string>{});  // the keep-alive's answer reaches nobody
}

}  // namespace

// Reads what the worker does that the client's users never need to see.
class HttpsXmlClientKeepAliveTestPeer {
 public:
  static HttpsXmlClientKeepAlive::Waits waits_begun(const HttpsXmlClientKeepAlive& client) {
    return client.waits_begun();
  }
};

namespace {

HttpsXmlClientKeepAlive::Waits waits_begun(const HttpsXmlClientKeepAlive& client) {
  return HttpsXmlClientKeepAliveTestPeer::waits_begun(client);
}

// Waits until the worker has begun more waits for a call than `before`.
bool wait_for_new_wait(const HttpsXmlClientKeepAlive& client,
                       const HttpsXmlClientKeepAlive::Waits& before) {
  return test_support::eventually([&] {
    const HttpsXmlClientKeepAlive::Waits now = waits_begun(client);
    return now.without_limit + now.until_keepalive > before.without_limit + before.until_keepalive;
  });
}

TEST(KeepAliveWaits, NoKeepAliveBeforeTheFirstCall) {
  auto transport = make_transport();
  HttpsXmlClientKeepAlive client(transport);
  KeepAliveProbe probe;
  client.set_keepalive_parameters(kInterval, probe.function());
  // The worker's first wait, however soon after the parameters it begins,
  // is one that no keep-alive ends.
  ASSERT_TRUE(wait_for_new_wait(client, {}));
  EXPECT_EQ(waits_begun(client).until_keepalive, 0u);

  client.http_post("first", IHttpsXmlClient::HttpPostHandler());
  EXPECT_TRUE(probe.wait_for_count(1));
  EXPECT_GE(waits_begun(client).until_keepalive, 1u);
  EXPECT_EQ(transport->posted(), std::vector<std::string>{"first"});
}

TEST(KeepAliveWaits, NoKeepAliveAfterDisconnectUntilTheNextCall) {
  auto transport = make_transport();
  HttpsXmlClientKeepAlive client(transport);
  KeepAliveProbe probe;
  client.set_keepalive_parameters(kInterval, probe.function());
  client.http_post("first", IHttpsXmlClient::HttpPostHandler());
  ASSERT_TRUE(probe.wait_for_count(1));

  const HttpsXmlClientKeepAlive::Waits before = waits_begun(client);
  client.disconnect();
  client.set_keepalive_parameters(kInterval, probe.function());  // read at the next wait only
  // Every wait since the first call could end in a keep-alive; the one that
  // follows the disconnect cannot, and it lasts until the next call.
  ASSERT_TRUE(transport->wait_for_count("disconnect", 1));
  ASSERT_TRUE(test_support::eventually(
      [&] { return waits_begun(client).without_limit > before.without_limit; }));
  const std::size_t after_disconnect = probe.count();
  const HttpsXmlClientKeepAlive::Waits idle = waits_begun(client);

  client.http_post("again", IHttpsXmlClient::HttpPostHandler());
  EXPECT_TRUE(probe.wait_for_count(after_disconnect + 1));
  EXPECT_GT(waits_begun(client).until_keepalive, idle.until_keepalive);
  EXPECT_EQ(transport->posted(), (std::vector<std::string>{"first", "again"}));
}

// While the broker is slow to answer, the worker waits in the transport's
// update(true) instead of polling it, and the answer ends that one wait.
TEST_F(KeepAlive, WorkerWaitsInTheTransportUntilASlowAnswerComes) {
  transport->stall_next_exchange();
  post("slow");
  ASSERT_TRUE(transport->wait_until_stalled());
  ASSERT_TRUE(transport->wait_until_an_update_waits()) << "the worker polls the transport";
  const int updates = transport->updates();
  transport->release();
  client->update(true);
  EXPECT_EQ(handled, std::vector<std::string>{"reply to slow"});
  EXPECT_EQ(transport->updates(), updates) << "the worker drove the transport again";
}

// A broker that leaves a post unanswered holds the worker in
// the transport's wait; destroying the decorator ends that wait and the
// exchange (its connection is closed).
TEST(KeepAliveUnanswered, DestructionEndsTheWaitForAnAnswerThatNeverComes) {
  auto transport = std::make_shared<FakeTransport>();  // answers only when told
  auto client = std::make_unique<HttpsXmlClientKeepAlive>(transport);
  client->http_post("never answered", IHttpsXmlClient::HttpPostHandler());
  ASSERT_TRUE(transport->wait_until_an_update_waits());
  ASSERT_TRUE(destroyed_promptly(client));
  EXPECT_EQ(transport.use_count(), 1) << "the worker still holds the transport";
  EXPECT_EQ(transport->count("cancel"), 1u);
}

// An answer given while the worker waits ends its wait, and the next call
// goes out only after it.
TEST(KeepAliveUnanswered, AnAnswerGivenLaterEndsTheWaitAndTheNextCallFollows) {
  auto transport = std::make_shared<FakeTransport>();
  HttpsXmlClientKeepAlive client(transport);
  std::vector<std::string> handled;
  auto recorder = [&](IHttpsXmlClient::PostResult result) { handled.push_back(result.detail); };
  client.http_post("first", recorder);
  client.http_post("second", recorder);
  ASSERT_TRUE(transport->wait_until_an_update_waits());
  EXPECT_EQ(transport->posted(), std::vector<std::string>{"first"});
  IHttpsXmlClient::PostResult reply;
  reply.detail = "one";
  transport->answer_post(reply);
  ASSERT_TRUE(transport->wait_for_count("post", 2));
  reply.detail = "two";
  transport->answer_post(reply);
  ASSERT_TRUE(pump_until(client, [&] { return handled.size() == 2; }));
  EXPECT_EQ(handled, (std::vector<std::string>{"one", "two"}));
}

TEST_F(KeepAlive, AbortAndSslContextReachTheWrappedClientAtOnce) {
  transport->stall_next_exchange();
  post("a");
  ASSERT_TRUE(transport->wait_until_stalled());  // the worker is busy
  client->abort_connection();
  EXPECT_EQ(transport->aborts(), 1);
  EXPECT_EQ(&client->get_ssl_context(), &transport->get_ssl_context());
  transport->release();
  client->update(true);
  EXPECT_EQ(handled, std::vector<std::string>{"reply to a"});
}

struct DestructionCase {
  const char* name;
  std::function<void(HttpsXmlClientKeepAlive&, FakeTransport&)> prepare;
  bool ends_an_exchange = false;
};
void PrintTo(const DestructionCase& c, std::ostream* os) { *os << c.name; }

class KeepAliveDestruction : public testing::TestWithParam<DestructionCase> {};

// However the broker behaves, the worker has ended when the destructor
// returns: only the test still holds the wrapped transport.
TEST_P(KeepAliveDestruction, EndsTheWorkerBeforeReturning) {
  auto transport = make_transport();
  auto client = std::make_unique<HttpsXmlClientKeepAlive>(transport);
  GetParam().prepare(*client, *transport);
  ASSERT_TRUE(destroyed_promptly(client));
  EXPECT_EQ(transport.use_count(), 1) << "the worker still holds the transport";
  if (GetParam().ends_an_exchange) {
    EXPECT_EQ(transport->count("cancel"), 1u) << "the exchange under way was not ended";
  }
}

INSTANTIATE_TEST_SUITE_P(
    States, KeepAliveDestruction,
    testing::Values(
        DestructionCase{"WaitingWithoutLimit", [](HttpsXmlClientKeepAlive&, FakeTransport&) {}},
        DestructionCase{"WaitingWithTheInterval",
                        [](HttpsXmlClientKeepAlive& c, FakeTransport& t) {
                          c.set_keepalive_parameters(boost::posix_time::seconds(5), [] {});
                          c.http_post("a", IHttpsXmlClient::HttpPostHandler());
                          t.wait_for_count("done", 1);
                        }},
        DestructionCase{"AfterDisconnect",
                        [](HttpsXmlClientKeepAlive& c, FakeTransport& t) {
                          c.set_keepalive_parameters(boost::posix_time::seconds(5), [] {});
                          c.disconnect();
                          t.wait_for_count("disconnect", 1);
                        }},
        DestructionCase{"WhileTheBrokerStalls",
                        [](HttpsXmlClientKeepAlive& c, FakeTransport& t) {
                          t.stall_next_exchange();
                          c.http_post("a", IHttpsXmlClient::HttpPostHandler());
                          t.wait_until_stalled();
                        },
                        true},
        DestructionCase{"WhileTheBrokerStallsTheConnect",
                        [](HttpsXmlClientKeepAlive& c, FakeTransport& t) {
                          t.stall_next_exchange();
                          c.connect("h", Security::kVerifiedOnly, nullptr, kNoTimeout, "443");
                          t.wait_until_stalled();
                        },
                        true},
        // The calls queued before finishing are given a bounded time only.
        DestructionCase{"WhileTheBrokerStallsALogoutThatMustStillGoOut",
                        [](HttpsXmlClientKeepAlive& c, FakeTransport& t) {
                          t.stall_next_exchange();
                          c.http_post("logout", IHttpsXmlClient::HttpPostHandler());
                          c.disconnect();
                          c.finish_queued_calls_then_stop();
                          t.wait_until_stalled();
                        },
                        true}),
    [](const testing::TestParamInfo<DestructionCase>& info) {
      return std::string(info.param.name);
    });

TEST(KeepAliveLifetime, QueuedCallsAndCompletionsAreDroppedOnDestruction) {
  std::future<void> released;
  auto transport = watched_transport(released);
  auto client = std::make_unique<HttpsXmlClientKeepAlive>(transport);
  auto sentinel = std::make_shared<int>(0);  // held by every handler copy
  int calls = 0;
  IHttpsXmlClient::HttpPostHandler handler = [sentinel, &calls](IHttpsXmlClient::PostResult) {
    ++calls;
  };

  client->http_post("done before", handler);
  ASSERT_TRUE(transport->wait_for_count("done", 1));  // its completion waits in the queue
  transport->stall_next_exchange();
  client->http_post("stalled", handler);
  ASSERT_TRUE(transport->wait_until_stalled());
  client->http_post("never", handler);

  ASSERT_TRUE(destroyed_promptly(client));
  transport.reset();
  ASSERT_TRUE(released_in_time(released));

  handler = nullptr;
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(sentinel.use_count(), 1);  // no handler copy left anywhere
}

TEST(KeepAliveLifetime, HandlerThatReleasesTheDecoratorEndsTheUpdate) {
  std::future<void> released;
  auto transport = watched_transport(released);
  auto client = std::make_unique<HttpsXmlClientKeepAlive>(transport);
  int later_handlers = 0;
  client->http_post("a", [&](IHttpsXmlClient::PostResult) { client.reset(); });
  client->http_post("b", [&](IHttpsXmlClient::PostResult) { ++later_handlers; });
  ASSERT_TRUE(transport->wait_for_count("done", 2));

  HttpsXmlClientKeepAlive* raw = client.get();
  raw->update(false);  // the first handler destroys the decorator inside this call
  EXPECT_EQ(client, nullptr);
  EXPECT_EQ(later_handlers, 0);
  transport.reset();
  EXPECT_TRUE(released_in_time(released));
}

// The broker answers the logout while the destructor waits for it: the
// logout and the disconnect queued after it are performed before the
// destructor returns, nothing queued later is, and no keep-alive goes out.
TEST(KeepAliveLifetime, FinishQueuedCallsThenStopStillSendsWhatWasQueuedBefore) {
  auto transport = make_transport();
  auto client = std::make_unique<HttpsXmlClientKeepAlive>(transport);
  KeepAliveProbe probe;
  client->set_keepalive_parameters(kInterval, probe.function());
  transport->stall_next_exchange();
  client->http_post("logout", IHttpsXmlClient::HttpPostHandler());
  ASSERT_TRUE(transport->wait_until_stalled());
  client->disconnect();
  client->finish_queued_calls_then_stop();
  client->http_post("too late", IHttpsXmlClient::HttpPostHandler());

  auto destroyed = std::async(std::launch::async, [&] { client.reset(); });
  transport->release();
  ASSERT_EQ(destroyed.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(transport.use_count(), 1) << "the worker still holds the transport";
  EXPECT_EQ(transport->events(),
            (std::vector<std::string>{"post /broker/xml logout", "done logout", "disconnect"}));
  EXPECT_EQ(probe.count(), 0u);
}

// ---- log lines ------------------------------------------------------------

struct EntryCase {
  const char* name;
  std::function<void(HttpsXmlClientKeepAlive&)> call;
  std::string line;  // empty: the operation writes no line of its own
  std::string absent;
};
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class KeepAliveEntryLines : public testing::TestWithParam<EntryCase> {};

TEST_P(KeepAliveEntryLines, OwnerOperationsLogTheirSignature) {
  auto transport = make_transport();
  HttpsXmlClientKeepAlive client(transport);
  test_support::LogCapture capture;
  GetParam().call(client);
  const auto lines = capture.texts(134, 4);  // the worker's lines may be among them
  if (!GetParam().line.empty()) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), GetParam().line), lines.end())
        << GetParam().line;
  }
  if (!GetParam().absent.empty()) {
    EXPECT_FALSE(capture.contains(GetParam().absent));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, KeepAliveEntryLines,
    testing::Values(
        EntryCase{"Connect",
                  [](HttpsXmlClientKeepAlive& c) {
                    c.connect("h", Security::kVerifiedOnly, nullptr, kNoTimeout, "443");
                  },
                  "ENTRY: virtual void HttpsXmlClientKeepAlive::connect(const std::string &, "
                  "Security::Modes, IHttpsXmlClient::ConnectionHandler, "
                  "const boost::posix_time::time_duration &, const std::string &)",
                  ""},
        EntryCase{"Cancel", [](HttpsXmlClientKeepAlive& c) { c.cancel(); },
                  "ENTRY: virtual void HttpsXmlClientKeepAlive::cancel()", ""},
        EntryCase{"Disconnect", [](HttpsXmlClientKeepAlive& c) { c.disconnect(); },
                  "ENTRY: virtual void HttpsXmlClientKeepAlive::disconnect()", ""},
        EntryCase{"HttpPost", [](HttpsXmlClientKeepAlive& c) { c.http_post("x", nullptr); },
                  "ENTRY: virtual void HttpsXmlClientKeepAlive::http_post(const std::string &, "
                  "const IHttpsXmlClient::HttpPostHandler &)",
                  ""},
        EntryCase{"HttpPostWithXmlPath",
                  [](HttpsXmlClientKeepAlive& c) { c.http_post_with_xml_path("/p", "x", nullptr); },
                  "ENTRY: virtual void HttpsXmlClientKeepAlive::http_post_with_xml_path("
                  "const std::string &, const std::string &, "
                  "const IHttpsXmlClient::HttpPostHandler &)",
                  ""},
        EntryCase{"DeleteCookiesWritesNone",
                  [](HttpsXmlClientKeepAlive& c) { c.delete_cookies(); }, "", "delete_cookies"}),
    [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

TEST(KeepAliveTraces, WorkerAndWrappedHandlersTraceTheirSteps) {
  test_support::LogCapture capture;
  auto transport = make_transport();
  {
    HttpsXmlClientKeepAlive client(transport);
    client.connect("h", Security::kVerifiedOnly, [](IHttpsXmlClient::Result) {}, kNoTimeout,
                   "443");
    client.http_post("x", [](IHttpsXmlClient::PostResult) {});
    ASSERT_TRUE(transport->wait_for_count("done", 2));
  }
  const auto lines = capture.texts(134, 4);
  const std::string worker = "void HttpsXmlClientKeepAlive::process_queues_on_thread()";
  for (const std::string& expected :
       {std::string("ENTRY: HttpsXmlClientKeepAlive::HttpsXmlClientKeepAlive("
                    "boost::shared_ptr<IHttpsXmlClient>)"),
        "ENTRY: " + worker, worker + " Popped dispatchable function..calling",
        std::string("ENTRY: void HttpsXmlClientKeepAlive::connection_handler("
                    "IHttpsXmlClient::Result, IHttpsXmlClient::ConnectionHandler)"),
        std::string("ENTRY: void HttpsXmlClientKeepAlive::post_handler("
                    "IHttpsXmlClient::PostResult, IHttpsXmlClient::HttpPostHandler)"),
        "EXIT: " + worker}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
  }
}


// An answer that is there before the worker waits for it (here at once),
// with or without a handler to run, ends that call just as one that comes
// during the wait does.
TEST(KeepAliveAnswers, AnswersThatComeAtOnceKeepCallsInOrder) {
  auto transport = std::make_shared<FakeTransport>();
  transport->set_auto_reply([](const std::string& xml) {
    return test_support::parsed_reply("<broker><reply>" + xml + "</reply></broker>");
  });
  HttpsXmlClientKeepAlive client(transport);
  std::vector<std::string> handled;
  auto recorder = [&](IHttpsXmlClient::PostResult result) {
    handled.push_back(result.error ? "error" : "reply");
  };
  client.http_post("<a/>", recorder);
  client.http_post("<b/>", IHttpsXmlClient::HttpPostHandler());  // as a keep-alive hello
  client.http_post("<c/>", recorder);
  client.delete_cookies();
  ASSERT_TRUE(pump_until(client, [&] { return handled.size() == 2; }));
  ASSERT_TRUE(transport->wait_for_count("delete_cookies", 1));
  EXPECT_EQ(handled, (std::vector<std::string>{"reply", "reply"}));
  EXPECT_EQ(transport->events(),
            (std::vector<std::string>{"post /broker/xml <a/>", "done <a/>", "post /broker/xml <b/>",
                                      "done <b/>", "post /broker/xml <c/>", "done <c/>",
                                      "delete_cookies"}));
}

}  // namespace
