// Keyboard interception: the way a platform could hand the session keys that
// the windows never see. The window layer activates it while one of its
// windows is active and receives the keys as scan codes.
#pragma once

#include "quartz_events.h"

class IKeyboardEventReceiver {
 public:
  virtual void keyPressEvent(unsigned scan_code) = 0;
  virtual void keyReleaseEvent(unsigned scan_code) = 0;

 protected:
  ~IKeyboardEventReceiver() = default;
};

class KeyboardInterceptor {
 public:
  // Kinds of intercepted key events: 0 and 2 press, 1 and 3 release.
  // Held as int: any kind may arrive, and an unknown one is ignored.
  enum KeyEvent_e : int { KeyDown = 0, KeyUp = 1, SystemKeyDown = 2, SystemKeyUp = 3 };

  // The platform's interceptor: one instance, made on first use, never destroyed.
  static KeyboardInterceptor& getInstance();

  virtual bool activate(IKeyboardEventReceiver* receiver);
  virtual bool deactivate();
  virtual void setRepeatRateAndDelay(int rate, int delay);
  virtual ~KeyboardInterceptor() = default;

  // Hands an intercepted key to the receiver; false without one or for an
  // unknown kind.
  bool processEvent(KeyEvent_e kind, unsigned scan_code);

  IKeyboardEventReceiver* receiver() const { return m_receiver; }

 protected:
  KeyboardInterceptor() = default;

 private:
  IKeyboardEventReceiver* m_receiver = nullptr;
};

// This platform's interceptor. It installs no event tap, so nothing calls
// processEvent here; deactivate keeps the receiver.
class KeyboardInterceptorOSX : public KeyboardInterceptor {
 public:
  static KeyboardInterceptorOSX& getInstance();

  bool activate(IKeyboardEventReceiver* receiver) override;
  bool deactivate() override;

  static unsigned map_vkCode_to_scanCode(unsigned vk_code, unsigned flags);
};

// A diagnostic callback for a Quartz event tap (none is installed): writes the
// event's type, and for key events its key code and flags, to standard output
// and returns the event unchanged.
CGEventRef MyEventTapCallBack(CGEventTapProxy proxy, CGEventType type, CGEventRef event, void* context);
// The Quartz name of an event type, "UNKNOWN" for others.
const char* event_tap_type_name(CGEventType type);
