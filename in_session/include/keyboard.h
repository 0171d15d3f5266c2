// The PC scan codes currently held down, for the session's hot keys.
#pragma once

#include <QList>
#include <QSet>

class Keyboard {
 public:
  void init() {}
  // pressed non-zero: the key goes down; zero: it comes up.
  void setKeyboardEvent(unsigned scan_code, char pressed);

  bool isAltDown() const;    // left (0x38) or right (0x138) Alt
  bool isCtrlDown() const;   // left (0x1D) or right (0x11D) Ctrl
  bool isShiftDown() const;  // left (0x2A) or right (0x36) Shift
  bool isEnterKey(unsigned scan_code) const;  // main or keypad Enter
  bool isEndKey(unsigned scan_code) const;    // keypad or navigation End
  bool isAKey(unsigned scan_code) const;
  bool isBKey(unsigned scan_code) const;
  bool isDKey(unsigned scan_code) const;
  bool isF12Key(unsigned scan_code) const;

  QList<int> get_pressed_keys() const;

 private:
  bool down(int scan_code) const { return m_pressed.contains(scan_code); }
  QSet<int> m_pressed;
};
