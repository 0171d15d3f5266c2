// The virtual-channel host's function table and the two callbacks the plug-in
// hands it. The host loads the plug-in, passes a pointer to this table to the
// init entry and later calls the callbacks, possibly on its own threads.
#ifndef VCHAN_PLUGINS_FOLDER_CLIENT_VCHAN_HOST_API_H
#define VCHAN_PLUGINS_FOLDER_CLIENT_VCHAN_HOST_API_H

#include "win32_types.h"

extern "C" {

// Opaque handles the host writes for a registration and for an open channel.
typedef void* VChanHandle;

// Event codes the plug-in reacts to; every other code is ignored.
enum {
  VCHAN_REGISTRATION_EVENT_READY = 0,  // with data pointing at the integer 1
  VCHAN_CHANNEL_EVENT_OPENED = 0,
  VCHAN_CHANNEL_EVENT_DATA_READY = 4,
};

// Callbacks: the context handed over at registration or open, a value the
// plug-in ignores, the event code and a pointer to event data. The host does
// not look at the result.
typedef INT(CALLBACK* VChanRegistrationCallback)(void* context, INT value, INT code, void* data);
typedef INT(CALLBACK* VChanChannelCallback)(void* context, INT value, INT code, void* data);

// The table, in the host's order. Every call returns an integer; 0 is success
// where the result matters.
typedef struct VChanHostApi {
  // `register`: channel name, registration callback, context, place for the
  // registration handle. (Named register_ because `register` is a keyword.)
  INT(WINAPI* register_)(const char* channelName, VChanRegistrationCallback callback, void* context,
                         VChanHandle* registrationHandle);
  INT(WINAPI* unregister)(VChanHandle registrationHandle);
  // Channel name, then three host options (the plug-in passes 0, 12, 3072),
  // channel callback, context, place for the channel handle.
  INT(WINAPI* open)(const char* channelName, INT reserved, INT option1, INT option2,
                    VChanChannelCallback callback, void* context, VChanHandle* channelHandle);
  // One datagram of at most the largest datagram size, delivered whole and in
  // order. The last argument is passed with all bits set.
  INT(WINAPI* send)(VChanHandle channelHandle, const void* bytes, UINT32 byteCount, UINT32 sendOption);
  // 0 while one whole datagram was delivered and its size written; non-zero
  // when nothing more is waiting. The last argument is passed as 0.
  INT(WINAPI* receive)(VChanHandle channelHandle, void* buffer, UINT32 bufferSize, UINT32* byteCount,
                       UINT32 receiveOption);
  // 0 and the size written; non-zero when the host gives no size.
  INT(WINAPI* getMaxDatagramSize)(UINT32* size);
  // Channel name, level 0 to 3 (lower is more important), 0, the line.
  INT(WINAPI* log)(const char* channelName, INT level, INT reserved, const char* line);
} VChanHostApi;

}  // extern "C"

#endif  // VCHAN_PLUGINS_FOLDER_CLIENT_VCHAN_HOST_API_H
