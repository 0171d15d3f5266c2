#include "keyboard_interceptor.h"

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
  if (!m_receiver || static_cast<unsigned>(kind) > 3) return false;
  if (kind == KeyDown || kind == SystemKeyDown)
    m_receiver->keyPressEvent(scan_code);
  else
    m_receiver->keyReleaseEvent(scan_code);
  return true;
}

KeyboardInterceptorOSX& KeyboardInterceptorOSX::getInstance() {
  static KeyboardInterceptorOSX* instance = new KeyboardInterceptorOSX;
  return *instance;
}

bool KeyboardInterceptorOSX::activate(IKeyboardEventReceiver* receiver) {
  return KeyboardInterceptor::activate(receiver);
}

bool KeyboardInterceptorOSX::deactivate() { return true; }

unsigned KeyboardInterceptorOSX::map_vkCode_to_scanCode(unsigned, unsigned) { return 0; }
