// The far end of channel "zorv_rfs" for tests: reads what the plug-in sent
// through the fake host with the project's wire code, and sends version
// acknowledgements and operations (split to the host's size, optionally
// zlib-compressed) the way the remote host does.
#ifndef TESTS_SUPPORT_VCHAN_PEER_H
#define TESTS_SUPPORT_VCHAN_PEER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datagram.h"
#include "operation_records.h"
#include "vchan_host.h"

namespace test_support {

class VChanTestPeer {
 public:
  VChanTestPeer(FakeVChanHost& host, UINT32 maxDatagramSize = kDefaultMaxDatagramSize);

  // Every datagram the plug-in sent so far, decoded, in order.
  std::vector<Datagram> Received() const;
  // Paths (UTF-8) of the mount or unmount requests, in order.
  std::vector<std::string> MountRequests() const;
  std::vector<std::string> UnmountRequests() const;
  bool WaitForMountRequests(size_t count) const;
  bool WaitForUnmountRequests(size_t count) const;
  bool WaitForProtocolVersion() const;

  bool AcknowledgeVersion();
  // The operation's archive as data, split to the host's size; all parts
  // are handed over at once.
  bool SendOperation(UINT32 id, const OperationBase& operation, bool compress = false);
  // Any datagram, split to the host's size.
  bool SendDatagram(const Datagram& datagram);

  // Writes `length` bytes of a write's data at `out`, from `offset` into it.
  using DataSource = std::function<void(std::uint64_t offset, char* out, std::size_t length)>;
  // A write (its own buffer not sent) whose `length` bytes of data come from
  // `source`, byte for byte as SendOperation sends it, but streamed as the
  // remote host does: each part is written into one reused buffer, straight
  // from the record's start and the data, and handed to the host before the
  // next is made (the host holds about a MiB of them at most).
  bool SendWrite(UINT32 id, const WriteFileOperation& operation, std::uint64_t length, const DataSource& source);

  // The reply to an operation, its parts joined in order of arrival.
  bool WaitForReply(UINT32 id, Datagram* reply) const;
  // Its result record (null for the missing record).
  std::unique_ptr<OperationResult> ReplyResult(const Datagram& reply) const;

  static std::string Deflate(const std::string& bytes);

 private:
  std::vector<std::string> PathsOf(ContentType type) const;
  bool FindReply(UINT32 id, Datagram* reply) const;

  FakeVChanHost& m_host;
  UINT32 m_maxDatagramSize;
  std::string m_part;  // SendWrite's part, reused
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_VCHAN_PEER_H
