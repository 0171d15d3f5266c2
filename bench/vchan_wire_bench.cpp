// The plug-in's wire path as it runs, on a 64 MiB payload at the default
// largest datagram size, each figure beside a baseline of the same run:
//   - writing a reply's parts (WriteDatagramParts, what the send thread does)
//     against copying the same bytes once;
//   - reading a write's parts as they arrive (ReadDatagramPart and
//     PartialDatagramMap::AddOperationPart, what the receive thread does),
//     plain against copying the bytes once, compressed against zlib's
//     uncompress of the whole stream;
//   - InflateDatagramData against zlib's uncompress of the same data into
//     room of the right size.
// Each figure is the median of several runs; MB/s counts the payload.
//
//   vchan_wire_bench [runs]
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "datagram.h"
#include "datagram_assembly.h"
#include "operation_records.h"
#include "record_archive.h"

namespace {

constexpr std::size_t kPayload = 64u << 20;
int g_runs = 7;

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

std::string Deflate(const std::string& plain) {
  uLongf size = compressBound(plain.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(plain.data()), plain.size(),
            Z_DEFAULT_COMPRESSION);
  out.resize(size);
  return out;
}

// A write of the whole payload, as the peer sends it.
Datagram WriteDatagram(bool compressed) {
  WriteFileOperation write;
  write.driveRoot = u"D:\\";
  write.fileName = u"\\bench.bin";
  write.numberOfBytesToWrite = static_cast<DWORD>(kPayload);
  write.buffer = Payload();
  Datagram d;
  d.contentType = ContentType::kFileSystemOperation;
  d.id = 4242;
  d.operationType = OperationType::kWriteFile;
  d.data = WriteOperation(write);
  if (compressed) {
    d.compression = Compression::kZlib;
    d.data = Deflate(d.data);
  }
  return d;
}

std::vector<std::string> WireParts(const Datagram& whole) {
  std::vector<std::string> wire;
  std::string buffer;
  WriteDatagramParts(whole, kDefaultMaxDatagramSize, buffer, [&](const std::string& part) {
    wire.push_back(part);
    return true;
  });
  return wire;
}

// Median seconds of `run` over the runs.
double Median(const std::function<void()>& run) {
  std::vector<double> seconds;
  for (int i = 0; i < g_runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

void Print(const char* name, double seconds, double baseline, const char* baselineName) {
  std::printf("%-52s %8.1f MB/s  %5.2fx %s\n", name, static_cast<double>(kPayload) / seconds / 1e6,
              baseline / seconds, baselineName);
  std::fflush(stdout);
}

double PeakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) g_runs = std::max(1, std::atoi(argv[1]));
  const std::string& payload = Payload();
  std::printf("%zu MiB payload, datagrams of %u, median of %d runs\n", kPayload >> 20, kDefaultMaxDatagramSize,
              g_runs);

  // The baseline of the part writer and reader: the payload copied once.
  std::string copy(kPayload, '\0');
  const double copySeconds = Median([&] { std::memcpy(&copy[0], payload.data(), kPayload); });
  Print("memcpy of the payload (baseline)", copySeconds, copySeconds, "memcpy");

  // The send thread: a whole reply written part by part into one buffer.
  Datagram reply;
  reply.contentType = ContentType::kOperationReply;
  reply.id = 4242;
  reply.operationType = OperationType::kReadFile;
  reply.data = payload;
  std::string part;
  std::size_t sent = 0;
  const double partsSeconds = Median([&] {
    WriteDatagramParts(reply, kDefaultMaxDatagramSize, part, [&](const std::string& bytes) {
      sent += bytes.size();
      return true;
    });
  });
  Print("WriteDatagramParts, a reply", partsSeconds, copySeconds, "memcpy");

  // zlib's own one-call uncompress of the payload's stream: the baseline of
  // inflation, on the way in or at once.
  const std::string deflated = Deflate(payload);
  std::string plain(kPayload, '\0');
  const double uncompressSeconds = Median([&] {
    uLongf size = kPayload;
    uncompress(reinterpret_cast<Bytef*>(&plain[0]), &size, reinterpret_cast<const Bytef*>(deflated.data()),
               deflated.size());
  });
  // The receive thread: each part read where it stands, a write's data going
  // straight into its buffer (or inflated into it).
  for (bool compressed : {false, true}) {
    const std::vector<std::string> wire = WireParts(WriteDatagram(compressed));
    AssemblyLimits limits;
    limits.maxBytesPerDatagram = limits.maxPendingBytes = limits.maxInflatedBytes = 256u << 20;
    PartialDatagramMap map(limits);
    bool whole = true;
    const double seconds = Median([&] {
      for (const std::string& bytes : wire) {
        const DatagramPart datagramPart = ReadDatagramPart(bytes.data(), bytes.size());
        if (!map.AddOperationPart(datagramPart)) continue;
        AssembledOperation operation = map.TakeAssembledOperation(datagramPart.id);
        InflateDatagramData(operation, limits.maxInflatedBytes);
        whole &= (operation.write && operation.write->buffer.size() == kPayload) ||
                 (!operation.Read() && operation.data.size() > kPayload);
      }
    });
    if (compressed) {
      Print("ReadDatagramPart + AddOperationPart, compressed write", seconds, uncompressSeconds, "uncompress");
    } else {
      Print("ReadDatagramPart + AddOperationPart, write", seconds, copySeconds, "memcpy");
    }
    if (!whole) std::printf("  (the write did not come back whole)\n");
  }

  Print("zlib uncompress (baseline)", uncompressSeconds, uncompressSeconds, "uncompress");
  Datagram compressed;
  compressed.compression = Compression::kZlib;
  const double inflateSeconds = Median([&] {
    compressed.compression = Compression::kZlib;
    compressed.data = deflated;
    // The copy of the input is not the inflation's: it is taken out below.
    InflateDatagramData(compressed, kPayload);
  });
  const bool same = compressed.data == payload;
  const double inputCopySeconds = Median([&] { compressed.data = deflated; });
  Print("InflateDatagramData", inflateSeconds - inputCopySeconds, uncompressSeconds, "uncompress");
  if (!same) std::printf("  (inflated data differs)\n");
  std::printf("peak resident memory %.1f MiB\n", PeakResidentMiB());
  return 0;
}
