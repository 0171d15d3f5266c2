// What a hostile peer can make the plug-in hold or spend, one way per run:
//
//   vchan_hostile_bench <plug-in library> acks [count]     (400000)
//     the peer reads nothing and repeats its version acknowledgement, with
//     drives D to Z: the rise of resident memory (now and at its peak) once
//     all are taken;
//   vchan_hostile_bench <plug-in library> descriptors
//     under a descriptor limit of 1024 the peer opens files until refused:
//     how many it got, and how many of 100 opens of the process's own fail;
//   vchan_hostile_bench <plug-in library> files [count]    (200000)
//     the peer opens and closes each of that many files once, and the files
//     are deleted: the heap and resident memory left behind;
//   vchan_hostile_bench <plug-in library> locks [count]    (200000)
//     the peer takes that many locks on one handle, zero-length and then of
//     one byte each at distinct offsets: how many were taken, and the time
//     per lock over the first 1000 and around each checkpoint; then 8
//     handles take 1024 one-byte locks each (up to the plug-in's cap): the
//     time per lock for the first and the last 1000.
//
// The last three call the operations directly, as a worker does. Figures
// only; nothing is asserted.
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "datagram.h"
#include "logger.h"
#include "operation_dispatch.h"
#include "record_archive.h"
#include "vchan_host.h"
#include "vchan_peer.h"
#include "win32_drives.h"

namespace {

double StatusMiB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) / 1024.0;
  }
  return 0;
}

double HeapMiB() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

// A drive D over a fresh folder, removed with it.
class Drive {
 public:
  Drive() {
    char pattern[] = "/tmp/hostile_bench.XXXXXX";
    m_folder = ::mkdtemp(pattern);
    win32_standin::DriveSetup setup;
    setup.folder = m_folder;
    win32_standin::SetDrive('D', setup);
  }
  ~Drive() {
    win32_standin::RemoveDrive('D');
    std::system(("rm -rf '" + m_folder + "'").c_str());
  }
  std::string Path(const std::string& name) const { return m_folder + "/" + name; }

 private:
  std::string m_folder;
};

template <class Operation>
Operation Below(const std::string& name, ULONG64 context = 0) {
  Operation operation;
  operation.driveRoot = u"D:\\";
  operation.fileInfo.Context = context;
  for (char c : name) operation.fileName.push_back(static_cast<char16_t>(c));
  return operation;
}

template <class Operation>
std::unique_ptr<OperationResult> Run(const Operation& operation) {
  static NullLogger logger;
  const auto type = static_cast<std::int32_t>(Operation::kType);
  return ReadResult(type, DispatchOperation(type, WriteOperation(operation), logger));
}

ULONG64 Open(const std::string& name, DWORD disposition, INT32* status = nullptr) {
  auto open = Below<CreateFileOperation>(name);
  open.desiredAccess = GENERIC_READ | GENERIC_WRITE;
  open.shareMode = FILE_SHARE_READ | FILE_SHARE_WRITE;
  open.creationDisposition = disposition;
  auto result = Run(open);
  if (status) *status = result ? result->status : 1;
  return result && result->status >= 0 ? result->fileInfo.Context : 0;
}

void Close(ULONG64 context) { Run(Below<CloseOperation>("", context)); }

// ---- acks -----------------------------------------------------------------

std::mutex g_gateMutex;
std::condition_variable g_gateChanged;
bool g_gateOpen = true;

INT WINAPI GatedSend(VChanHandle, const void*, UINT32, UINT32) {
  std::unique_lock<std::mutex> lock(g_gateMutex);
  g_gateChanged.wait(lock, [] { return g_gateOpen; });
  return 0;
}

void SetGate(bool open) {
  {
    std::lock_guard<std::mutex> lock(g_gateMutex);
    g_gateOpen = open;
  }
  g_gateChanged.notify_all();
}

int Acks(const std::string& library, size_t count) {
  // Every letter a drive, as on a machine with many shares mapped.
  Drive d;
  win32_standin::DriveSetup setup;
  setup.folder = d.Path("");
  for (char letter = 'E'; letter <= 'Z'; ++letter) win32_standin::SetDrive(letter, setup);
  test_support::FakeVChanHostOptions options;
  options.keepLog = false;
  test_support::FakeVChanHost host(options);
  if (!host.Load(library)) {
    std::fprintf(stderr, "%s\n", host.LoadError().c_str());
    return 1;
  }
  VChanHostApi table = host.Table();
  table.send = &GatedSend;
  void* handle = nullptr;
  host.InitWith(&table, &handle);
  test_support::VChanTestPeer peer(host);
  peer.AcknowledgeVersion();
  host.WaitUntil([&] { return host.PendingForPlugin() == 0; });
  SetGate(false);
  const double rss = StatusMiB("VmRSS:");
  std::ofstream("/proc/self/clear_refs") << "5";
  Datagram ack;
  ack.contentType = ContentType::kProtocolVersionAck;
  const std::string bytes = SerializeDatagram(ack);
  for (size_t i = 0; i < count; ++i)
    host.DeliverStreamed(bytes.data(), bytes.size(), i + 1 == count);
  host.WaitUntil([&] { return host.PendingForPlugin() == 0; }, std::chrono::minutes(10));
  // Settled: the last acknowledgement taken has been handled when the log
  // stops growing.
  size_t logged = 0;
  while (host.LoggedCount() != logged) {
    logged = host.LoggedCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  std::printf("acks %zu (%.1f MiB on the wire): resident memory +%.1f MiB, peak +%.1f MiB\n", count,
              static_cast<double>(count * bytes.size()) / (1024.0 * 1024.0),
              StatusMiB("VmRSS:") - rss, StatusMiB("VmHWM:") - rss);
  SetGate(true);
  host.ExitWith(handle);
  for (char letter = 'E'; letter <= 'Z'; ++letter) win32_standin::RemoveDrive(letter);
  return 0;
}

// ---- descriptors ----------------------------------------------------------

int Descriptors() {
  Drive d;
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = 1024;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    std::perror("setrlimit");
    return 1;
  }
  ::close(::open(d.Path("f").c_str(), O_CREAT | O_WRONLY, 0644));
  std::vector<ULONG64> opened;
  INT32 status = 0;
  for (;;) {
    const ULONG64 context = Open("\\f", OPEN_EXISTING, &status);
    if (context == 0) break;
    opened.push_back(context);
  }
  int failed = 0;
  std::vector<int> own;
  for (int i = 0; i < 100; ++i) {
    const int fd = ::open("/dev/null", O_RDONLY);
    if (fd < 0) {
      ++failed;
    } else {
      own.push_back(fd);
    }
  }
  std::printf(
      "descriptor limit 1024: the peer opened %zu files (then status %d); %d of 100 opens of the "
      "process's own failed\n",
      opened.size(), status, failed);
  for (int fd : own) ::close(fd);
  for (ULONG64 context : opened) Close(context);
  return 0;
}

// ---- files ----------------------------------------------------------------

int Files(size_t count) {
  Drive d;
  for (size_t i = 0; i < count; ++i)
    ::close(::open(d.Path("f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644));
  // One file first, so that what exists once (tables, caches) is there already.
  Close(Open("\\f0", OPEN_EXISTING));
  malloc_trim(0);
  const double heap = HeapMiB(), rss = StatusMiB("VmRSS:");
  for (size_t i = 0; i < count; ++i) Close(Open("\\f" + std::to_string(i), OPEN_EXISTING));
  for (size_t i = 0; i < count; ++i) ::unlink(d.Path("f" + std::to_string(i)).c_str());
  malloc_trim(0);
  std::printf(
      "files %zu opened, closed and deleted: heap in use +%.1f MiB, resident memory +%.1f MiB\n",
      count, HeapMiB() - heap, StatusMiB("VmRSS:") - rss);
  return 0;
}

// ---- locks ----------------------------------------------------------------

void LockRun(const char* shape, ULONG64 file, size_t count, ULONGLONG length, ULONGLONG stride) {
  using Clock = std::chrono::steady_clock;
  size_t taken = 0;
  std::vector<size_t> marks;
  for (size_t mark = 10000; mark < count; mark *= 2) marks.push_back(mark);
  marks.push_back(count);
  std::printf("%s locks:", shape);
  Clock::time_point windowStart = Clock::now();
  size_t windowFrom = 0;
  size_t nextMark = 0;
  const Clock::time_point start = Clock::now();
  for (size_t i = 0; i < count; ++i) {
    // Windows of 1000 locks: the first, and the one ending at each mark.
    const size_t windowEnd = i < 1000 ? 1000 : marks[nextMark];
    if (i == windowEnd - 1000 && i >= 1000) {
      windowStart = Clock::now();
      windowFrom = i;
    }
    auto lock = Below<LockFileOperation>("", file);
    lock.byteOffset = static_cast<LONG64>(i * stride);
    lock.length = static_cast<LONG64>(length);
    auto result = Run(lock);
    taken += result && result->status == 0;
    if (i + 1 == windowEnd) {
      const double micros =
          std::chrono::duration<double, std::micro>(Clock::now() - windowStart).count();
      std::printf(" %.1f us at %zu,", micros / static_cast<double>(i + 1 - windowFrom), i + 1);
      if (i >= 1000) ++nextMark;
    }
  }
  std::printf(" %zu of %zu taken in %.1f s\n", taken, count,
              std::chrono::duration<double>(Clock::now() - start).count());
}

// 8 handles on one file take 1024 one-byte locks each, every one beside
// those already held: the time per lock for the first and the last 1000.
void SpreadRun() {
  using Clock = std::chrono::steady_clock;
  std::vector<ULONG64> files;
  for (int h = 0; h < 8; ++h) files.push_back(Open("\\f", OPEN_EXISTING));
  std::vector<double> micros;
  size_t taken = 0;
  for (size_t i = 0; i < 8192; ++i) {
    auto lock = Below<LockFileOperation>("", files[i / 1024]);
    lock.byteOffset = static_cast<LONG64>(2 * i);
    lock.length = 1;
    const Clock::time_point start = Clock::now();
    auto result = Run(lock);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    taken += result && result->status == 0;
  }
  double first = 0, last = 0;
  for (size_t i = 0; i < 1000; ++i) {
    first += micros[i];
    last += micros[micros.size() - 1 - i];
  }
  std::printf("one-byte locks over 8 handles: %.1f us for the first 1000, %.1f us for the last 1000, "
              "%zu of 8192 taken\n",
              first / 1000, last / 1000, taken);
  for (ULONG64 file : files) Close(file);
}

int Locks(size_t count) {
  Drive d;
  ::close(::open(d.Path("f").c_str(), O_CREAT | O_WRONLY, 0644));
  ULONG64 file = Open("\\f", OPEN_EXISTING);
  LockRun("zero-length", file, count, 0, 1);
  Close(file);
  file = Open("\\f", OPEN_EXISTING);
  LockRun("one-byte", file, count, 1, 2);
  Close(file);
  SpreadRun();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <plug-in library> acks|descriptors|files|locks [count]\n",
                 argv[0]);
    return 2;
  }
  const std::string way = argv[2];
  const auto count = [&](size_t fallback) {
    return argc > 3 ? std::strtoul(argv[3], nullptr, 10) : fallback;
  };
  if (way == "acks") return Acks(argv[1], count(400000));
  if (way == "descriptors") return Descriptors();
  if (way == "files") return Files(count(200000));
  if (way == "locks") return Locks(count(200000));
  std::fprintf(stderr, "unknown way %s\n", way.c_str());
  return 2;
}
