/*
 * The client SDK's plain C interface, as the client calls it: 15 functions,
 * the callbacks they register and the records they pass.
 *
 * On this machine the library behind it (libkovra_client_sdk) is a simulator
 * of one remote session. Its behaviour comes from the text given to
 * Kovra_Initialize (see "Simulator settings" below); nothing is read from the
 * environment.
 *
 * Rules the library keeps, which the client relies on:
 * - Every callback comes on the library's own session thread, one at a time,
 *   and never while the library holds one of its locks, so a callback may call
 *   back into the library and may block.
 * - After the disconnected report (connection status 0) returns, no callback
 *   of that session comes any more.
 * - Kovra_Disconnect only asks; it never waits for the session thread, so it
 *   may be called from any thread, also from inside a callback.
 * - Kovra_Display_SetDisplayBufferInfo and Kovra_Display_UseDirectRender
 *   return only when the buffer they replace is no longer written.
 * - A frame buffer must hold the display at the size last given for it by
 *   Kovra_Display_SetTopology when the buffer is registered: that many lines,
 *   each at least that wide, one 32-bit pixel (0xffRRGGBB) per point. The
 *   library never writes outside that rectangle of the buffer.
 *
 * Simulator settings: items "key=value" separated by ';' (spaces around items
 * and values are ignored). Unknown keys and malformed values are ignored and
 * make Kovra_Initialize return KOVRA_RESULT_BAD_ARGUMENT; the other items
 * still apply. Defaults in brackets.
 *   connect=accept|refuse     answer to Kovra_Connect [accept]
 *   refuse_cause=N            cause of a refused connect [1024]
 *   displays=WxH[,WxH]        the host's one or two displays, side by side
 *                             [1024x768]
 *   direct=0|1                what Kovra_Display_SupportsDirectRender says [0]
 *   disconnect=CAUSE@MS       the host ends the session with CAUSE MS
 *                             milliseconds after the connected report has
 *                             been handled [never]
 *   disconnect=CAUSE@key:HEX  ... or when the client sends the key with that
 *                             scan code (hexadecimal, e.g. key:44 for F10)
 *   end_report=now|never|MS   when a session that ended is reported: at
 *                             once, never (a library that hangs), or MS
 *                             milliseconds later, to the callback that was
 *                             registered when it ended [now]
 *   colours=#RRGGBB[,#RRGGBB] each display's background [#1d5c8c,#2e7d4f]
 *   fps=N                     frames painted per second, 1 to 60 [20]
 *   trace=PATH                a file that gets one line per call and per
 *                             callback; neither the session id nor the keys
 *                             sent appear in it. Made the user's alone (mode
 *                             0600); a symbolic link or anything but a
 *                             regular file there is refused [none]
 * Example: "displays=1280x800;disconnect=258@3000;trace=/tmp/kovra.trace"
 *
 * Each frame shows, inside the part of a buffer that the host display covers:
 * the display's colour, a bar that moves along the bottom 48 lines and a
 * frame counter at the top left. A new buffer and every tenth frame are
 * painted and reported whole; other frames only the bar and the counter. A client request to end the session
 * (Kovra_Disconnect) is reported as cause 259.
 */
#ifndef KOVRA_CLIENT_API_H
#define KOVRA_CLIENT_API_H

#include <stdbool.h>
#include <stdint.h>

#if defined(__GNUC__)
#define KOVRA_API __attribute__((visibility("default")))
#else
#define KOVRA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the calls (the client looks only at the direct-render query). */
enum {
  KOVRA_RESULT_SUCCESS = 0,
  KOVRA_RESULT_BAD_ARGUMENT = -1,
  KOVRA_RESULT_BAD_STATE = -2
};

/* Why a session ended, given with the disconnected report. */
typedef enum eZORV_DISCONNECT_CAUSE {
  eZORV_DISCONNECT_CAUSE_NO_SOURCES = 0,
  eZORV_DISCONNECT_CAUSE_SERVER_INTERNAL_ERROR = 256,
  eZORV_DISCONNECT_CAUSE_LOGGED_IN_ELSEWHERE_OR_HOST_DOWN = 257,
  eZORV_DISCONNECT_CAUSE_SESSION_TIMEOUT = 258,
  eZORV_DISCONNECT_CAUSE_CLIENT_REQUEST = 259,
  eZORV_DISCONNECT_CAUSE_ADMIN_DISCONNECT = 260,
  eZORV_DISCONNECT_CAUSE_LOGGED_IN_ELSEWHERE = 261,
  eZORV_DISCONNECT_CAUSE_CONFIGURATION_ERROR = 513,
  eZORV_DISCONNECT_CAUSE_ADMIN_DISCONNECT_HOST = 770,
  eZORV_DISCONNECT_CAUSE_TCP_TLS_LOST = 1024,
  eZORV_DISCONNECT_CAUSE_MEDIA_CHANNEL_TIMEOUT = 1025,
  eZORV_DISCONNECT_CAUSE_UDP_STARTUP_TIMEOUT = 1026,
  eZORV_DISCONNECT_CAUSE_UDP_LOST = 1027,
  eZORV_DISCONNECT_CAUSE_VIDEO_DRIVER_MISMATCH = 1028,
  eZORV_DISCONNECT_CAUSE_NO_COMMON_CIPHER = 1029,
  eZORV_DISCONNECT_CAUSE_CLIENT_SHUTDOWN = 1030,
  eZORV_DISCONNECT_CAUSE_TCP_TLS_CLOSED = 1031,
  /* Not a cause: makes the type hold every 32-bit cause, so that a cause this
     list does not name is a value of it too. */
  eZORV_DISCONNECT_CAUSE_LARGEST = 0x7FFFFFFF
} eZORV_DISCONNECT_CAUSE;

/* One display of a topology: place and size in the desktop's coordinates. */
typedef struct sZORV_KOVRA_CLIENT_API_DISPLAY_TOPOLOGY {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
  int32_t reserved; /* the client sets 0 */
} sZORV_KOVRA_CLIENT_API_DISPLAY_TOPOLOGY;

/* The host's keyboard state (12 bytes). */
typedef struct sZORV_KOVRA_CLIENT_API_KBD_STATE_DATA {
  uint8_t leds;           /* byte 0: lock-key lights */
  uint8_t reserved0;      /* byte 1 */
  uint8_t repeat_present; /* byte 2: non-zero when repeat_rate_delay holds settings */
  uint8_t reserved1[5];   /* bytes 3 to 7 */
  uint32_t repeat_rate_delay; /* byte 8: rate in the low 16 bits, delay in the high 16 */
} sZORV_KOVRA_CLIENT_API_KBD_STATE_DATA;

/* Cursor shape formats. */
enum {
  KOVRA_CURSOR_FORMAT_COLOUR = 0, /* width x height ARGB32 pixels */
  KOVRA_CURSOR_FORMAT_MASKS = 1   /* an AND mask, then an XOR mask */
};

/* A cursor shape. Mask lines are padded to 32 bits. The pointer sits on a
   4-byte boundary, as in the library's 32-bit form. */
#pragma pack(push, 4)
typedef struct sZORV_KOVRA_CLIENT_CURSOR_SHAPE_DATA {
  uint32_t format;
  uint8_t hot_x;
  uint8_t hot_y;
  uint8_t width;
  uint8_t height;
  uint8_t and_bpp;
  uint8_t xor_bpp;
  const uint8_t* pixels;
} sZORV_KOVRA_CLIENT_CURSOR_SHAPE_DATA;
#pragma pack(pop)

typedef enum eZORV_KOVRA_CLIENT_CURSOR_EVENT {
  eZORV_KOVRA_CLIENT_CURSOR_EVENT_SHAPE = 0,
  eZORV_KOVRA_CLIENT_CURSOR_EVENT_VISIBILITY = 1
} eZORV_KOVRA_CLIENT_CURSOR_EVENT;

/* Shape event: the shape, valid during the callback only. Visibility event:
   non-zero for visible. */
typedef union uZORV_KOVRA_CLIENT_CURSOR_EVENT_DATA {
  const sZORV_KOVRA_CLIENT_CURSOR_SHAPE_DATA* shape;
  uint32_t visible;
} uZORV_KOVRA_CLIENT_CURSOR_EVENT_DATA;

/* The record given to Kovra_Initialize. */
typedef struct sZORV_KOVRA_CLIENT_API_INIT_DATA {
  const char* settings;
} sZORV_KOVRA_CLIENT_API_INIT_DATA;

/* Callbacks; the context given at registration comes last. */
typedef void (*tZORV_KOVRA_CONNECTION_CALLBACK)(int connected, eZORV_DISCONNECT_CAUSE cause,
                                                 void* context);
typedef void (*tZORV_KOVRA_KEYBOARD_STATE_CALLBACK)(const sZORV_KOVRA_CLIENT_API_KBD_STATE_DATA* state,
                                                     void* context);
typedef void (*tZORV_KOVRA_TOPOLOGY_CHANGE_CALLBACK)(unsigned count,
                                                      const sZORV_KOVRA_CLIENT_API_DISPLAY_TOPOLOGY* displays,
                                                      void* context);
typedef void (*tZORV_KOVRA_CURSOR_CALLBACK)(eZORV_KOVRA_CLIENT_CURSOR_EVENT event,
                                             uZORV_KOVRA_CLIENT_CURSOR_EVENT_DATA data, void* context);
typedef void (*tZORV_KOVRA_DISPLAY_REFRESH_CALLBACK)(int display, int x, int y, int width, int height,
                                                      void* context);

KOVRA_API int Kovra_Initialize(const sZORV_KOVRA_CLIENT_API_INIT_DATA* init);
KOVRA_API int Kovra_set_log_level(const int* level);

KOVRA_API int Kovra_Register_Connection_Callback(tZORV_KOVRA_CONNECTION_CALLBACK callback, void* context);
KOVRA_API int Kovra_Register_Keyboard_State_Callback(tZORV_KOVRA_KEYBOARD_STATE_CALLBACK callback,
                                                      void* context);
KOVRA_API int Kovra_Register_Topology_Change_Callback(tZORV_KOVRA_TOPOLOGY_CHANGE_CALLBACK callback,
                                                       void* context);
KOVRA_API int Kovra_Register_Cursor_Callback(tZORV_KOVRA_CURSOR_CALLBACK callback, void* context);

/* Starts connecting; the outcome comes through the connection callback. */
KOVRA_API int Kovra_Connect(const char* address, const char* port, const char* session_id, int reserved,
                            bool connect_flag);
/* Asks the session to end; a disconnected report follows. Never waits. */
KOVRA_API int Kovra_Disconnect(void);

KOVRA_API int Kovra_Display_SetTopology(unsigned count, const sZORV_KOVRA_CLIENT_API_DISPLAY_TOPOLOGY* displays,
                                        unsigned primary);
/* Non-zero: the library can draw into the windows by itself. */
KOVRA_API int Kovra_Display_SupportsDirectRender(void);
/* Frames of the display go into the buffer (stride in pixels); each changed
   rectangle is reported through the refresh callback. */
KOVRA_API int Kovra_Display_SetDisplayBufferInfo(int display, void* buffer, unsigned stride_pixels,
                                                 tZORV_KOVRA_DISPLAY_REFRESH_CALLBACK refresh, void* context);
/* Forget every frame buffer; the library draws by itself. */
KOVRA_API int Kovra_Display_UseDirectRender(void);
/* 1: the library draws the remote cursor into the frames. */
KOVRA_API int Kovra_Cursor_EnableOverlay(int enable);

/* x, y in 0..65535 over the host's desktop; wheel 1, -1 or 0; buttons: left
   1, middle 2, right 4, extra 8 and 16. */
KOVRA_API int Kovra_Mouse_Send_Absolute(unsigned x, unsigned y, int wheel, unsigned buttons);
/* A PC scan code (set 1; 0x100 added for keys sent with the prefix E0). */
KOVRA_API int Kovra_Keyboard_SendKey(unsigned scan_code, int pressed);

#ifdef __cplusplus
}
#endif

#endif /* KOVRA_CLIENT_API_H */
