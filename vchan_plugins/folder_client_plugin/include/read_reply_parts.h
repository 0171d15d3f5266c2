// A reply written part by part into a ring, a read's as its data is read:
// each part's header, then its slice of the reply's archive (the result's
// head, then file bytes read into the part), so the data is copied once.
#ifndef VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_READ_REPLY_PARTS_H
#define VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_READ_REPLY_PARTS_H

#include <string>

#include "datagram.h"
#include "logger.h"
#include "part_ring.h"
#include "read_reply.h"

// `parts` cuts the reply: `head` (WriteReadResultHead of the read's result)
// followed by the read's data, or without a read the whole reply's text;
// `ring` has room for parts of the largest size and expects parts.Count()
// of them (a part ring, or the host's send itself). A read that fails after the first slice goes on as zeros, with
// an error line naming operation `id`, the offset and the cause. False when
// the ring stopped before the last part.
bool WriteReplyParts(const DatagramParts& parts, const std::string& head, ReadReply* read, IPartSink& ring, UINT32 id,
                     ILogger& logger);

#endif  // VCHAN_PLUGINS_FOLDER_CLIENT_PLUGIN_READ_REPLY_PARTS_H
