// Every broker client and the broker-type probe may be released by its owner
// at any moment (back, cancel, a new run) with a request in flight: it is then
// freed, its transport (and so its connection) goes with it, and none of its
// handlers runs afterwards, even when the reply still arrives.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "brivane_broker_client.h"
#include "eventually.h"
#include "fake_transport.h"
#include "hardhost_broker_client.h"
#include "kovra_broker_client.h"
#include "query_broker_client.h"

namespace {

using test_support::connect_result;
using test_support::FakeTransport;
using Result = ConnectionBrokerClient::Result;
using CertResult = ConnectionBrokerClient::CertResult;
using HelloResult = ConnectionBrokerClient::HelloResult;
using AuthResult = ConnectionBrokerClient::AuthResult;

const char kReply[] = "<broker><result>ok</result></broker>";

// One owner of one client: starts it, and counts the handler calls that
// reach it.
struct Owner {
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  std::shared_ptr<iUpdate> client;  // what the owner pumps and lets go of
  int handler_calls = 0;

  BrokerConnectedHandler on_connected() {
    return [this](Result, CertResult) { ++handler_calls; };
  }
  SendHelloResponseHandler on_hello() {
    return [this](Result, HelloResult, AuthResult) { ++handler_calls; };
  }
};

void connect(ConnectionBrokerClient& client, Owner& owner) {
  client.connect_to_broker("broker.test", "desk", "1.0", "Linux", "en_US", Security::kVerifiedOnly,
                           owner.on_connected(), false);
}

struct InFlightCase {
  const char* name;
  std::function<void(Owner&)> start;  // leaves a request in flight
};
void PrintTo(const InFlightCase& c, std::ostream* os) { *os << c.name; }

class ReleasedInFlight : public testing::TestWithParam<InFlightCase> {};

TEST_P(ReleasedInFlight, IsFreedWithItsTransportAndNoHandlerRunsAfterwards) {
  Owner owner;
  GetParam().start(owner);
  const int calls_before_release = owner.handler_calls;
  std::weak_ptr<iUpdate> client = owner.client;
  std::weak_ptr<FakeTransport> transport = owner.transport;

  // The owner lets go; only the transport's own owner (here the test) keeps it.
  owner.client.reset();
  EXPECT_TRUE(test_support::eventually([&] { return client.expired(); })) << "the client leaked";

  // The replies still arrive and are delivered: they find nobody.
  if (owner.transport->pending_connects() > 0) owner.transport->answer_connect(connect_result(0));
  while (owner.transport->pending_posts() > 0) owner.transport->answer_post(kReply);
  owner.transport->update(false);
  EXPECT_EQ(owner.handler_calls, calls_before_release);

  // Nothing else holds the transport: with the last owner gone it is
  // destroyed, which closes its connection.
  owner.transport.reset();
  EXPECT_TRUE(test_support::eventually([&] { return transport.expired(); }))
      << "the transport leaked";
}

INSTANTIATE_TEST_SUITE_P(
    EveryClient, ReleasedInFlight,
    testing::Values(InFlightCase{"KovraConnecting",
                                 [](Owner& o) {
                                   auto c = std::make_shared<KovraBrokerClient>(o.transport);
                                   connect(*c, o);
                                   o.client = c;
                                 }},
                    InFlightCase{"KovraWaitingForAReply",
                                 [](Owner& o) {
                                   auto c = std::make_shared<KovraBrokerClient>(o.transport);
                                   connect(*c, o);
                                   o.transport->answer_connect(connect_result(0));
                                   c->update();
                                   c->send_hello(o.on_hello());
                                   o.client = c;
                                 }},
                    InFlightCase{"BrivaneConnecting",
                                 [](Owner& o) {
                                   auto c = std::make_shared<BrivaneBrokerClient>(o.transport);
                                   connect(*c, o);
                                   o.client = c;
                                 }},
                    InFlightCase{"BrivaneWaitingForAReply",
                                 [](Owner& o) {
                                   auto c = std::make_shared<BrivaneBrokerClient>(o.transport);
                                   connect(*c, o);
                                   o.transport->answer_connect(connect_result(0));
                                   c->update();
                                   c->send_hello(o.on_hello());
                                   ASSERT_TRUE(test_support::eventually(
                                       [&] { return o.transport->pending_posts() == 1; }));
                                   o.client = c;
                                 }},
                    InFlightCase{"DirectHost",
                                 [](Owner& o) {
                                   auto c = std::make_shared<HardhostBrokerClient>(o.transport);
                                   c->send_hello(o.on_hello());
                                   o.client = c;
                                 }},
                    InFlightCase{"ProbeTrying",
                                 [](Owner& o) {
                                   auto t = o.transport;
                                   auto p = std::make_shared<QueryBrokerClient>(
                                       "broker.test", QueryBrokerClient::BROKER_TYPE_UNDETERMINED,
                                       [t] { return t; });
                                   p->get_broker_type(
                                       [&o](QueryBrokerClient::BROKER_TYPE) { ++o.handler_calls; });
                                   o.transport->answer_connect(connect_result(0));
                                   p->update();  // connected; the probe's post is in flight
                                   o.client = p;
                                 }},
                    InFlightCase{"ProbeAfterUndetermined",
                                 [](Owner& o) {
                                   auto t = o.transport;
                                   auto p = std::make_shared<QueryBrokerClient>(
                                       "broker.test", QueryBrokerClient::BROKER_TYPE_KOVRA,
                                       [t] { return t; });
                                   p->get_broker_type(
                                       [&o](QueryBrokerClient::BROKER_TYPE) { ++o.handler_calls; });
                                   o.transport->answer_connect(connect_result(3));
                                   p->update();
                                   ASSERT_EQ(o.handler_calls, 1) << "undetermined is reported";
                                   // The owner stops pumping here.
                                   o.client = p;
                                 }}),
    [](const testing::TestParamInfo<InFlightCase>& info) { return info.param.name; });

}  // namespace
