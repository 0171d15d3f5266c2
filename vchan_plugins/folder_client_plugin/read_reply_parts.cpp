#include "read_reply_parts.h"

#include <algorithm>
#include <cstring>

bool WriteReplyParts(const DatagramParts& parts, const std::string& head, ReadReply* read, PartRing& ring, UINT32 id,
                     ILogger& logger) {
  bool logged = false;
  for (std::size_t k = 0; k < parts.Count(); ++k) {
    char* part = ring.WaitForRoom();
    if (part == nullptr) return false;
    char* at = part + parts.WriteHeader(k, part);
    std::size_t begin = parts.DataBegin(k);
    const std::size_t end = begin + parts.DataLength(k);
    if (begin < head.size()) {
      const std::size_t n = std::min(end, head.size()) - begin;
      std::memcpy(at, head.data() + begin, n);
      at += n;
      begin += n;
    }
    if (end > begin) {
      if (!read->ReadData(at, begin - head.size(), end - begin) && !logged) {
        // The length went out first: the peer gets zeros for the rest, whole.
        logger.LogError("Reply to operation %u: %s at offset %lld; the rest of its data is sent as zeros", id,
                        read->Failure().c_str(), read->FailedAt());
        logged = true;
      }
      at += end - begin;
    }
    ring.Commit(static_cast<std::size_t>(at - part));
  }
  return true;
}
