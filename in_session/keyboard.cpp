/*
 * Keeps the set of scan codes that are held down, fed by setKeyboardEvent, and recognises the scan
 * codes of the session's hot keys by fixed values.
 */
#include "keyboard.h"

void Keyboard::setKeyboardEvent(unsigned scan_code, char pressed) {
  // A second press of a key already held, or the release of a key not held, leaves the set as it
  // was.
  if (pressed)
    m_pressed.insert(static_cast<int>(scan_code));
  else
    m_pressed.remove(static_cast<int>(scan_code));
}

// These are the header's hexadecimal codes in decimal: 56 is 0x38 and 312 is 0x138, 29 is 0x1D and
// 285 is 0x11D, 42 is 0x2A and 54 is 0x36.
bool Keyboard::isAltDown() const { return down(56) || down(312); }
bool Keyboard::isCtrlDown() const { return down(29) || down(285); }
bool Keyboard::isShiftDown() const { return down(42) || down(54); }
bool Keyboard::isEnterKey(unsigned scan_code) const { return scan_code == 28 || scan_code == 284; }
bool Keyboard::isEndKey(unsigned scan_code) const { return scan_code == 79 || scan_code == 335; }
bool Keyboard::isAKey(unsigned scan_code) const { return scan_code == 30; }
bool Keyboard::isBKey(unsigned scan_code) const { return scan_code == 48; }
bool Keyboard::isDKey(unsigned scan_code) const { return scan_code == 32; }
bool Keyboard::isF12Key(unsigned scan_code) const { return scan_code == 88; }

// QSet has no order, so neither does the list.
QList<int> Keyboard::get_pressed_keys() const { return m_pressed.values(); }
