// Figures, not assertions: what the certificate store costs a handshake with
// 1,000 pinned hosts, whose keys are names and addresses under assorted
// spellings, as earlier clients wrote them. Loading the store, judging a
// host it holds, and judging one it lacks (every first use) are printed as
// ratios to the baseline in the same run: reading one host's canonical text,
// one look-up of an address without asking anyone.
#include <benchmark/benchmark.h>

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "certificate_store.h"
#include "server_address.h"

namespace {

constexpr int kHosts = 1000;

// A quarter each: names in mixed case, IPv4 addresses as typed with leading
// zeros, IPv6 addresses with every group written, and plain IPv4 addresses.
std::string stored_host(int i) {
  char text[64];
  switch (i % 4) {
    case 0:
      std::snprintf(text, sizeof text, "Broker-%04d.Example.COM", i);
      break;
    case 1:
      std::snprintf(text, sizeof text, "10.%03d.%03d.001", i / 250, i % 250);
      break;
    case 2:
      std::snprintf(text, sizeof text, "fd00:0:0:0:0:0:%x:1", i);
      break;
    default:
      std::snprintf(text, sizeof text, "192.168.%d.%d", i / 250, i % 250);
      break;
  }
  return text;
}

void write_store() {
  Security::certificate_store::Map map;
  Security::certificate_store::SHA_cert_hash record;
  record.length = 20;
  for (int i = 0; i < kHosts; ++i) map[stored_host(i)] = record;
  std::ofstream out(Security::certificate_store().get_cert_store_pathname(), std::ios::binary | std::ios::trunc);
  boost::archive::text_oarchive archive(out);
  archive << static_cast<const Security::certificate_store::Map&>(map);
}

void BM_Baseline_CanonicalText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(server_address::canonical_ip_text("10.001.002.003"));
}
BENCHMARK(BM_Baseline_CanonicalText);

void BM_Load(benchmark::State& state) {
  for (auto _ : state) {
    Security::certificate_store store;
    benchmark::DoNotOptimize(store.load());
  }
}
BENCHMARK(BM_Load);

// The certificate does not matter to the look-up; none is read.
void judge(benchmark::State& state, const std::string& host) {
  Security::certificate_store store;
  if (!store.load()) state.SkipWithError("the store did not load");
  for (auto _ : state) benchmark::DoNotOptimize(store.check_certificate(host, nullptr));
}

void BM_JudgeStoredHost(benchmark::State& state) { judge(state, "broker-0400.example.com"); }
BENCHMARK(BM_JudgeStoredHost);

void BM_JudgeHostNotStored(benchmark::State& state) { judge(state, "new-broker.example.com"); }
BENCHMARK(BM_JudgeHostNotStored);

// The console report, then each figure as a ratio to the baseline's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    benchmark::ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  void print_ratios() const {
    const auto baseline = m_times.find("BM_Baseline_CanonicalText");
    if (baseline == m_times.end() || baseline->second <= 0) return;
    std::cout << "\nTime as a multiple of one host's canonical text:\n";
    for (const auto& entry : m_times) {
      std::printf("  %-28s %10.1f\n", entry.first.c_str(), entry.second / baseline->second);
    }
  }

 private:
  std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  // The store lives in the home folder; never the real one.
  char home[] = "/tmp/certificate_store_bench.XXXXXX";
  if (!mkdtemp(home)) return 1;
  setenv("HOME", home, 1);
  write_store();

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return 0;
}
