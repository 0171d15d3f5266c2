// Throughput of the plug-in's wire path for a 64 MiB payload at the default
// largest datagram size: split + serialize (sending a reply), and parse +
// join + inflate (receiving an operation). Prints MB/s and the process's peak
// resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "datagram.h"
#include "datagram_assembly.h"

namespace {

constexpr std::size_t kPayload = 64u << 20;

// Text-like bytes: compressible, but not trivially.
const std::string& Payload() {
  static const std::string payload = [] {
    std::string s(kPayload, '\0');
    std::uint32_t x = 12345;
    for (char& c : s) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>('a' + (x >> 16) % 20);
    }
    return s;
  }();
  return payload;
}

double PeakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

Datagram Operation(std::string data, Compression compression) {
  Datagram d;
  d.contentType = ContentType::kFileSystemOperation;
  d.compression = compression;
  d.id = 4242;
  d.operationType = OperationType::kWriteFile;
  d.data = std::move(data);
  return d;
}

std::vector<std::string> WireParts(const Datagram& whole) {
  std::vector<std::string> wire;
  for (const Datagram& part : SplitDatagram(whole, kDefaultMaxDatagramSize)) wire.push_back(SerializeDatagram(part));
  return wire;
}

std::string Deflate(const std::string& plain) {
  uLongf size = compressBound(plain.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(plain.data()), plain.size(),
            Z_DEFAULT_COMPRESSION);
  out.resize(size);
  return out;
}

void SplitAndSerialize(benchmark::State& state) {
  Datagram reply = Operation(Payload(), Compression::kNone);
  reply.contentType = ContentType::kOperationReply;
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const Datagram& part : SplitDatagram(reply, kDefaultMaxDatagramSize)) bytes += SerializeDatagram(part).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPayload));
  state.counters["peak_rss_MiB"] = PeakResidentMiB();
}

void ParseJoinInflate(benchmark::State& state) {
  const bool compressed = state.range(0) != 0;
  const std::vector<std::string> wire = WireParts(
      compressed ? Operation(Deflate(Payload()), Compression::kZlib) : Operation(Payload(), Compression::kNone));
  for (auto _ : state) {
    PartialDatagramMap map;
    Datagram joined;
    for (const std::string& bytes : wire) {
      const Datagram part = DeserializeDatagram(bytes);
      if (map.AddDatagramPart(part)) joined = map.TakeAssembledDatagram(part.id);
    }
    InflateDatagramData(joined);
    if (joined.data.size() != kPayload) state.SkipWithError("payload did not come back whole");
    benchmark::DoNotOptimize(joined.data.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPayload));
  state.counters["parts"] = static_cast<double>(wire.size());
  state.counters["peak_rss_MiB"] = PeakResidentMiB();
}

BENCHMARK(SplitAndSerialize)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ParseJoinInflate)->Arg(0)->Arg(1)->ArgName("zlib")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
