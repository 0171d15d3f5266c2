// Sequences of the peer's file operations, built from the input, run through
// DispatchOperation over a drive folder that holds a link to a folder outside
// it. Whatever the names, handles and sizes, nothing may crash and the
// outside folder must stay as it was.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "logger.h"
#include "operation_dispatch.h"
#include "record_archive.h"
#include "win32_drives.h"

namespace {

// Reads the input front to back, so the call order below decides which byte feeds which field;
// once the input is spent every read yields zero, so a short input still builds whole operations.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool empty() const { return m_at >= m_size; }
  uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  uint32_t U32() {
    uint32_t value = 0;
    // Most significant byte first: bytes 01 02 03 04 give 0x01020304.
    for (int i = 0; i < 4; ++i) value = (value << 8) | Byte();
    return value;
  }
  uint64_t U64() { return (static_cast<uint64_t>(U32()) << 32) | U32(); }
  // The length byte is taken modulo most + 1 and then clipped to what the input still holds: with
  // most 64, a length byte of 200 asks for 200 % 65 = 5 bytes.
  std::string Bytes(size_t most) {
    size_t count = std::min<size_t>(Byte() % (most + 1), m_size - std::min(m_at, m_size));
    std::string bytes(reinterpret_cast<const char*>(m_data + m_at), count);
    m_at += count;
    return bytes;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

const std::u16string kPieces[] = {
    u"\\", u"a", u"b.txt", u"dir", u"..", u".", u"out", u"/", u":", u"*", u"?", u"CON", u"nul.txt",
    u"\\\\?\\", u"C:", u" ", std::u16string(1, u'\0'), std::u16string(200, u'n'), u"\xD800", u"\\dir",
    u"\\a", u"\\out\\secret.txt", u"\\\\", u"e\x301", u"x.",
};

// Joins 0 to 5 fragments, so empty names come up too; bytes 2, 19, 21 give \dir\out\secret.txt, a
// path through the link.
std::u16string Name(Input& in) {
  std::u16string name;
  int pieces = in.Byte() % 6;
  for (int i = 0; i < pieces; ++i) {
    name += kPieces[in.Byte() % (sizeof kPieces / sizeof kPieces[0])];
  }
  return name;
}

// Three of the ten roots are the usual D:\; the rest try other spellings, drives other than the
// one set up below, a share, an empty root and a climb out with "..".
std::u16string Root(Input& in) {
  static const std::u16string roots[] = {u"D:\\", u"D:\\", u"D:\\", u"D:", u"d:\\", u"E:\\",
                                         u"A:\\", u"\\\\srv\\s", u"", u"D:\\..\\"};
  return roots[in.Byte() % (sizeof roots / sizeof roots[0])];
}

// A pick below 128 reuses an earlier context when there is one, below 192 gives 0, and higher
// gives 64 arbitrary bits: pick 130 gives 0, and pick 5 with two opened gives opened[1].
ULONG64 Context(Input& in, const std::vector<ULONG64>& opened) {
  uint8_t pick = in.Byte();
  if (pick < 128 && !opened.empty()) return opened[pick % opened.size()];
  if (pick < 192) return 0;
  return in.U64();
}

// True only for operation types with a fileName member, so only they draw a name from the input.
template <class Op, class = void>
struct HasName : std::false_type {};
template <class Op>
struct HasName<Op, std::void_t<decltype(std::declval<Op&>().fileName)>> : std::true_type {};

// The exact-type overloads below win for their own operations; any other operation lands here and
// takes no bytes.
void Extra(OperationBase&, Input&) {}
void Extra(CreateFileOperation& op, Input& in) {
  op.desiredAccess = in.U32();
  op.shareMode = in.Byte() % 8;
  op.creationDisposition = in.Byte() % 7;
  op.flagsAndAttributes = in.U32();
}
void Extra(ReadFileOperation& op, Input& in) {
  // One length in sixteen is any 32-bit value and the rest stay under 70000; offsets run from -10
  // to 99989.
  op.bufferLength = in.Byte() < 16 ? in.U32() : in.U32() % 70000;
  op.offset = static_cast<LONG>(in.U32() % 100000) - 10;
}
void Extra(GetVolumeInfoOperation& op, Input& in) {
  op.volumeNameSize = in.U32();
  op.fileSystemNameSize = in.Byte();
}
void Extra(WriteFileOperation& op, Input& in) {
  op.buffer = in.Bytes(64);
  // One count in eight is arbitrary and may disagree with the buffer; the rest match the buffer's
  // size.
  op.numberOfBytesToWrite = in.Byte() < 32 ? in.U32() : static_cast<DWORD>(op.buffer.size());
  op.offset = static_cast<LONG>(in.U32() % 100000) - 10;
  op.fileInfo.WriteToEndOfFile = in.Byte() & 1;
}
void Extra(MoveFileOperation& op, Input& in) {
  op.newFileName = Name(in);
  op.replaceIfExisting = in.Byte() & 1;
}
void Extra(LockFileOperation& op, Input& in) {
  op.byteOffset = static_cast<LONGLONG>(in.U64());
  op.length = static_cast<LONGLONG>(in.U64());
}
void Extra(UnlockFileOperation& op, Input& in) {
  op.byteOffset = static_cast<LONGLONG>(in.U64());
  op.length = static_cast<LONGLONG>(in.U64());
}
void Extra(SetFileAttributesOperation& op, Input& in) { op.fileAttributes = in.U32(); }
void Extra(SetFileTimeOperation& op, Input& in) {
  op.creationTime = FILETIME{in.U32(), in.U32()};
  op.lastWriteTime = FILETIME{in.U32(), in.U32() % 0x02000000U};
}
void Extra(SetEndOfFileOperation& op, Input& in) { op.byteOffset = static_cast<LONGLONG>(in.U32() % 200000) - 5; }
void Extra(SetAllocationSizeOperation& op, Input& in) {
  op.allocationSize = static_cast<LONGLONG>(in.U32() % 200000) - 5;
}
void Extra(GetFileSecurityOperation& op, Input& in) {
  op.bufferLength = in.Byte() < 16 ? in.U32() : in.Byte();
  op.securityInformation = in.U32();
}
void Extra(SetFileSecurityOperation& op, Input& in) {
  op.securityInformation = in.U32();
  op.securityDescriptor = in.Bytes(48);
  op.length = in.Byte() < 32 ? in.U32() : static_cast<DWORD>(op.securityDescriptor.size());
}

std::string g_base;

// A missing file reads as empty, which the final check counts as a change.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  return names;
}

// Works depth first; lstat keeps links from being followed, and any non-folder named out is kept,
// which spares the link D/out.
void RemoveBelow(const std::string& folder) {
  for (const std::string& name : Entries(folder)) {
    std::string path = folder + "/" + name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      ::chmod(path.c_str(), 0755);
      RemoveBelow(path);
      ::rmdir(path.c_str());
    } else if (name != "out") {
      ::unlink(path.c_str());
    }
  }
}

// Runs once per process: D becomes drive D's folder, outside holds the file the final check
// compares, and D/out links to it; the test means nothing without the link, so failing to make it
// aborts.
void SetUpFolders() {
  char pattern[] = "/tmp/vchan_files_fuzz.XXXXXX";
  if (::mkdtemp(pattern) == nullptr) std::abort();
  g_base = pattern;
  ::mkdir((g_base + "/D").c_str(), 0755);
  ::mkdir((g_base + "/outside").c_str(), 0755);
  std::ofstream(g_base + "/outside/secret.txt") << "outside";
  if (::symlink((g_base + "/outside").c_str(), (g_base + "/D/out").c_str()) != 0) std::abort();
  win32_standin::DriveSetup setup;
  setup.folder = g_base + "/D";
  win32_standin::SetDrive('D', setup);
  // RemoveBelow leaves D/out in place, so it is unlinked here; folders go innermost first, as
  // rmdir removes only empty ones.
  std::atexit([] {
    RemoveBelow(g_base + "/D");
    ::unlink((g_base + "/D/out").c_str());
    ::rmdir((g_base + "/D").c_str());
    ::unlink((g_base + "/outside/secret.txt").c_str());
    ::rmdir((g_base + "/outside").c_str());
    ::rmdir(g_base.c_str());
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (SetUpFolders(), true);
  static unsigned runs = 0;
  (void)ready;
  // Files persist from run to run; every 512th run clears the drive folder so it cannot grow
  // without end.
  if (++runs % 512 == 0) RemoveBelow(g_base + "/D");

  NullLogger logger;
  Input in(data, size);
  std::vector<ULONG64> opened;
  for (int step = 0; step < 12 && !in.empty(); ++step) {
    const std::int32_t type = 1 + in.Byte() % 23;
    std::string archive;
    VisitOperationClass(type, [&](auto tag) {
      typename decltype(tag)::type operation;
      operation.driveRoot = Root(in);
      operation.fileInfo.Context = Context(in, opened);
      operation.fileInfo.IsDirectory = in.Byte() & 1;
      operation.fileInfo.DeleteOnClose = in.Byte() & 1;
      if constexpr (HasName<typename decltype(tag)::type>::value) {
        operation.fileName = Name(in);
      }
      Extra(operation, in);
      try {
        archive = WriteOperation(operation);
      } catch (const std::exception&) {
        archive.clear();  // a name that is not UTF-16 cannot travel
      }
    });
    if (archive.empty()) continue;
    std::string reply = DispatchOperation(type, archive, logger);
    try {
      std::unique_ptr<OperationResult> result = ReadResult(type, reply);
      // Only results of types 1 and 13 that carry a nonzero context are kept, for later steps and
      // for the closing below.
      if (result && result->fileInfo.Context != 0 && (type == 1 || type == 13)) {
        opened.push_back(result->fileInfo.Context);
      }
    } catch (const std::exception&) {
      std::abort();  // every reply must be a readable result or a missing record
    }
  }
  // Every kept context is closed, so no handle stays open into the next run.
  for (ULONG64 context : opened) {
    CloseOperation close;
    close.driveRoot = u"D:\\";
    close.fileInfo.Context = context;
    DispatchOperation(4, WriteOperation(close), logger);
  }
  // Exactly secret.txt with its first text must remain; any entry added, removed or renamed, or
  // any rewrite, aborts.
  const std::vector<std::string> outside = Entries(g_base + "/outside");
  if (outside.size() != 1 || outside[0] != "secret.txt" ||
      ReadAll(g_base + "/outside/secret.txt") != "outside") {
    std::abort();  // something reached outside the drive
  }
  return 0;
}
