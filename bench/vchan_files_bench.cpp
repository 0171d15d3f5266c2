// Writing and reading a 256 MiB file through the plug-in's file operations,
// next to plain writes and reads of the same file: MB/s, the ratio to plain
// pwrite/pread of the same run, and peak memory of each way, each measured in
// a child process of its own so that peaks do not mix: the whole way's peak
// resident memory, and in brackets the peak when its writes were done and
// the peak of its reads alone, counted again from the resident memory at the
// writes' end (the process's own, harness included), with its rise above
// that; and the context switches of the way per operation. Only the
// operations are timed (the peer's making of an operation's
// archive, or its compression, is not); checking the bytes read is not,
// except through the fake host, where each part of a read's reply is
// compared where it stands as it arrives, as a peer takes it. Figures only;
// nothing is asserted.
//
//   vchan_files_bench [plug-in library] [MiB] [KiB per operation] [datagram size]
//
// With the plug-in library (folder_client_plugin) the operations also travel
// through the fake channel host and its test peer, at the 3992-byte datagrams
// of a real channel and at the largest size the channel allows (or only at
// the datagram size given), each beside a null plug-in: the fake host and
// peer alone, answering every operation at once from the thread that
// receives it, which is the harness's own ceiling (its second ratio). At the
// first size the writes are also sent zlib-compressed, and several at a time
// (as many as make 64 MiB, 2 to 8) before their replies are awaited: that
// line's peak memory is the plug-in's with that many writes in flight.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "logger.h"
#include "operation_dispatch.h"
#include "record_archive.h"
#include "win32_drives.h"
#include "win32_types.h"

#ifdef VCHAN_FILES_BENCH_HOST
#include <condition_variable>
#include <map>
#include <mutex>

#include <zlib.h>

#include "datagram.h"
#include "datagram_assembly.h"
#include "vchan_host.h"
#include "vchan_peer.h"
#endif

namespace {

size_t kChunk = 1 << 20;  // bytes per read or write operation (third argument)

struct Figures {
  double writeSeconds = 0;
  double readSeconds = 0;
  double writePeakBytes = 0;  // peak resident memory when the writes were done
  double readPeakBytes = 0;   // peak resident memory of the reads alone (from the writes' end)
  double readBaseBytes = 0;   // resident memory when the reads began
  bool ok = true;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Block `index`: varied bytes of a period that is no power of two, so that
// bytes read from the wrong place within a block show, the block's first
// eight bytes its number, so that a block read from the wrong place shows.
// Made from a small pattern as it is needed, so that the figures of peak
// memory are the ways' and not the pattern's.
constexpr size_t kPeriod = 65521;

const std::string& Pattern() {
  static const std::string pattern = [] {
    std::string bytes(kPeriod, '\0');
    for (size_t i = 0; i < kPeriod; ++i) bytes[i] = static_cast<char>((i * 7 + i / 253) & 0xFF);
    return bytes;
  }();
  return pattern;
}

// Bytes [offset, offset + length) of block `index`.
void BlockBytes(size_t index, uint64_t offset, char* out, size_t length) {
  const std::string& pattern = Pattern();
  for (size_t done = 0; done < length;) {
    const size_t at = static_cast<size_t>((offset + done) % kPeriod);
    const size_t run = std::min(length - done, kPeriod - at);
    std::memcpy(out + done, pattern.data() + at, run);
    done += run;
  }
  for (uint64_t i = offset; i < sizeof index && i < offset + length; ++i) {
    out[i - offset] = reinterpret_cast<const char*>(&index)[i];
  }
}

// Whether `length` bytes at `data` are bytes [offset, offset + length) of
// block `index`: compared where they stand, against the pattern itself.
bool MatchesBlock(size_t index, uint64_t offset, const char* data, size_t length) {
  for (; offset < sizeof index && length > 0; ++offset, ++data, --length) {
    if (*data != reinterpret_cast<const char*>(&index)[offset]) return false;
  }
  const std::string& pattern = Pattern();
  for (size_t done = 0; done < length;) {
    const size_t at = static_cast<size_t>((offset + done) % kPeriod);
    const size_t run = std::min(length - done, kPeriod - at);
    if (std::memcmp(data + done, pattern.data() + at, run) != 0) return false;
    done += run;
  }
  return true;
}

// Makes `bytes` block `index`, reusing its storage.
void FillBlock(std::string& bytes, size_t index) {
  bytes.resize(kChunk);
  BlockBytes(index, 0, &bytes[0], kChunk);
}

bool IsBlock(const std::string& bytes, size_t index) {
  if (bytes.size() != kChunk) return false;
  char expected[4096];
  for (size_t at = 0; at < kChunk; at += sizeof expected) {
    const size_t n = std::min(sizeof expected, kChunk - at);
    BlockBytes(index, at, expected, n);
    if (std::memcmp(bytes.data() + at, expected, n) != 0) return false;
  }
  return true;
}

// Peak resident memory of the process so far ("VmHWM:"), in bytes.
double PeakBytes(const char* key = "VmHWM:") {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  double kib = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, key, std::strlen(key)) == 0) kib = std::strtod(line + std::strlen(key), nullptr);
  }
  std::fclose(status);
  return kib * 1024;
}

// Starts the peak ("VmHWM:") again from the present resident memory.
void ResetPeak() {
  FILE* refs = std::fopen("/proc/self/clear_refs", "w");
  if (refs == nullptr) return;
  std::fputs("5", refs);
  std::fclose(refs);
}

// Time spent inside the operations only.
class Stopwatch {
 public:
  void Start() { m_started = std::chrono::steady_clock::now(); }
  void Stop() { m_seconds += Seconds(m_started); }
  double Total() const { return m_seconds; }

 private:
  std::chrono::steady_clock::time_point m_started;
  double m_seconds = 0;
};

Figures Plain(const std::string& path, size_t blocks) {
  Figures figures;
  Stopwatch writing;
  Stopwatch reading;
  std::string block;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (size_t i = 0; i < blocks && fd >= 0; ++i) {
    FillBlock(block, i);
    writing.Start();
    figures.ok &= ::pwrite(fd, block.data(), block.size(), static_cast<off_t>(i * kChunk)) ==
                  static_cast<ssize_t>(block.size());
    writing.Stop();
  }
  ::close(fd);
  figures.writePeakBytes = PeakBytes();
  ResetPeak();
  figures.readBaseBytes = PeakBytes("VmRSS:");
  fd = ::open(path.c_str(), O_RDONLY);
  std::string buffer(kChunk, '\0');
  for (size_t i = 0; i < blocks && fd >= 0; ++i) {
    reading.Start();
    const bool whole = ::pread(fd, &buffer[0], kChunk, static_cast<off_t>(i * kChunk)) ==
                       static_cast<ssize_t>(kChunk);
    reading.Stop();
    figures.ok &= whole && IsBlock(buffer, i);
  }
  ::close(fd);
  figures.readPeakBytes = PeakBytes();
  figures.writeSeconds = writing.Total();
  figures.readSeconds = reading.Total();
  return figures;
}

// Runs operations and gives their results; the two ways below differ only in
// how an operation reaches the plug-in.
using Runner = std::function<std::unique_ptr<OperationResult>(const OperationBase&)>;
// Runs the writes (their buffer empty) of blocks [first, first + count),
// each made as it is sent, all sent before their replies are awaited;
// whether every one succeeded.
using BlockWriter = std::function<bool(const WriteFileOperation&, size_t first, size_t count)>;
// Writes in flight at once through a BlockWriter.
size_t g_inFlight = 1;
// Runs a read of block `index`; whether its reply was that block, checked as
// it arrived.
using BlockReader = std::function<bool(const ReadFileOperation&, size_t index)>;

// Made before an operation's stopwatch starts: what the peer has at hand
// before it sends (the write of block `index`).
using Prepare = std::function<void(WriteFileOperation&, size_t index)>;

Figures ThroughOperations(const Runner& run, size_t blocks, const BlockWriter& writeBlock = nullptr,
                          const BlockReader& readBlock = nullptr, const Prepare& prepare = nullptr) {
  Figures figures;
  CreateFileOperation create;
  create.driveRoot = u"D:\\";
  create.fileName = u"\\bench.bin";
  create.desiredAccess = GENERIC_READ | GENERIC_WRITE;
  create.creationDisposition = CREATE_ALWAYS;
  auto created = run(create);
  if (!created || (created->status != 0 && created->status != 183)) {
    figures.ok = false;
    return figures;
  }
  const ULONG64 context = created->fileInfo.Context;
  Stopwatch writing;
  Stopwatch reading;
  WriteFileOperation write;
  write.driveRoot = u"D:\\";
  write.fileName = u"\\bench.bin";
  write.fileInfo.Context = context;
  write.numberOfBytesToWrite = static_cast<DWORD>(kChunk);
  for (size_t i = 0; i < blocks;) {
    write.offset = static_cast<LONG>(i * kChunk);
    if (!writeBlock) FillBlock(write.buffer, i);
    if (prepare) prepare(write, i);
    if (writeBlock) {
      const size_t count = std::min(g_inFlight, blocks - i);
      writing.Start();
      figures.ok &= writeBlock(write, i, count);
      writing.Stop();
      i += count;
      continue;
    }
    writing.Start();
    auto result = run(write);
    writing.Stop();
    figures.ok &= result && result->status == 0;
    ++i;
  }
  figures.writePeakBytes = PeakBytes();
  ResetPeak();
  figures.readBaseBytes = PeakBytes("VmRSS:");
  for (size_t i = 0; i < blocks; ++i) {
    ReadFileOperation read;
    read.driveRoot = u"D:\\";
    read.fileName = u"\\bench.bin";
    read.fileInfo.Context = context;
    // Offsets are signed 32-bit on the wire: the last MiB below 2 GiB is the limit.
    read.offset = static_cast<LONG>(i * kChunk);
    read.bufferLength = static_cast<DWORD>(kChunk);
    if (readBlock) {
      reading.Start();
      figures.ok &= readBlock(read, i);
      reading.Stop();
      continue;
    }
    reading.Start();
    auto result = run(read);
    reading.Stop();
    auto* data = dynamic_cast<ReadFileOperationResult*>(result.get());
    figures.ok &= data && data->status == 0 && IsBlock(data->data, i);
  }
  figures.readPeakBytes = PeakBytes();
  figures.writeSeconds = writing.Total();
  figures.readSeconds = reading.Total();
  CloseOperation close;
  close.driveRoot = u"D:\\";
  close.fileInfo.Context = context;
  run(close);
  return figures;
}

Figures Direct(size_t blocks) {
  NullLogger logger;
  // A write's archive is made before its stopwatch starts, as the peer has
  // it before it sends; the other operations make theirs as they run.
  std::string archive;
  Runner run = [&](const OperationBase& operation) {
    if (operation.GetType() == static_cast<std::int32_t>(OperationType::kWriteFile)) {
      return ReadResult(operation.GetType(), DispatchOperation(operation.GetType(), archive, logger));
    }
    std::string reply = DispatchOperation(operation.GetType(), WriteOperation(operation), logger);
    return ReadResult(operation.GetType(), reply);
  };
  Prepare prepare = [&](WriteFileOperation& write, size_t) {
    archive = WriteOperation(write);
    write.buffer.clear();
  };
  return ThroughOperations(run, blocks, nullptr, nullptr, prepare);
}

#ifdef VCHAN_FILES_BENCH_HOST
// The largest datagram the channel's 16-bit lengths allow.
constexpr UINT32 kLargestDatagramSize = 65535;

AssemblyLimits LargeReplies() {
  AssemblyLimits limits;
  limits.maxBytesPerDatagram = limits.maxPendingBytes = 1u << 30;
  limits.maxPartsPerDatagram = 1u << 24;
  return limits;
}

// Joins replies as the plug-in sends them (the host's own record of what was
// sent would hold every byte and be searched from the start for each reply).
// The reply to the read it is told of is checked part by part instead, as
// the peer would take it: its record up to the data against the one
// expected, each slice of data against the block where it stands, so the
// read's figures are the plug-in's and not the joining's.
class Replies {
 public:
  static Replies& Get() {
    static Replies replies;
    return replies;
  }
  void Add(const char* bytes, UINT32 length) {
    const DatagramPart part = ReadDatagramPart(bytes, length);
    std::lock_guard<std::mutex> guard(m_mutex);
    if (part.contentType == ContentType::kProtocolVersion) {
      m_version = true;
    } else if (part.contentType == ContentType::kOperationReply) {
      if (part.id == m_read.id && !m_read.done) {
        CheckReadPart(part);
        if (part.partsRemaining != 0) return;
        m_read.done = true;
        m_readDone = true;
      } else {
        if (!m_parts.AddDatagramPart(part)) return;
        m_done[part.id] = m_parts.TakeAssembledDatagram(part.id);
      }
    }
    m_arrived.notify_all();
  }
  bool WaitForVersion() {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_arrived.wait_for(lock, std::chrono::seconds(30), [&] { return m_version; });
  }
  bool Take(UINT32 id, Datagram* reply) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_arrived.wait_for(lock, std::chrono::seconds(60), [&] { return m_done.count(id) != 0; })) {
      return false;
    }
    *reply = std::move(m_done[id]);
    m_done.erase(id);
    return true;
  }
  // The reply to read `id` is to be `head` (its record up to the data), then
  // block `index`.
  void ExpectRead(UINT32 id, std::string head, size_t index) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_read = ReadCheck();
    m_readDone = false;
    m_read.id = id;
    m_read.head = std::move(head);
    m_read.index = index;
  }
  // Whether that reply came whole and right.
  bool TakeRead() {
    // A remote peer reads its channel on a thread of its own; here the
    // waiting thread looks for the last part for a while before it sleeps,
    // so that its own wake-up is not counted against the plug-in.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
    while (!m_readDone.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_arrived.wait_for(lock, std::chrono::seconds(60), [&] { return m_read.done; })) return false;
    return m_read.ok && m_read.at == m_read.head.size() + kChunk;
  }

 private:
  struct ReadCheck {
    UINT32 id = 0;
    std::string head;
    size_t index = 0;
    uint64_t at = 0;  // bytes of the reply's record seen
    bool ok = true;
    bool done = false;
  };

  void CheckReadPart(const DatagramPart& part) {
    const char* data = part.data;
    size_t length = part.size;
    const std::string& head = m_read.head;
    if (m_read.at < head.size()) {
      const size_t n = std::min<size_t>(length, head.size() - m_read.at);
      m_read.ok &= std::memcmp(data, head.data() + m_read.at, n) == 0;
      data += n;
      length -= n;
      m_read.at += n;
    }
    const uint64_t offset = m_read.at - head.size();
    m_read.ok &= offset + length <= kChunk && MatchesBlock(m_read.index, offset, data, length);
    m_read.at += length;
  }

  std::mutex m_mutex;
  std::condition_variable m_arrived;
  bool m_version = false;
  PartialDatagramMap m_parts{LargeReplies()};
  std::map<UINT32, Datagram> m_done;
  ReadCheck m_read;
  std::atomic<bool> m_readDone{false};  // m_read.done, looked at without the mutex
};

UINT32 g_datagramSize = kLargestDatagramSize;

INT WINAPI CollectingSend(VChanHandle, const void* bytes, UINT32 byteCount, UINT32) {
  if (byteCount > g_datagramSize) return 1;
  Replies::Get().Add(static_cast<const char*>(bytes), byteCount);
  return 0;
}

// The harness alone: a plug-in that does nothing but take the operations'
// parts from the fake host (woken as the plug-in is, by the host's
// data-ready event) and answer each operation at once from that thread, with
// the reply it was told of (a read's made part by part from the block, as
// the plug-in makes it from the file).
class NullPlugin {
 public:
  static NullPlugin*& Current() {
    static NullPlugin* current = nullptr;
    return current;
  }
  NullPlugin(const VChanHostApi& table, UINT32 datagramSize) : m_table(table), m_size(datagramSize) {
    Current() = this;
    m_thread = std::thread([this] { ReceiveThreadMain(); });
    m_table.register_("zorv_rfs", &NullPlugin::Registered, this, &m_registration);
  }
  ~NullPlugin() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    m_table.unregister(m_registration);
    Current() = nullptr;
  }
  // The reply to operation `id`: a whole record, or a read of block `index`
  // whose record up to the data is `head`.
  void Answer(UINT32 id, OperationType type, std::string reply) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers[id] = Reply{type, std::move(reply), false, 0};
  }
  void AnswerRead(UINT32 id, std::string head, size_t index) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers[id] = Reply{OperationType::kReadFile, std::move(head), true, index};
  }

 private:
  struct Reply {
    OperationType type;
    std::string text;  // the record, or a read's head
    bool read;
    size_t index;
  };
  static INT CALLBACK Registered(void* context, INT, INT code, void* data) {
    auto* plugin = static_cast<NullPlugin*>(context);
    if (code == 0 && data != nullptr && *static_cast<INT*>(data) == 1) {
      plugin->m_table.open("zorv_rfs", 0, 12, 3072, &NullPlugin::ChannelEvent, plugin, &plugin->m_channel);
    }
    return 0;
  }
  static INT CALLBACK ChannelEvent(void* context, INT, INT code, void*) {
    auto* plugin = static_cast<NullPlugin*>(context);
    if (code == 0) {
      const std::string version = SerializeDatagram(MakeProtocolVersionDatagram());
      CollectingSend(plugin->m_channel, version.data(), static_cast<UINT32>(version.size()), 0);
    } else if (code == 4) {
      {
        std::lock_guard<std::mutex> lock(plugin->m_mutex);
        plugin->m_ready = true;
      }
      plugin->m_wake.notify_one();
    }
    return 0;
  }
  void ReceiveThreadMain() {
    std::vector<char> buffer(m_size);
    std::string part(m_size, '\0');
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [this] { return m_ready || m_stop; });
      if (m_stop) return;
      m_ready = false;
      lock.unlock();
      UINT32 length = 0;
      while (m_table.receive(m_channel, buffer.data(), m_size, &length, 0) == 0) {
        const DatagramPart datagram = ReadDatagramPart(buffer.data(), length);
        if (datagram.contentType != ContentType::kFileSystemOperation || datagram.partsRemaining != 0) continue;
        Reply reply;
        {
          std::lock_guard<std::mutex> guard(m_mutex);
          auto it = m_answers.find(datagram.id);
          if (it == m_answers.end()) continue;
          reply = std::move(it->second);
          m_answers.erase(it);
        }
        Datagram fields;
        fields.contentType = ContentType::kOperationReply;
        fields.id = datagram.id;
        fields.operationType = reply.type;
        const size_t data = reply.read ? reply.text.size() + kChunk : reply.text.size();
        const DatagramParts parts(fields, data, m_size);
        for (size_t k = 0; k < parts.Count(); ++k) {
          const size_t n = parts.WritePart(k, &part[0], reply.text, [&](size_t offset, char* out, size_t bytes) {
            BlockBytes(reply.index, offset, out, bytes);
          });
          CollectingSend(m_channel, part.data(), static_cast<UINT32>(n), 0);
        }
      }
      lock.lock();
    }
  }

  VChanHostApi m_table;
  UINT32 m_size;
  VChanHandle m_registration = nullptr;
  VChanHandle m_channel = nullptr;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_ready = false;
  bool m_stop = false;
  std::map<UINT32, Reply> m_answers;
  std::thread m_thread;
};

// How the operations reach the far end of the fake host.
struct HostWay {
  bool plugin = true;       // the plug-in, or the null plug-in
  bool compressed = false;  // writes sent zlib-compressed
};

std::string DeflateFast(const std::string& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(bytes.data()),
            static_cast<uLong>(bytes.size()), Z_BEST_SPEED);
  out.resize(size);
  return out;
}

Figures ThroughHost(const std::string& library, size_t blocks, UINT32 datagramSize, HostWay way) {
  Figures figures;
  g_datagramSize = datagramSize;
  test_support::FakeVChanHostOptions options;
  options.maxDatagramSize = datagramSize;
  // Every line is counted, none kept: the harness's memory is not the
  // plug-in's.
  options.keepLog = false;
  test_support::FakeVChanHost host(options);
  VChanHostApi table{};
  void* plugin = nullptr;
  std::unique_ptr<NullPlugin> null;
  table = host.Table();
  table.send = &CollectingSend;
  if (way.plugin) {
    if (!host.Load(library)) {
      std::fprintf(stderr, "cannot load %s: %s\n", library.c_str(), host.LoadError().c_str());
      figures.ok = false;
      return figures;
    }
    if (host.InitWith(&table, &plugin) != 1) figures.ok = false;
  } else {
    null = std::make_unique<NullPlugin>(table, datagramSize);
  }
  if (!figures.ok || !Replies::Get().WaitForVersion()) {
    figures.ok = false;
    return figures;
  }
  test_support::VChanTestPeer peer(host, datagramSize);
  if (way.plugin) peer.AcknowledgeVersion();
  UINT32 id = 1;
  // What the null plug-in answers: each result record as the plug-in would.
  auto answer = [&](UINT32 answerId, const OperationBase& operation) {
    if (!null) return;
    std::string record;
    switch (static_cast<OperationType>(operation.GetType())) {
      case OperationType::kWriteFile: {
        WriteFileOperationResult result;
        result.bytesWritten = static_cast<DWORD>(kChunk);
        record = WriteRecord(&result);
        break;
      }
      default: {
        OperationResult result;
        result.fileInfo.Context = 1;  // a create's handle; the others ignore it
        record = WriteRecord(&result);
        break;
      }
    }
    null->Answer(answerId, static_cast<OperationType>(operation.GetType()), std::move(record));
  };
  Runner run = [&](const OperationBase& operation) -> std::unique_ptr<OperationResult> {
    Datagram datagram;
    datagram.contentType = ContentType::kFileSystemOperation;
    datagram.id = id++;
    datagram.operationType = static_cast<OperationType>(operation.GetType());
    datagram.data = WriteOperation(operation);
    answer(datagram.id, operation);
    Datagram reply;
    if (!peer.SendDatagram(datagram) || !Replies::Get().Take(datagram.id, &reply)) {
      return nullptr;
    }
    return ReadResult(operation.GetType(), reply.data);
  };
  // Compressed writes: the peer has each one's archive compressed before it
  // sends (outside the stopwatch); the rest go out as the remote host sends
  // them, part by part, each made from the record's start and the block's
  // bytes as it is sent.
  std::vector<std::string> compressed;
  Prepare prepare = [&](WriteFileOperation& write, size_t first) {
    if (!way.compressed) return;
    compressed.clear();
    for (size_t i = first; i < std::min(blocks, first + g_inFlight); ++i) {
      FillBlock(write.buffer, i);
      write.offset = static_cast<LONG>(i * kChunk);
      compressed.push_back(DeflateFast(WriteOperation(write)));
    }
    write.buffer.clear();
    write.offset = static_cast<LONG>(first * kChunk);
  };
  BlockWriter writeBlocks = [&](const WriteFileOperation& first, size_t index, size_t count) {
    const UINT32 firstId = id;
    bool ok = true;
    for (size_t k = 0; k < count; ++k) {
      WriteFileOperation write = first;
      write.offset = static_cast<LONG>((index + k) * kChunk);
      const UINT32 writeId = id++;
      answer(writeId, write);
      if (way.compressed) {
        Datagram datagram;
        datagram.contentType = ContentType::kFileSystemOperation;
        datagram.compression = Compression::kZlib;
        datagram.id = writeId;
        datagram.operationType = OperationType::kWriteFile;
        datagram.data = std::move(compressed[k]);
        ok &= peer.SendDatagram(datagram);
        continue;
      }
      ok &= peer.SendWrite(writeId, write, kChunk, [block = index + k](uint64_t offset, char* out, size_t length) {
        BlockBytes(block, offset, out, length);
      });
    }
    for (size_t k = 0; k < count; ++k) {
      Datagram reply;
      if (!ok || !Replies::Get().Take(static_cast<UINT32>(firstId + k), &reply)) return false;
      auto result = ReadResult(static_cast<std::int32_t>(OperationType::kWriteFile), reply.data);
      ok &= result && result->status == 0;
    }
    return ok;
  };
  // Reads are checked as their parts arrive, against the record expected.
  BlockReader readBlock = [&](const ReadFileOperation& read, size_t index) {
    ReadFileOperationResult expected;
    expected.fileInfo = read.fileInfo;
    expected.bytesRead = static_cast<DWORD>(kChunk);
    Datagram datagram;
    datagram.contentType = ContentType::kFileSystemOperation;
    datagram.id = id++;
    datagram.operationType = OperationType::kReadFile;
    datagram.data = WriteOperation(read);
    std::string head = WriteReadResultHead(expected, kChunk);
    if (null) null->AnswerRead(datagram.id, head, index);
    Replies::Get().ExpectRead(datagram.id, std::move(head), index);
    return peer.SendDatagram(datagram) && Replies::Get().TakeRead();
  };
  figures = ThroughOperations(run, blocks, writeBlocks, readBlock, prepare);
  if (plugin != nullptr) host.ExitWith(plugin);
  return figures;
}
#endif

// The plain way's figures, for the ratios of the ways after it.
Figures g_plain;

// The null plug-in's figures at the datagram size being measured, for the
// second ratio of the ways through the fake host.
Figures g_harness;

// Runs one way in a child process and prints its line; `harness` adds the
// ratios to g_harness.
Figures Measure(const char* name, size_t blocks, const std::function<Figures()>& way, bool harness = false) {
  ::sync();  // the previous way's dirty pages must not slow this one's writes
  int pipes[2];
  if (::pipe(pipes) != 0) return Figures();
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipes[0]);
    Figures figures = way();
    ssize_t written = ::write(pipes[1], &figures, sizeof figures);
    ::_exit(written == static_cast<ssize_t>(sizeof figures) ? 0 : 1);
  }
  ::close(pipes[1]);
  Figures figures;
  bool got = ::read(pipes[0], &figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
  ::close(pipes[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(child, &status, 0, &usage);
  const double megabytes = static_cast<double>(blocks * kChunk) / 1e6;
  if (!got) {
    std::printf("%-40s failed (child ended with status %d)\n", name, status);
    return Figures();
  }
  if (g_plain.writeSeconds == 0) g_plain = figures;
  char versus[64] = "";
  auto ratio = [&](double baseline, double seconds) {
    if (harness && baseline > 0) std::snprintf(versus, sizeof versus, ", %4.2fx null", baseline / seconds);
    return versus;
  };
  std::printf("%-40s write %7.1f MB/s (%4.2fx plain%s)", name, megabytes / figures.writeSeconds,
              g_plain.writeSeconds / figures.writeSeconds, ratio(g_harness.writeSeconds, figures.writeSeconds));
  std::printf("   read %7.1f MB/s (%4.2fx plain%s)", megabytes / figures.readSeconds,
              g_plain.readSeconds / figures.readSeconds, ratio(g_harness.readSeconds, figures.readSeconds));
  // Context switches of the whole way (harness included), per operation.
  const double switches = static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw) / static_cast<double>(2 * blocks);
  std::printf("   peak memory %6.1f MiB (writes %5.1f, reads %5.1f: %+5.1f)   %5.1f switches/op%s\n",
              static_cast<double>(usage.ru_maxrss) / 1024.0, figures.writePeakBytes / (1 << 20),
              figures.readPeakBytes / (1 << 20), (figures.readPeakBytes - figures.readBaseBytes) / (1 << 20),
              switches, figures.ok ? "" : "   (WRONG BYTES)");
  std::fflush(stdout);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string library = argc > 1 ? argv[1] : "";
  const size_t mebibytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 256;
  if (argc > 3) kChunk = std::strtoul(argv[3], nullptr, 10) * 1024;
  const unsigned long onlySize = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 0;
  if (kChunk == 0 || mebibytes == 0 || (mebibytes << 20) % kChunk != 0) {
    std::fprintf(stderr, "usage: vchan_files_bench [plug-in library] [MiB] [KiB per operation dividing it]\n");
    return 2;
  }
  const size_t blocks = (mebibytes << 20) / kChunk;
  // A memory-backed folder where there is one, so that the figures are the
  // plug-in's and not the disk's writeback.
  struct stat shm {};
  std::string where = ::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) ? "/dev/shm" : "/tmp";
  std::string pattern = where + "/vchan_files_bench.XXXXXX";
  std::vector<char> folder(pattern.begin(), pattern.end());
  folder.push_back('\0');
  if (::mkdtemp(folder.data()) == nullptr) return 1;
  const std::string drive = std::string(folder.data()) + "/D";
  ::mkdir(drive.c_str(), 0755);
  win32_standin::DriveSetup setup;
  setup.folder = drive;
  win32_standin::SetDrive('D', setup);

  std::printf("%zu MiB in operations of %zu KiB, in %s\n", mebibytes, kChunk / 1024, folder.data());
  Measure("plain pwrite/pread", blocks, [&] { return Plain(drive + "/plain.bin", blocks); });
  Measure("DispatchOperation (no channel)", blocks, [&] { return Direct(blocks); });
#ifdef VCHAN_FILES_BENCH_HOST
  if (!library.empty()) {
    bool first = true;
    for (UINT32 size : {kDefaultMaxDatagramSize, kLargestDatagramSize}) {
      if (onlySize != 0 && size != onlySize) continue;
      char label[96];
      std::snprintf(label, sizeof label, "null plug-in, datagrams of %u", size);
      g_harness = Measure(label, blocks, [&] { return ThroughHost(library, blocks, size, HostWay{false, false}); });
      std::snprintf(label, sizeof label, "fake host, datagrams of %u", size);
      Measure(label, blocks, [&] { return ThroughHost(library, blocks, size, HostWay{true, false}); }, true);
      if (!first) continue;
      first = false;
      std::snprintf(label, sizeof label, "  compressed writes");
      Measure(label, blocks, [&] { return ThroughHost(library, blocks, size, HostWay{true, true}); }, true);
      // As many writes in flight as make 64 MiB, 2 to 8.
      const size_t inFlight = std::min<size_t>(8, std::max<size_t>(2, (64u << 20) / kChunk));
      std::snprintf(label, sizeof label, "  %zu writes in flight", inFlight);
      Measure(label, blocks, [&] {
        g_inFlight = inFlight;
        return ThroughHost(library, blocks, size, HostWay{true, false});
      }, true);
    }
  }
#endif
  ::unlink((drive + "/plain.bin").c_str());
  ::unlink((drive + "/bench.bin").c_str());
  ::rmdir(drive.c_str());
  ::rmdir(folder.data());
  return 0;
}
