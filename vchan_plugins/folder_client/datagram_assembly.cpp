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

struct Inflater::Stream {
  z_stream z{};
  const char* input = nullptr;  // fed and not yet given to zlib
  std::size_t inputLeft = 0;
};

Inflater::Inflater(std::size_t maxInflatedBytes) : m_stream(std::make_unique<Stream>()), m_max(maxInflatedBytes) {
  if (inflateInit(&m_stream->z) != Z_OK) throw WireError("cannot start zlib inflation");
}

Inflater::~Inflater() { inflateEnd(&m_stream->z); }

void Inflater::Feed(const char* input, std::size_t length) {
  if (length == 0) return;
  if (m_ended) throw WireError("data after the end of the zlib stream");
  m_stream->input = input;
  m_stream->inputLeft = length;
}

bool Inflater::Hungry() const { return m_stream->z.avail_in == 0 && m_stream->inputLeft == 0; }

std::size_t Inflater::Inflate(char* out, std::size_t room) {
  z_stream& z = m_stream->z;
  std::size_t produced = 0;
  // zlib takes 32-bit lengths: input and room go to it in pieces.
  constexpr std::size_t kPiece = 1u << 30;
  while (!m_ended && produced < room) {
    if (z.avail_in == 0) {
      if (m_stream->inputLeft == 0) break;
      const std::size_t piece = std::min(m_stream->inputLeft, kPiece);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m_stream->input));
      z.avail_in = static_cast<uInt>(piece);
      m_stream->input += piece;
      m_stream->inputLeft -= piece;
    }
    // Never more room than the cap leaves plus one byte, so that a bomb is
    // told at the cap and not after filling whatever room it was given.
    const std::size_t capped = std::min({room - produced, kPiece, m_max - m_produced + 1});
    z.next_out = reinterpret_cast<Bytef*>(out + produced);
    z.avail_out = static_cast<uInt>(capped);
    const int rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
      throw WireError(std::string("corrupt zlib stream: ") + (z.msg != nullptr ? z.msg : "error"));
    }
    const std::size_t made = capped - z.avail_out;
    produced += made;
    m_produced += made;
    if (m_produced > m_max) throw WireError("inflated data exceeds " + std::to_string(m_max) + " bytes");
    if (rc == Z_STREAM_END) {
      m_ended = true;
      if (z.avail_in != 0 || m_stream->inputLeft != 0) throw WireError("data after the end of the zlib stream");
    }
    // Z_BUF_ERROR only says no progress was possible: more input is needed.
    if (rc == Z_BUF_ERROR && z.avail_in == 0 && m_stream->inputLeft == 0) break;
  }
  return produced;
}

void Inflater::Finish() const {
  if (!m_ended) throw WireError("zlib stream is truncated");
}

void InflateDatagramData(Datagram& datagram, std::size_t maxInflatedBytes) {
  if (datagram.compression != Compression::kZlib) return;
  Inflater inflater(maxInflatedBytes);
  inflater.Feed(datagram.data.data(), datagram.data.size());
  // Inflated into room reserved ahead, twice the input's size at first
  // (room that is never used is still memory held), doubled while the
  // stream has more, within the cap.
  std::string output;
  std::size_t size = 0;
  std::size_t room = std::min(maxInflatedBytes + 1, std::max<std::size_t>(64u << 10, datagram.data.size() * 2));
  for (;;) {
    output.resize(room);
    size += inflater.Inflate(&output[size], room - size);
    if (inflater.Ended() || (size < room && inflater.Hungry())) break;
    room = std::min(maxInflatedBytes + 1, std::max(room * 2, size + 1));
  }
  inflater.Finish();
  output.resize(size);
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

std::string WriteBuffers::Take(std::size_t room) {
  std::string buffer;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The smallest that is large enough, else the largest (grown below).
    auto best = m_spare.end();
    for (auto it = m_spare.begin(); it != m_spare.end(); ++it) {
      const bool fits = it->capacity() >= room;
      if (best == m_spare.end() || (fits && (best->capacity() < room || it->capacity() < best->capacity())) ||
          (!fits && best->capacity() < room && it->capacity() > best->capacity())) {
        best = it;
      }
    }
    if (best != m_spare.end()) {
      buffer = std::move(*best);
      m_spare.erase(best);
    }
  }
  buffer.clear();
  // Exactly the room asked: growth by doubling could pass the caps.
  if (room > buffer.capacity()) Regrow(buffer, room);
  return buffer;
}

void WriteBuffers::Give(std::string&& buffer) {
  if (buffer.capacity() > m_largest || buffer.capacity() < (64u << 10)) return;
  std::string kept = std::move(buffer);
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_spare.size() < m_keep) m_spare.push_back(std::move(kept));
}

void AssembledOperation::ReleaseWrite() {
  if (write && buffers) buffers->Give(std::move(write->buffer));
  write.reset();
}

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

namespace {
// A write whose first bytes do not read as a record's start by then is
// joined like any other operation (a name is far shorter).
constexpr std::size_t kLongestWritePrefix = 256u << 10;
}  // namespace

bool PartialDatagramMap::AddPart(const DatagramPart& part, bool readWrites, Clock::time_point now) {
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
  const std::size_t held = entry.bytes;
  if (part.partsRemaining >= m_limits.maxPartsPerDatagram || entry.parts + 1 > m_limits.maxPartsPerDatagram ||
      part.size > m_limits.maxBytesPerDatagram - held) {
    Forget(it);
    throw WireError("datagram " + std::to_string(part.id) + " exceeds the reassembly limits");
  }
  const UINT32 remaining = part.partsRemaining;
  const bool complete = remaining == 0;
  const bool first = entry.parts == 0;
  const std::size_t size = held + part.size;
  const std::size_t overhead = (entry.parts + 1) * m_limits.partOverheadBytes;
  if (first) {
    CopyDatagramHeader(part, entry.joined);
    entry.joined.partsRemaining = 0;
    entry.readsWrite = readWrites && part.contentType == ContentType::kFileSystemOperation &&
                       part.operationType == OperationType::kWriteFile;
    // A compressed write is inflated as its parts come.
    if (entry.readsWrite && part.compression == Compression::kZlib) {
      entry.inflater = std::make_unique<Inflater>(m_limits.maxInflatedBytes);
    }
  }
  // Parts still to come are taken to be as large as this one.
  const std::size_t announced = std::size_t{remaining} * part.size;

  if (entry.prefix.record && entry.compressed) {
    entry.room = Grant(it, entry.room, entry.prefix.size + entry.prefix.record->buffer.size(), size, overhead);
    InflateIntoWrite(it, part.data, part.size, size, overhead);
  } else if (entry.prefix.record) {
    // The data goes straight into the write's buffer, which grows (doubled,
    // as joined data does) only when the peer announced less than it sends.
    std::string& buffer = entry.prefix.record->buffer;
    const std::size_t take = static_cast<std::size_t>(
        std::min<std::uint64_t>(part.size, entry.prefix.dataLength - buffer.size()));
    const std::size_t needed = buffer.size() + take;
    std::size_t room = entry.room;
    if (entry.prefix.size + needed > room) {
      room = entry.prefix.size +
             static_cast<std::size_t>(std::min<std::uint64_t>(
                 {std::max(needed, (room - entry.prefix.size) * 2), entry.prefix.dataLength,
                  m_limits.maxBytesPerDatagram - entry.prefix.size}));
    }
    room = Grant(it, room, entry.prefix.size + needed, size, overhead);
    if (needed > buffer.capacity()) Regrow(buffer, room - entry.prefix.size);
    buffer.append(part.data, take);
    entry.dataReceived += part.size;
  } else if (entry.readsWrite && !entry.inflater && entry.joined.data.empty() &&
             ReadWritePrefix(part.data, part.size, &entry.prefix)) {
    StartWrite(it, part.data + entry.prefix.size, part.size - entry.prefix.size, announced, size, overhead);
  } else {
    // The room the joined data will take: on the first part, the parts it
    // announces (within the caps); later, doubled as it fills, up to the cap.
    // A write's first bytes wait for the rest of its prefix with no room ahead.
    std::size_t room = entry.room;
    if (first && !complete && !entry.readsWrite) {
      room = std::min({part.size * (std::size_t{remaining} + 1), m_limits.maxBytesPerDatagram, kLargestReservation});
    }
    if (size > room) room = std::min(std::max(size, room * 2), m_limits.maxBytesPerDatagram);
    room = Grant(it, room, size, size, overhead);
    std::string& joined = entry.joined.data;
    // Read from the part alone already when nothing came before it.
    const bool readAlready = joined.empty();
    if (room > joined.capacity()) Regrow(joined, room);
    joined.append(part.data, part.size);
    if (entry.inflater) {
      // Until the start of the inflated archive reads, the compressed bytes
      // are joined too: a write that does not read is joined and inflated
      // whole at the end, as any other operation.
      InflateForPrefix(it, part.data, part.size, size, overhead);
    } else if (entry.readsWrite && !readAlready && ReadWritePrefix(joined.data(), joined.size(), &entry.prefix)) {
      std::string bytes;
      bytes.swap(joined);
      StartWrite(it, bytes.data() + entry.prefix.size, bytes.size() - entry.prefix.size, announced, size, overhead);
    } else if (joined.size() > kLongestWritePrefix) {
      entry.readsWrite = false;
    }
  }
  ++entry.parts;
  entry.bytes = size;
  entry.lastProgress = now;
  return complete;
}

namespace {
// Inflated at most this much at a time into a write's buffer: the room is
// zeroed as it is opened, so it is opened a little ahead of the data only.
constexpr std::size_t kInflateStep = 256u << 10;
}  // namespace

void PartialDatagramMap::InflateForPrefix(Iterator it, const char* data, std::size_t length, std::size_t size,
                                          std::size_t overhead) {
  Entry& entry = it->second;
  std::string& inflated = entry.inflated;
  try {
    entry.inflater->Feed(data, length);
    for (;;) {
      const std::size_t at = inflated.size();
      inflated.resize(at + (64u << 10));
      const std::size_t made = entry.inflater->Inflate(&inflated[at], 64u << 10);
      inflated.resize(at + made);
      if (ReadWritePrefix(inflated.data(), inflated.size(), &entry.prefix)) break;
      if (made == 0 || inflated.size() > kLongestWritePrefix) break;
    }
  } catch (const std::exception&) {
    // Joined and inflated whole at the end, which tells what is wrong.
    entry.prefix = WritePrefix();
  }
  if (!entry.prefix.record) {
    if (!entry.inflater->Hungry() || inflated.size() > kLongestWritePrefix) {
      entry.readsWrite = false;
      entry.inflater.reset();
      std::string().swap(inflated);
    }
    return;
  }
  // The record's start is read: the data inflated so far goes into the
  // write's buffer, the rest of this part's straight after it, and the
  // compressed bytes joined so far are let go.
  entry.compressed = true;
  const WritePrefix& prefix = entry.prefix;
  std::string staged;
  staged.swap(inflated);
  std::string().swap(entry.joined.data);
  const std::size_t after = staged.size() - prefix.size;
  const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(after, prefix.dataLength));
  // Room for the data declared, within the caps; the inflated size is not
  // bounded by the parts announced, so at most 16 MiB is asked ahead.
  const std::size_t cap = m_limits.maxInflatedBytes;
  const std::size_t room =
      prefix.size + static_cast<std::size_t>(std::min<std::uint64_t>(
                        {prefix.dataLength, cap > prefix.size ? cap - prefix.size : 0,
                         std::max<std::size_t>(take, 16u << 20)}));
  entry.room = Grant(it, room, prefix.size + take, size, overhead);
  std::string& buffer = entry.prefix.record->buffer;
  buffer = m_writeBuffers->Take(entry.room - prefix.size);
  buffer.assign(staged.data() + prefix.size, take);
  entry.filled = take;
  entry.dataReceived = after;
  InflateIntoWrite(it, nullptr, 0, size, overhead);
}

void PartialDatagramMap::InflateIntoWrite(Iterator it, const char* data, std::size_t length, std::size_t size,
                                          std::size_t overhead) {
  Entry& entry = it->second;
  // After a stream error the parts are only counted: the error is told when
  // the last one comes, as inflating the joined data would tell it.
  if (entry.inflateError) return;
  std::string& buffer = entry.prefix.record->buffer;
  const std::uint64_t declared = entry.prefix.dataLength;
  // Only the stream's own errors wait; a cap broken (Grant) ends the id now.
  auto inflate = [&](char* out, std::size_t room) -> std::size_t {
    try {
      return entry.inflater->Inflate(out, room);
    } catch (const std::exception&) {
      entry.inflateError = std::current_exception();
      entry.inflater.reset();
      return 0;
    }
  };
  try {
    entry.inflater->Feed(data, length);
  } catch (const std::exception&) {
    entry.inflateError = std::current_exception();
    entry.inflater.reset();
    return;
  }
  // The buffer is opened (zeroed) a step ahead of the data, once per byte;
  // `filled` is how much of it holds data.
  std::size_t& filled = entry.filled;
  while (entry.inflater) {
    std::size_t room;
    std::size_t made;
    if (filled < declared && filled == buffer.size() && buffer.size() == buffer.capacity()) {
      // Grown as joined data grows (doubled, within the declared length and
      // the inflation's cap, which the inflater keeps to).
      const std::size_t cap = m_limits.maxInflatedBytes;
      const std::size_t grown = static_cast<std::size_t>(
          std::min<std::uint64_t>({declared, std::max<std::size_t>(filled * 2, 64u << 10),
                                   cap > entry.prefix.size ? cap - entry.prefix.size : 0}));
      if (grown > filled) {
        // Without budget for room ahead, a step's worth at least (not a
        // byte at a time: each growth copies what the buffer holds).
        const std::size_t step = std::min<std::size_t>(grown, filled + (64u << 10));
        entry.room = Grant(it, entry.prefix.size + grown, entry.prefix.size + step, size, overhead);
        Regrow(buffer, entry.room - entry.prefix.size);
      }
    }
    if (filled < declared && filled == buffer.size() && buffer.size() < buffer.capacity()) {
      buffer.resize(static_cast<std::size_t>(
          std::min<std::uint64_t>({buffer.capacity(), declared, filled + kInflateStep})));
    }
    if (filled < buffer.size()) {
      room = buffer.size() - filled;
      made = inflate(&buffer[filled], room);
      filled += made;
    } else {
      // Beyond the declared length: counted for the record's checks, not kept.
      char scratch[16384];
      room = sizeof scratch;
      made = inflate(scratch, room);
    }
    entry.dataReceived += made;
    // zlib fills all the room it is given while it has something to give.
    if (made < room) break;
  }
}

void PartialDatagramMap::StartWrite(Iterator it, const char* data, std::size_t length, std::size_t announced,
                                    std::size_t size, std::size_t overhead) {
  Entry& entry = it->second;
  const WritePrefix& prefix = entry.prefix;
  const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(length, prefix.dataLength));
  // Room for the data declared, as far as the parts announced can bring it
  // and the caps allow; what is joined already was charged for more.
  const std::size_t room =
      prefix.size + static_cast<std::size_t>(std::min<std::uint64_t>(
                        {prefix.dataLength, m_limits.maxBytesPerDatagram - prefix.size, length + announced}));
  const std::size_t granted = Grant(it, room, prefix.size + take, size, overhead);
  std::string& buffer = entry.prefix.record->buffer;
  buffer = m_writeBuffers->Take(granted - prefix.size);
  buffer.assign(data, take);
  entry.dataReceived = length;
}

std::size_t PartialDatagramMap::Grant(Iterator it, std::size_t room, std::size_t held, std::size_t size,
                                      std::size_t overhead) {
  Entry& entry = it->second;
  const std::size_t others = m_pendingBytes - entry.charged;
  const std::size_t budget = m_limits.maxPendingBytes - others;
  // Room ahead is given up before the part is refused.
  if (std::max(room, size) + overhead > budget) room = held;
  const std::size_t charge = std::max(room, size) + overhead;
  if (charge > budget) {
    const UINT32 id = it->first;
    Forget(it);
    throw WireError("datagram " + std::to_string(id) + " exceeds the reassembly limits");
  }
  entry.room = room;
  entry.charged = charge;
  m_pendingBytes = others + charge;
  return room;
}

Datagram PartialDatagramMap::TakeAssembledDatagram(UINT32 id) {
  auto it = m_entries.find(id);
  if (it == m_entries.end()) throw WireError("no parts held for datagram " + std::to_string(id));
  if (it->second.prefix.record) throw WireError("datagram " + std::to_string(id) + " was read as a record");
  m_pendingBytes -= it->second.charged;
  Datagram joined = std::move(it->second.joined);
  m_entries.erase(it);
  return joined;
}

AssembledOperation PartialDatagramMap::TakeAssembledOperation(UINT32 id) {
  auto it = m_entries.find(id);
  if (it == m_entries.end()) throw WireError("no parts held for datagram " + std::to_string(id));
  Entry& entry = it->second;
  AssembledOperation operation;
  static_cast<Datagram&>(operation) = std::move(entry.joined);
  if (entry.prefix.record && entry.compressed) {
    // Inflated on the way: the stream's errors come first, as inflating the
    // joined data would raise them, and the id is forgotten either way.
    operation.compression = Compression::kNone;
    std::exception_ptr streamError = entry.inflateError;
    if (!streamError) {
      try {
        entry.inflater->Finish();
      } catch (const std::exception&) {
        streamError = std::current_exception();
      }
    }
    if (streamError) {
      Forget(it);
      std::rethrow_exception(streamError);
    }
    entry.prefix.record->buffer.resize(entry.filled);
  }
  if (entry.prefix.record) {
    try {
      CheckWriteData(entry.prefix, entry.dataReceived);
      operation.write = std::move(entry.prefix.record);
      operation.buffers = m_writeBuffers;
    } catch (const std::exception&) {
      operation.readError = std::current_exception();
    }
  }
  Forget(it);
  return operation;
}

void PartialDatagramMap::Forget(Iterator it) {
  m_pendingBytes -= it->second.charged;
  m_entries.erase(it);
}
