// Figures, not assertions: how many 1 KiB posts with 4 KiB replies one
// kept-alive loopback TLS connection carries per second, through
// HttpsXmlClient polled by update() and through the keep-alive wrapper; and
// how long a 5,000-desktop reply takes to parse and read into records.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include <rapidxml/rapidxml.hpp>

#include "connection_broker_client.h"
#include "https_broker_double.h"
#include "https_xml_client.h"
#include "https_xml_client_keepalive.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string padded_document(const std::string& element, std::size_t size) {
  const std::string head = "<broker version=\"1.0\"><" + element + ">";
  const std::string tail = "</" + element + "></broker>";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

const std::string kRequest = padded_document("echo", 1024);
const std::string kReply = padded_document("echo", 4096);

// A loopback broker that answers every post with the 4 KiB reply, and a
// transport connected to it.
struct Session {
  test_support::HttpsBrokerDouble broker;
  std::shared_ptr<IHttpsXmlClient> transport;
  std::string error;

  Session() {
    broker.set_responder(
        [](const test_support::RecordedRequest&) { return test_support::ScriptedReply::ok(kReply); });
    auto https = std::make_shared<HttpsXmlClient>();
    https->get_ssl_context().load_verify_file(test_support::CertFactory::shared().ca_file());
    bool done = false;
    IHttpsXmlClient::Result outcome;
    https->connect(broker.url(), Security::kVerifiedOnly,
                   [&](IHttpsXmlClient::Result r) {
                     done = true;
                     outcome = r;
                   },
                   boost::posix_time::seconds(10), "443");
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (!done && Clock::now() < end) https->update(false);
    if (!done) {
      error = "no answer to connect";
    } else if (outcome.value != 0) {
      error = "connect failed: " + outcome.typ_msg + ": " + outcome.err_msg;
    }
    transport = https;
  }
};

// Posts once and polls update(false) until the handler has run.
bool exchange(IHttpsXmlClient& transport, std::string& error) {
  bool done = false;
  IHttpsXmlClient::PostResult outcome;
  transport.http_post(kRequest, [&](IHttpsXmlClient::PostResult r) {
    done = true;
    outcome = r;
  });
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (!done) {
    if (Clock::now() > end) {
      error = "no reply within 10 s";
      return false;
    }
    transport.update(false);
  }
  if (outcome.error) {
    error = outcome.context + ": " + outcome.detail;
    return false;
  }
  return true;
}

void run_exchanges(benchmark::State& state, IHttpsXmlClient& transport) {
  std::string error;
  for (auto _ : state) {
    if (!exchange(transport, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(kRequest.size() + kReply.size()));
}

void BM_ExchangePolledByUpdate(benchmark::State& state) {
  Session session;
  if (!session.error.empty()) {
    state.SkipWithError(session.error.c_str());
    return;
  }
  run_exchanges(state, *session.transport);
}
BENCHMARK(BM_ExchangePolledByUpdate)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ExchangeThroughKeepAlive(benchmark::State& state) {
  Session session;
  if (!session.error.empty()) {
    state.SkipWithError(session.error.c_str());
    return;
  }
  HttpsXmlClientKeepAlive keepalive(session.transport);
  run_exchanges(state, keepalive);
}
BENCHMARK(BM_ExchangeThroughKeepAlive)->Unit(benchmark::kMicrosecond)->UseRealTime();

std::string desktop_listing(int count) {
  std::string xml = "<broker version=\"9.0\"><desktops><result>ok</result>";
  char id[64];
  for (int i = 0; i < count; ++i) {
    std::snprintf(id, sizeof id, "cn=desktop-%05d,ou=applications,dc=example,dc=int", i);
    xml += "<desktop><id>";
    xml += id;
    xml += "</id><name>Desktop ";
    xml += std::to_string(i);
    xml += "</name><type>individual</type><state>ready</state>"
           "<reset-allowed>false</reset-allowed></desktop>";
  }
  xml += "</desktops></broker>";
  return xml;
}

const char* child_text(rapidxml::xml_node<>* node, const char* name) {
  rapidxml::xml_node<>* child = node->first_node(name);
  return child ? child->value() : "";
}

// Parsed the way the transport parses a reply: a zero-terminated copy,
// parsed in place with the default flags; then read into desktop records.
// The buffer is allocated once, so the figure is the parse, not the heap.
void BM_ParseDesktopListing(benchmark::State& state) {
  const std::string xml = desktop_listing(static_cast<int>(state.range(0)));
  const bool read_records = state.range(1) != 0;
  std::size_t desktops = 0;
  std::unique_ptr<char[]> buffer(new char[xml.size() + 1]);
  for (auto _ : state) {
    std::memcpy(buffer.get(), xml.c_str(), xml.size() + 1);
    auto doc = std::make_unique<rapidxml::xml_document<>>();
    doc->parse<0>(buffer.get());
    if (read_records) {
      ConnectionBrokerClient::DesktopMap map;
      rapidxml::xml_node<>* list = doc->first_node("broker")->first_node("desktops");
      for (auto* node = list->first_node("desktop"); node; node = node->next_sibling("desktop")) {
        ConnectionBrokerClient::DesktopInfo info;
        info.id = child_text(node, "id");
        info.name = child_text(node, "name");
        info.type = child_text(node, "type");
        info.state = child_text(node, "state");
        info.reset_allowed = std::strcmp(child_text(node, "reset-allowed"), "true") == 0;
        map[info.id] = std::move(info);
      }
      desktops = map.size();
    }
    benchmark::DoNotOptimize(doc.get());
  }
  state.counters["reply_bytes"] = static_cast<double>(xml.size());
  if (read_records) state.counters["desktops"] = static_cast<double>(desktops);
}
BENCHMARK(BM_ParseDesktopListing)
    ->ArgsProduct({{5000}, {0, 1}})
    ->ArgNames({"desktops", "read_records"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The transport keeps a certificate store in the home folder; never the
  // real one.
  char home[] = "/tmp/bench_broker_exchange.XXXXXX";
  if (!mkdtemp(home)) return 1;
  setenv("HOME", home, 1);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return 0;
}
