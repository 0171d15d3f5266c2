/*
 * Keeps each event as a plain record of type, key code and flags; the getters read it back and
 * give 0 for a null event or for any field but the key code.
 */
#include "quartz_events.h"

struct QuartzEvent {
  CGEventType type;
  int64_t key_code;
  CGEventFlags flags;
};

int64_t CGEventGetIntegerValueField(CGEventRef event, CGEventField field) {
  return event && field == kCGKeyboardEventKeycode ? event->key_code : 0;
}

CGEventFlags CGEventGetFlags(CGEventRef event) { return event ? event->flags : 0; }

CGEventRef quartz_event_create(CGEventType type, int64_t key_code, CGEventFlags flags) {
  return new QuartzEvent{type, key_code, flags};
}

void quartz_event_release(CGEventRef event) { delete event; }
