// Joining the parts of incoming operations by id, and inflating compressed
// data. Everything here takes input from the remote host, so every size is
// capped: a peer can neither exhaust memory nor leave parts pending forever.
//
// The receive path per datagram: ReadDatagramPart, AddOperationPart, and
// when complete TakeAssembledOperation and InflateDatagramData (whole
// datagrams: DeserializeDatagram, AddDatagramPart, TakeAssembledDatagram). Each step
// throws a std::exception for bad input; the caller logs it and goes on with
// the next datagram, so one bad datagram never stops the ones behind it.
#ifndef VCHAN_PLUGINS_FOLDER_CLIENT_DATAGRAM_ASSEMBLY_H
#define VCHAN_PLUGINS_FOLDER_CLIENT_DATAGRAM_ASSEMBLY_H

#include <chrono>
#include <cstddef>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "datagram.h"
#include "record_archive.h"

struct AssemblyLimits {
  std::size_t maxBytesPerDatagram = 64u << 20;   // joined data of one id
  std::size_t maxPartsPerDatagram = 1u << 16;    // parts kept for one id
  std::size_t maxPendingIds = 64;                // ids with parts waiting
  std::size_t maxPendingBytes = 128u << 20;      // memory held for all ids together
  // What a part costs besides its data, so that parts without data are not
  // free: a peer that never finishes its ids still meets maxPendingBytes.
  std::size_t partOverheadBytes = 64;
  std::chrono::steady_clock::duration staleAfter = std::chrono::seconds(60);  // without a new part
  std::size_t maxInflatedBytes = 64u << 20;      // output of one inflation
};

// Joins parts in their order of arrival: contentType, compression, id and
// operationType from the first part, partsRemaining 0, data concatenated.
Datagram JoinDatagramParts(const std::vector<Datagram>& parts);

// When compression is 1, inflates data as a zlib stream (RFC 1950, 15-bit
// window) and sets compression to 0; any other value leaves it unchanged.
// Throws WireError for a corrupt or truncated stream, bytes after its end, or
// output beyond maxInflatedBytes.
void InflateDatagramData(Datagram& datagram, std::size_t maxInflatedBytes = AssemblyLimits().maxInflatedBytes);

// A zlib stream inflated piece by piece as its bytes arrive, straight into
// room the caller gives: the errors and their texts are InflateDatagramData's.
class Inflater {
 public:
  explicit Inflater(std::size_t maxInflatedBytes);
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Takes input bytes (they need not outlive the call: everything they give
  // that fits `out` is written there at once, the rest is given by the next
  // Inflate calls with more input or none). Writes up to `room` bytes at
  // `out` and returns how many; 0 with input still held means the room is
  // full. Throws WireError for a corrupt stream, input after its end, or
  // output beyond the cap.
  void Feed(const char* input, std::size_t length);
  std::size_t Inflate(char* out, std::size_t room);
  // Whether the fed input is all used up (more may be fed).
  bool Hungry() const;
  // Whether the stream has ended.
  bool Ended() const { return m_ended; }
  std::size_t Produced() const { return m_produced; }
  // Throws WireError unless the stream ended with every byte fed used.
  void Finish() const;

 private:
  struct Stream;
  std::unique_ptr<Stream> m_stream;
  std::size_t m_max;
  std::size_t m_produced = 0;
  bool m_ended = false;
};

// Buffers of writes' data, given back once a write is done, so that the next
// write fills memory already in use: a MiB-sized block freed goes back to
// the system, and a fresh one costs a page fault per page. A few are kept;
// shared by the receive thread and the workers.
class WriteBuffers {
 public:
  explicit WriteBuffers(std::size_t keep = 2, std::size_t largest = 16u << 20) : m_keep(keep), m_largest(largest) {}
  // An empty buffer with room for `room` bytes.
  std::string Take(std::size_t room);
  void Give(std::string&& buffer);

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_spare;
  std::size_t m_keep;
  std::size_t m_largest;  // room kept at most per buffer
};

// A complete operation as the receive side hands it on: the joined datagram;
// or, for an uncompressed write, its header fields with no data and the
// record read as the parts came (the data in its buffer), or the exception
// that reading the whole archive would have raised.
struct AssembledOperation : Datagram {
  AssembledOperation() = default;
  AssembledOperation(AssembledOperation&&) = default;
  AssembledOperation& operator=(AssembledOperation&&) = default;
  ~AssembledOperation() { ReleaseWrite(); }

  std::unique_ptr<WriteFileOperation> write;
  std::exception_ptr readError;
  std::shared_ptr<WriteBuffers> buffers;  // where the write's buffer goes back

  // Whether the record was read on the way (else it is read from data).
  bool Read() const { return write != nullptr || readError != nullptr; }
  // Memory the operation holds.
  std::size_t HeldBytes() const { return data.capacity() + (write ? write->buffer.capacity() : 0); }
  // The write is done with: its buffer goes back for the next one.
  void ReleaseWrite();
};

// The partial-datagram map: parts received so far, by datagram id. Used by the
// receive thread only; not synchronised.
class PartialDatagramMap {
 public:
  using Clock = std::chrono::steady_clock;

  explicit PartialDatagramMap(const AssemblyLimits& limits = AssemblyLimits());

  // Appends a part to its id's datagram, first dropping ids that made no
  // progress within staleAfter. True when this part completes its datagram
  // (partsRemaining 0). A part that would break a cap throws WireError; its id
  // is forgotten with everything received for it. The parts' data is joined
  // as it arrives (the first part's datagram becomes the joined one), so
  // taking the result copies nothing. An id is charged what it holds: the
  // room its joined data takes (room for the parts announced is reserved
  // only as far as the caps allow) and partOverheadBytes per part.
  bool AddDatagramPart(const DatagramPart& part, Clock::time_point now = Clock::now()) {
    return AddPart(part, false, now);
  }
  bool AddDatagramPart(const Datagram& part, Clock::time_point now = Clock::now()) {
    return AddDatagramPart(ViewDatagram(part), now);
  }

  // The same for the parts of operations, except that a write is not
  // joined: its record is read as soon as the parts hold all of it but the
  // data, its buffer is reserved once for the data declared (within the same
  // caps, charged the same way), and each part's data goes straight into it
  // (a compressed write's inflated as it comes; the stream's errors are told
  // by TakeAssembledOperation, as InflateDatagramData would tell them). Any
  // other operation, or a write whose start does not read, is joined as
  // above.
  bool AddOperationPart(const DatagramPart& part, Clock::time_point now = Clock::now()) {
    return AddPart(part, true, now);
  }

  // The joined datagram of a complete id, which is forgotten. Throws
  // WireError when no parts are held for the id, or when they were read as a
  // record (see TakeAssembledOperation).
  Datagram TakeAssembledDatagram(UINT32 id);
  // The complete operation of an id, which is forgotten. Throws WireError
  // when no parts are held for the id, or for a compressed write inflated on
  // the way, the error its stream gave (the id is forgotten too).
  AssembledOperation TakeAssembledOperation(UINT32 id);

  // Drops ids without progress within staleAfter; returns how many.
  std::size_t DropStale(Clock::time_point now = Clock::now());

  // Whether parts of this id are held (a part for it now would not be its first).
  bool Holds(UINT32 id) const { return m_entries.count(id) != 0; }
  std::size_t PendingIds() const { return m_entries.size(); }
  // Memory charged to the ids held (see AddDatagramPart).
  std::size_t PendingBytes() const { return m_pendingBytes; }
  const AssemblyLimits& Limits() const { return m_limits; }

 private:
  struct Entry {
    Datagram joined;  // header fields of the first part, data of all so far
    std::size_t parts = 0;
    std::size_t bytes = 0;    // data received, in whatever form it is held
    std::size_t room = 0;     // bytes of room asked for the data held
    std::size_t charged = 0;  // this id's share of PendingBytes()
    Clock::time_point lastProgress;
    // A write read as it comes: until its prefix is read, joined holds the
    // bytes so far; then the prefix's record holds the data in its buffer.
    bool readsWrite = false;
    WritePrefix prefix;
    std::size_t dataReceived = 0;  // after the prefix, beyond the buffer too
    // A compressed write: inflated as its parts come, into `inflated` until
    // its prefix reads (the compressed bytes joined meanwhile), then into
    // the write's buffer (`compressed`); a stream error waits for the last
    // part.
    std::unique_ptr<Inflater> inflater;
    std::string inflated;
    bool compressed = false;
    std::size_t filled = 0;  // of the write's buffer, which is opened ahead
    std::exception_ptr inflateError;
  };
  using Iterator = std::map<UINT32, Entry>::iterator;

  bool AddPart(const DatagramPart& part, bool readWrites, Clock::time_point now);
  // The write's prefix was just read: reserves its buffer and puts the data
  // that came with the prefix into it.
  void StartWrite(Iterator it, const char* data, std::size_t length, std::size_t announced, std::size_t size,
                  std::size_t overhead);
  // Charges the id for `room` bytes of data (`size` received so far) and
  // `overhead`, giving up room ahead down to what is `held` when the budget
  // lacks it, and returns the room granted. When even that passes the
  // budget, the id is forgotten and WireError thrown.
  // A compressed write's part: inflated until its prefix reads (then as
  // StartWrite), or after it, into the write's buffer.
  void InflateForPrefix(Iterator it, const char* data, std::size_t length, std::size_t size, std::size_t overhead);
  void InflateIntoWrite(Iterator it, const char* data, std::size_t length, std::size_t size, std::size_t overhead);
  std::size_t Grant(Iterator it, std::size_t room, std::size_t held, std::size_t size, std::size_t overhead);
  void Forget(Iterator it);

  AssemblyLimits m_limits;
  std::shared_ptr<WriteBuffers> m_writeBuffers = std::make_shared<WriteBuffers>();

  std::map<UINT32, Entry> m_entries;
  std::size_t m_pendingBytes = 0;
};

#endif  // VCHAN_PLUGINS_FOLDER_CLIENT_DATAGRAM_ASSEMBLY_H
