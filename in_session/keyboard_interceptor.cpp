/*
 * Holds the receiver that intercepted keys go to and dispatches each key to it by event kind. The
 * base class's getInstance hands out the macOS singleton, which keeps the base's activate but
 * makes deactivate and key-code mapping do nothing. Two Quartz helpers name event types and print
 * tapped events to standard output.
 */
#include "keyboard_interceptor.h"

#include <cinttypes>
#include <cstdio>

// The base class has no instance of its own; the platform singleton stands for it.
KeyboardInterceptor& KeyboardInterceptor::getInstance() { return KeyboardInterceptorOSX::getInstance(); }

bool KeyboardInterceptor::activate(IKeyboardEventReceiver* receiver) {
  m_receiver = receiver;
  return true;
}

bool KeyboardInterceptor::deactivate() {
  m_receiver = nullptr;
  return true;
}

void KeyboardInterceptor::setRepeatRateAndDelay(int, int) {}

bool KeyboardInterceptor::processEvent(KeyEvent_e kind, unsigned scan_code) {
  // The unsigned cast turns a negative kind into a large number, so it fails the same check: kind
  // -1 becomes 4294967295, which is above 3.
  if (!m_receiver || static_cast<unsigned>(kind) > 3) return false;
  // KeyDown (0) and SystemKeyDown (2) are presses; the check above leaves only 1 and 3 for the
  // release branch.
  if (kind == KeyDown || kind == SystemKeyDown)
    m_receiver->keyPressEvent(scan_code);
  else
    m_receiver->keyReleaseEvent(scan_code);
  return true;
}

KeyboardInterceptorOSX& KeyboardInterceptorOSX::getInstance() {
  // Made on first call (thread-safe initialisation of a function-local static) and never deleted,
  // so no destructor runs at exit.
  static KeyboardInterceptorOSX* instance = new KeyboardInterceptorOSX;
  return *instance;
}

bool KeyboardInterceptorOSX::activate(IKeyboardEventReceiver* receiver) {
  return KeyboardInterceptor::activate(receiver);
}

// Returns true without clearing the receiver, so keys would still reach the last receiver after
// deactivation.
bool KeyboardInterceptorOSX::deactivate() { return true; }

// Gives 0 for every key code and flag combination.
unsigned KeyboardInterceptorOSX::map_vkCode_to_scanCode(unsigned, unsigned) { return 0; }

const char* event_tap_type_name(CGEventType type) {
  switch (type) {
    case kCGEventTapDisabledByTimeout: return "kCGEventTapDisabledByTimeout";
    case kCGEventTapDisabledByUserInput: return "kCGEventTapDisabledByUserInput";
    case kCGEventLeftMouseDown: return "kCGEventLeftMouseDown";
    case kCGEventLeftMouseUp: return "kCGEventLeftMouseUp";
    case kCGEventRightMouseDown: return "kCGEventRightMouseDown";
    case kCGEventRightMouseUp: return "kCGEventRightMouseUp";
    case kCGEventMouseMoved: return "kCGEventMouseMoved";
    case kCGEventLeftMouseDragged: return "kCGEventLeftMouseDragged";
    case kCGEventRightMouseDragged: return "kCGEventRightMouseDragged";
    case kCGEventKeyDown: return "kCGEventKeyDown";
    case kCGEventKeyUp: return "kCGEventKeyUp";
    case kCGEventFlagsChanged: return "kCGEventFlagsChanged";
    case kCGEventScrollWheel: return "kCGEventScrollWheel";
    case kCGEventTabletPointer: return "kCGEventTabletPointer";
    case kCGEventTabletProximity: return "kCGEventTabletProximity";
    case kCGEventOtherMouseDown: return "kCGEventOtherMouseDown";
    case kCGEventOtherMouseUp: return "kCGEventOtherMouseUp";
    case kCGEventOtherMouseDragged: return "kCGEventOtherMouseDragged";
    default: return "UNKNOWN";
  }
}

CGEventRef MyEventTapCallBack(CGEventTapProxy, CGEventType type, CGEventRef event, void*) {
  std::printf("MyEventTapCallBack %s", event_tap_type_name(type));
  // Only key and modifier-change events carry a key code and flags; every other type prints just
  // its name.
  if (type == kCGEventKeyDown || type == kCGEventKeyUp || type == kCGEventFlagsChanged)
    std::printf(" with keycode %" PRIx64 " and modifiers %" PRIx64,
                static_cast<uint64_t>(CGEventGetIntegerValueField(event, kCGKeyboardEventKeycode)),
                static_cast<uint64_t>(CGEventGetFlags(event)));
  std::printf("\n");
  // Returning the event itself lets the tap pass it on unchanged.
  return event;
}
