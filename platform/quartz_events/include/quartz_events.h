// The part of the macOS Quartz event services that the client's keyboard
// event tap uses: event types, the key-code field and the flags of an event.
// Events here are plain records; quartz_event_create makes one (tests).
#pragma once

#include <cstdint>

typedef struct QuartzEvent* CGEventRef;
typedef void* CGEventTapProxy;
typedef int32_t CGEventType;
typedef uint64_t CGEventFlags;
typedef uint32_t CGEventField;

enum : CGEventType {
  kCGEventTapDisabledByTimeout = -2,
  kCGEventTapDisabledByUserInput = -1,
  kCGEventNull = 0,
  kCGEventLeftMouseDown = 1,
  kCGEventLeftMouseUp = 2,
  kCGEventRightMouseDown = 3,
  kCGEventRightMouseUp = 4,
  kCGEventMouseMoved = 5,
  kCGEventLeftMouseDragged = 6,
  kCGEventRightMouseDragged = 7,
  kCGEventKeyDown = 10,
  kCGEventKeyUp = 11,
  kCGEventFlagsChanged = 12,
  kCGEventScrollWheel = 22,
  kCGEventTabletPointer = 23,
  kCGEventTabletProximity = 24,
  kCGEventOtherMouseDown = 25,
  kCGEventOtherMouseUp = 26,
  kCGEventOtherMouseDragged = 27,
};

enum : CGEventField { kCGKeyboardEventKeycode = 9 };

int64_t CGEventGetIntegerValueField(CGEventRef event, CGEventField field);
CGEventFlags CGEventGetFlags(CGEventRef event);

// Stand-in only: an event of a type with a key code and flags, and its end.
CGEventRef quartz_event_create(CGEventType type, int64_t key_code, CGEventFlags flags);
void quartz_event_release(CGEventRef event);
