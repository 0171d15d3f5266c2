#include "datagram_assembly.h"

#include <zlib.h>

#include <algorithm>
#include <string>

Datagram JoinDatagramParts(const std::vector<Datagram>& parts) {
  Datagram joined;
  if (parts.empty()) return joined;
  const Datagram& first = parts.front();
  joined.contentType = first.contentType;
  joined.compression = first.compression;
  joined.id = first.id;
  joined.operationType = first.operationType;
  joined.partsRemaining = 0;
  std::size_t total = 0;
  for (const Datagram& part : parts) total += part.data.size();
  joined.data.reserve(total);
  for (const Datagram& part : parts) joined.data += part.data;
  return joined;
}

void InflateDatagramData(Datagram& datagram, std::size_t maxInflatedBytes) {
  if (datagram.compression != Compression::kZlib) return;

  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw WireError("cannot start zlib inflation");
  // zlib takes 32-bit lengths; feed the input in pieces.
  const auto* input = reinterpret_cast<const Bytef*>(datagram.data.data());
  std::size_t inputLeft = datagram.data.size();
  std::string output;
  unsigned char buffer[4096];
  int rc = Z_OK;
  try {
    while (rc != Z_STREAM_END) {
      if (stream.avail_in == 0) {
        if (inputLeft == 0) throw WireError("zlib stream is truncated");
        const uInt piece = static_cast<uInt>(inputLeft < (1u << 30) ? inputLeft : (1u << 30));
        stream.next_in = const_cast<Bytef*>(input);
        stream.avail_in = piece;
        input += piece;
        inputLeft -= piece;
      }
      stream.next_out = buffer;
      stream.avail_out = sizeof(buffer);
      rc = inflate(&stream, Z_NO_FLUSH);
      if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
        throw WireError(std::string("corrupt zlib stream: ") + (stream.msg != nullptr ? stream.msg : "error"));
      }
      const std::size_t produced = sizeof(buffer) - stream.avail_out;
      if (output.size() + produced > maxInflatedBytes) {
        throw WireError("inflated data exceeds " + std::to_string(maxInflatedBytes) + " bytes");
      }
      output.append(reinterpret_cast<const char*>(buffer), produced);
      // Z_BUF_ERROR only says no progress was possible: more input is needed.
    }
    if (stream.avail_in != 0 || inputLeft != 0) throw WireError("data after the end of the zlib stream");
  } catch (...) {
    inflateEnd(&stream);
    throw;
  }
  inflateEnd(&stream);
  datagram.data = std::move(output);
  datagram.compression = Compression::kNone;
}

namespace {
// A peer's announced part count reserves at most this much ahead; beyond it
// the joined data grows as parts really arrive.
constexpr std::size_t kLargestReservation = 4u << 20;

// Moves data into room of exactly `room` bytes (the string's own growth
// could double past the cap that the room was chosen within).
void Regrow(std::string& data, std::size_t room) {
  std::string grown;
  grown.reserve(room);
  grown.append(data);
  data.swap(grown);
}
}  // namespace

PartialDatagramMap::PartialDatagramMap(const AssemblyLimits& limits) : m_limits(limits) {}

std::size_t PartialDatagramMap::DropStale(Clock::time_point now) {
  std::size_t dropped = 0;
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    if (now - it->second.lastProgress >= m_limits.staleAfter) {
      auto stale = it++;
      Forget(stale);
      ++dropped;
    } else {
      ++it;
    }
  }
  return dropped;
}

bool PartialDatagramMap::AddDatagramPart(Datagram&& part, Clock::time_point now) {
  DropStale(now);
  auto it = m_entries.find(part.id);
  if (it == m_entries.end()) {
    // A whole datagram in one part is taken at once, so only ids that will
    // wait for more parts count against the cap: ids a peer leaves
    // unfinished can never hold up single-part operations.
    if (part.partsRemaining != 0 && m_entries.size() >= m_limits.maxPendingIds) {
      throw WireError("too many datagrams pending; part of id " + std::to_string(part.id) + " dropped");
    }
    it = m_entries.emplace(part.id, Entry()).first;
  }
  Entry& entry = it->second;
  // A part count that can never be held, or parts beyond the caps, end the id.
  const std::size_t held = entry.joined.data.size();
  if (part.partsRemaining >= m_limits.maxPartsPerDatagram || entry.parts + 1 > m_limits.maxPartsPerDatagram ||
      part.data.size() > m_limits.maxBytesPerDatagram - held) {
    Forget(it);
    throw WireError("datagram " + std::to_string(part.id) + " exceeds the reassembly limits");
  }
  const UINT32 remaining = part.partsRemaining;
  const bool complete = remaining == 0;
  const bool first = entry.parts == 0;
  const std::size_t size = held + part.data.size();

  // The room the joined data will take: on the first part, the parts it
  // announces (within the caps); later, doubled as it fills, up to the cap.
  std::size_t room = entry.room;
  if (first && !complete) {
    const std::size_t announced = part.data.size() * (std::size_t{remaining} + 1);
    room = std::min({announced, m_limits.maxBytesPerDatagram, kLargestReservation});
  }
  if (size > room) room = std::min(std::max(size, room * 2), m_limits.maxBytesPerDatagram);
  const std::size_t others = m_pendingBytes - entry.charged;
  const std::size_t budget = m_limits.maxPendingBytes - others;
  const std::size_t overhead = (entry.parts + 1) * m_limits.partOverheadBytes;
  // Room ahead is given up before the part is refused.
  if (std::max(room, size) + overhead > budget) room = size;
  const std::size_t charge = std::max(room, size) + overhead;
  if (charge > budget) {
    Forget(it);
    throw WireError("datagram " + std::to_string(part.id) + " exceeds the reassembly limits");
  }

  if (first) {
    entry.joined = std::move(part);
    entry.joined.partsRemaining = 0;
    if (room > entry.joined.data.capacity()) Regrow(entry.joined.data, room);
  } else {
    if (size > entry.joined.data.capacity()) Regrow(entry.joined.data, room);
    entry.joined.data += part.data;
  }
  ++entry.parts;
  entry.room = room;
  entry.charged = charge;
  m_pendingBytes = others + charge;
  entry.lastProgress = now;
  return complete;
}

Datagram PartialDatagramMap::TakeAssembledDatagram(UINT32 id) {
  auto it = m_entries.find(id);
  if (it == m_entries.end()) throw WireError("no parts held for datagram " + std::to_string(id));
  m_pendingBytes -= it->second.charged;
  Datagram joined = std::move(it->second.joined);
  m_entries.erase(it);
  return joined;
}

void PartialDatagramMap::Forget(std::map<UINT32, Entry>::iterator it) {
  m_pendingBytes -= it->second.charged;
  m_entries.erase(it);
}
