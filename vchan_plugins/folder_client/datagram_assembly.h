// Joining the parts of incoming operations by id, and inflating compressed
// data. Everything here takes input from the remote host, so every size is
// capped: a peer can neither exhaust memory nor leave parts pending forever.
//
// The receive path per datagram: DeserializeDatagram, AddDatagramPart, and
// when complete TakeAssembledDatagram and InflateDatagramData. Each step
// throws a std::exception for bad input; the caller logs it and goes on with
// the next datagram, so one bad datagram never stops the ones behind it.
#ifndef VCHAN_PLUGINS_FOLDER_CLIENT_DATAGRAM_ASSEMBLY_H
#define VCHAN_PLUGINS_FOLDER_CLIENT_DATAGRAM_ASSEMBLY_H

#include <chrono>
#include <cstddef>
#include <map>
#include <vector>

#include "datagram.h"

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
  bool AddDatagramPart(Datagram&& part, Clock::time_point now = Clock::now());
  bool AddDatagramPart(const Datagram& part, Clock::time_point now = Clock::now()) {
    return AddDatagramPart(Datagram(part), now);
  }

  // The joined datagram of a complete id, which is forgotten. Throws
  // WireError when no parts are held for the id.
  Datagram TakeAssembledDatagram(UINT32 id);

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
    std::size_t room = 0;     // bytes of room asked for the joined data
    std::size_t charged = 0;  // this id's share of PendingBytes()
    Clock::time_point lastProgress;
  };
  AssemblyLimits m_limits;
  void Forget(std::map<UINT32, Entry>::iterator it);

  std::map<UINT32, Entry> m_entries;
  std::size_t m_pendingBytes = 0;
};

#endif  // VCHAN_PLUGINS_FOLDER_CLIENT_DATAGRAM_ASSEMBLY_H
