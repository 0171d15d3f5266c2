// Figures, not assertions: how many 1 KiB posts with 4 KiB replies one
// kept-alive loopback TLS connection carries per second, through
// HttpsXmlClient polled by update(), through the keep-alive wrapper, and
// through libcurl (one easy handle reused) as the baseline, all against the
// same fast echo server in the same run; the rates are printed as ratios to
// libcurl's at the end. Also how long a 5,000-desktop reply takes to parse
// and read into records, and what the keep-alive worker costs while a
// broker leaves a post unanswered (--benchmark_filter=Outstanding).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include <rapidxml/rapidxml.hpp>

#include "brivane_replies.h"
#include "connection_broker_client.h"
#include "cert_factory.h"
#include "https_broker_double.h"
#include "loopback_tls_server.h"
#include "https_xml_client.h"
#include "https_xml_client_http.h"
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

// A loopback TLS server that answers every post with the 4 KiB reply and
// records nothing, so that the clients, not the server, set the pace.
class EchoServer {
 public:
  EchoServer() {
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                              std::to_string(kReply.size()) + "\r\n\r\n" + kReply;
    test_support::LoopbackTlsServer::Options options;
    options.cert_file = test_support::CertFactory::shared().cert_file(test_support::CertKind::kServer);
    options.key_file = test_support::CertFactory::shared().key_file(test_support::CertKind::kServer);
    options.handler = [reply](test_support::LoopbackTlsServer::Connection& connection) {
      std::string in;
      while (!connection.stopping() && !connection.peer_gone()) {
        const std::size_t end = in.find("\r\n\r\n");
        if (end == std::string::npos) {
          if (!connection.read_some(in)) return;
          continue;
        }
        const std::size_t body = content_length(in.substr(0, end));
        while (in.size() < end + 4 + body) {
          if (!connection.read_some(in)) return;
        }
        in.erase(0, end + 4 + body);
        if (!connection.write(reply)) return;
      }
    };
    m_server = std::make_unique<test_support::LoopbackTlsServer>(options);
  }

  std::string url() const { return "https://" + m_server->address(); }

 private:
  static std::size_t content_length(const std::string& header) {
    const std::string name = "Content-Length:";
    std::size_t at = header.find(name);
    if (at == std::string::npos) return 0;
    return static_cast<std::size_t>(std::strtoull(header.c_str() + at + name.size(), nullptr, 10));
  }

  std::unique_ptr<test_support::LoopbackTlsServer> m_server;
};

// A transport connected to the server at the url, polled by update(); the
// reason in error when the connect failed.
std::shared_ptr<HttpsXmlClient> connected_transport(const std::string& url, std::string& error) {
  auto https = std::make_shared<HttpsXmlClient>();
  https->get_ssl_context().load_verify_file(test_support::CertFactory::shared().ca_file());
  bool done = false;
  IHttpsXmlClient::Result outcome;
  https->connect(url, Security::kVerifiedOnly,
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
  return https;
}

// A transport connected to the echo server.
struct Session {
  EchoServer server;
  std::string error;
  std::shared_ptr<IHttpsXmlClient> transport = connected_transport(server.url(), error);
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

size_t collect_reply(char* data, size_t size, size_t count, void* into) {
  static_cast<std::string*>(into)->append(data, size * count);
  return size * count;
}

// The same exchanges through libcurl: one easy handle reused, so the TLS
// connection is kept alive as ours is; certificate and host verified.
void BM_ExchangeLibcurl(benchmark::State& state) {
  EchoServer server;
  CURL* curl = curl_easy_init();
  if (!curl) {
    state.SkipWithError("curl_easy_init failed");
    return;
  }
  const std::string url = server.url() + "/broker/xml";
  const std::string ca = test_support::CertFactory::shared().ca_file();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml");
  headers = curl_slist_append(headers, "Expect:");
  std::string reply;
  reply.reserve(2 * kReply.size());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, kRequest.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(kRequest.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_reply);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
  for (auto _ : state) {
    reply.clear();
    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK || reply.size() != kReply.size()) {
      state.SkipWithError(code != CURLE_OK ? curl_easy_strerror(code) : "short reply");
      break;
    }
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(kRequest.size() + kReply.size()));
}
BENCHMARK(BM_ExchangeLibcurl)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The console report, keeping each exchange benchmark's rate for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto it = run.counters.find("items_per_second");
      if (it != run.counters.end()) m_rates[run.benchmark_name()] = it->second.value;
    }
  }

  void print_ratios() const {
    auto curl = m_rates.find("BM_ExchangeLibcurl/real_time");
    if (curl == m_rates.end() || curl->second <= 0) return;
    for (const auto& [name, rate] : m_rates) {
      if (name == curl->first) continue;
      std::printf("%-40s %6.2fx libcurl's exchanges per second\n", name.c_str(), rate / curl->second);
    }
  }

 private:
  std::map<std::string, double> m_rates;
};

// Passes every call on to the real transport, counting how often the worker
// drives it and remembering the worker's CPU clock.
class DriveCounter : public IHttpsXmlClient {
 public:
  explicit DriveCounter(std::shared_ptr<IHttpsXmlClient> client) : m_client(std::move(client)) {}

  std::size_t updates() const { return m_updates.load(); }
  // The CPU time of the thread that drives the transport; 0 before it did.
  double driver_cpu_seconds() const {
    if (!m_clock_known.load(std::memory_order_acquire)) return 0;
    timespec t{};
    if (clock_gettime(m_clock, &t) != 0) return 0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  }

  void connect(const std::string& url, Security::Modes mode, ConnectionHandler handler,
               const boost::posix_time::time_duration& timeout,
               const std::string& default_port) override {
    m_client->connect(url, mode, std::move(handler), timeout, default_port);
  }
  void cancel() override { m_client->cancel(); }
  void update(bool wait) override {
    if (!m_clock_known.load(std::memory_order_relaxed) &&
        pthread_getcpuclockid(pthread_self(), &m_clock) == 0) {
      m_clock_known.store(true, std::memory_order_release);
    }
    m_updates.fetch_add(1);
    m_client->update(wait);
  }
  void disconnect() override { m_client->disconnect(); }
  void delete_cookies() override { m_client->delete_cookies(); }
  void http_post(const std::string& xml, const HttpPostHandler& handler) override {
    m_client->http_post(xml, handler);
  }
  void http_post_with_xml_path(const std::string& path, const std::string& xml,
                               const HttpPostHandler& handler) override {
    m_client->http_post_with_xml_path(path, xml, handler);
  }
  boost::asio::ssl::context& get_ssl_context() override { return m_client->get_ssl_context(); }
  void abort_connection() override { m_client->abort_connection(); }
  void interrupt_update() override { m_client->interrupt_update(); }

 private:
  std::shared_ptr<IHttpsXmlClient> m_client;
  std::atomic<std::size_t> m_updates{0};
  std::atomic<bool> m_clock_known{false};
  clockid_t m_clock{};
};

// One post that the broker never answers, watched for state.range(0) ms.
void BM_WorkerWhileAnAnswerIsOutstanding(benchmark::State& state) {
  test_support::HttpsBrokerDouble broker;
  broker.push_reply(test_support::ScriptedReply::stalled());
  std::string error;
  std::shared_ptr<HttpsXmlClient> transport = connected_transport(broker.url(), error);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  transport->set_exchange_timeout(boost::posix_time::minutes(10));
  auto counter = std::make_shared<DriveCounter>(transport);
  auto keepalive = std::make_unique<HttpsXmlClientKeepAlive>(counter);
  keepalive->http_post("<slow/>", IHttpsXmlClient::HttpPostHandler());
  if (!broker.wait_for_requests(1)) {
    state.SkipWithError("the post never reached the broker");
    return;
  }
  const std::chrono::milliseconds watch(state.range(0));
  double cpu = 0;
  double seconds = 0;
  std::size_t updates = 0;
  for (auto _ : state) {
    // Let the worker settle into its wait for the answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double cpu_before = counter->driver_cpu_seconds();
    const std::size_t updates_before = counter->updates();
    const auto start = Clock::now();
    std::this_thread::sleep_for(watch);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    cpu = counter->driver_cpu_seconds() - cpu_before;
    updates = counter->updates() - updates_before;
  }
  const auto stop_start = Clock::now();
  keepalive.reset();
  const double stop_ms = std::chrono::duration<double, std::milli>(Clock::now() - stop_start).count();
  state.counters["worker_cpu_ms"] = 1000 * cpu;
  state.counters["worker_cpu_percent"] = 100 * cpu / seconds;
  state.counters["updates_per_second"] = static_cast<double>(updates) / seconds;
  state.counters["destructor_ms"] = stop_ms;
}
BENCHMARK(BM_WorkerWhileAnAnswerIsOutstanding)
    ->Arg(3000)
    ->ArgName("watch_ms")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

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

// Parsed by the transport's own reply parser, then read into desktop records
// by the Brivane client's own reader: the path every listing takes.
void BM_ParseDesktopListing(benchmark::State& state) {
  const std::string xml = desktop_listing(static_cast<int>(state.range(0)));
  const bool read_records = state.range(1) != 0;
  std::size_t desktops = 0;
  for (auto _ : state) {
    IHttpsXmlClient::PostResult reply = https_xml::parse_xml_reply(xml);
    if (read_records) {
      ConnectionBrokerClient::Result failure;
      std::vector<ConnectionBrokerClient::DesktopInfo> list;
      if (brivane_replies::check(reply, failure) != brivane_replies::kReplyError) {
        brivane_replies::desktop_list(reply, list);
      }
      desktops = list.size();
    }
    benchmark::DoNotOptimize(reply.reply_doc.get());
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
  curl_global_init(CURL_GLOBAL_DEFAULT);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  curl_global_cleanup();
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return 0;
}
