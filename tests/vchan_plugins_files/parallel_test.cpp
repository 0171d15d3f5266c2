// Operations on one handle from several workers at once.
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dispatch_support.h"

using namespace files_test;

namespace {

// Byte i is (i * 7 + i / 251) & 0xFF, so the run shifts every 251 bytes and a slice read from the
// wrong offset differs from the expected one; for example, byte 251 is (1757 + 1) & 0xFF = 222.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  }
  return bytes;
}

TEST(ParallelTest, ReadsOnOneHandleReturnTheRightBytes) {
  TempDrives drives;
  const std::string content = Pattern(1 << 20);
  WriteLocalFile(drives.folder('D') + "/big.bin", content);
  auto open = Below<CreateFileOperation>("\\big.bin");
  open.desiredAccess = GENERIC_READ;
  open.shareMode = FILE_SHARE_READ;
  open.creationDisposition = OPEN_EXISTING;
  // All workers share this one handle, and a context of 0 would mean the open failed.
  const ULONG64 context = Dispatch(open)->fileInfo.Context;
  ASSERT_NE(context, 0u);

  const int kWorkers = 4;
  const int kReads = 150;
  // Each worker only bumps its own counter, so no lock is needed; the counters are read only after
  // every join.
  std::vector<int> wrong(kWorkers, 0);
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      // Seeding with w + 1 gives each worker its own offsets and lengths, the same on every run.
      std::mt19937 random(static_cast<unsigned>(w + 1));
      for (int i = 0; i < kReads; ++i) {
        auto read = Below<ReadFileOperation>("\\big.bin", context);
        read.offset = static_cast<LONG>(random() % content.size());
        read.bufferLength = 1 + random() % 65536;
        auto result = Dispatch(read);
        // substr clips at the content's end, so a read running past it expects only the bytes
        // left; an offset of size - 10 with length 100 expects 10 bytes.
        std::string expected = content.substr(static_cast<size_t>(read.offset), read.bufferLength);
        if (!result || result->status != 0 || result->data != expected) {
          ++wrong[w];
        }
      }
    });
  }
  for (auto& worker : workers) worker.join();
  for (int w = 0; w < kWorkers; ++w) EXPECT_EQ(wrong[w], 0) << "worker " << w;
  // Closing the single shared handle must leave the plug-in holding none.
  Dispatch(Below<CloseOperation>("", context));
  EXPECT_EQ(PluginHandleCount(), 0u);
}

TEST(ParallelTest, AppendsOnOneHandleNeverOverlap) {
  TempDrives drives;
  WriteLocalFile(drives.folder('D') + "/log.txt", "");
  auto open = Below<CreateFileOperation>("\\log.txt");
  open.desiredAccess = GENERIC_READ | GENERIC_WRITE;
  open.creationDisposition = OPEN_EXISTING;
  const ULONG64 context = Dispatch(open)->fileInfo.Context;

  const int kWorkers = 4;
  const int kWrites = 100;
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < kWrites; ++i) {
        auto write = Below<WriteFileOperation>("\\log.txt", context);
        // With this flag each write goes to the current end of the file, whatever its offset.
        write.fileInfo.WriteToEndOfFile = 1;
        write.buffer = std::string(16, static_cast<char>('a' + w));
        write.numberOfBytesToWrite = 16;
        Dispatch(write);
        // A reader at the same time must not move where appends go.
        auto read = Below<ReadFileOperation>("\\log.txt", context);
        read.bufferLength = 16;
        Dispatch(read);
      }
    });
  }
  for (auto& worker : workers) worker.join();
  Dispatch(Below<CloseOperation>("", context));
  const std::string written = ReadLocalFile(drives.folder('D') + "/log.txt");
  // 4 workers × 100 writes × 16 bytes = 6400, so no append was lost.
  ASSERT_EQ(written.size(), static_cast<size_t>(kWorkers * kWrites * 16));
  // Each 16-byte block must be one worker's letter throughout; appends that overlapped would mix
  // letters within a block.
  for (size_t block = 0; block < written.size(); block += 16) {
    EXPECT_EQ(written.substr(block, 16), std::string(16, written[block])) << "block at " << block;
  }
}

}  // namespace
