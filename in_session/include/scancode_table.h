// Qt key codes to PC scan codes (set-1 make codes; 0x100 added for keys sent
// with the prefix E0, Pause as 0x100). Keys are sent to the host in this form
// only.
#pragma once

#include <QHash>
#include <Qt>
#include <utility>
#include <vector>

struct ScanCodeRow {
  int qt_key;
  int scan_code;
  int keypad_scan_code;  // when the key event carries the keypad modifier
};

constexpr int kTranslationTableRows = 136;
extern const ScanCodeRow g_translation_table[kTranslationTableRows];

// Qt key code -> row of g_translation_table; filled on the first lookup.
typedef QHash<int, const ScanCodeRow*> translation_hash_t;
extern translation_hash_t g_translation_hash;

// The scan code of a key, 0 for keys without a row. Interface thread only.
int qtkey_to_pc_scancode(int key, Qt::KeyboardModifiers modifiers);

// The scan code of a key event: qtkey_to_pc_scancode of its Qt key, except
// that on an X server (x11) the F12 key is known by its key code (96)
// whatever Qt calls it (with Ctrl+Alt held, X's keyboard maps make it the switch to
// virtual terminal 12, XF86Switch_VT_12, for which Qt has no key).
int key_event_scancode(int key, Qt::KeyboardModifiers modifiers, quint32 native_scan_code, bool x11);

// One window's key events as the (scan code, pressed) pairs that go to the
// host, in order. An X server that binds Ctrl+Alt+F12 to the switch to
// virtual terminal 12 takes the F12 press for itself (or switches away) and
// passes on only the release: a release of F12 whose press never came is
// sent as the press and then the release, so the session still sees the
// disconnect hot key Ctrl+Alt+F12.
class KeyEventTranslator {
 public:
  using Sent = std::vector<std::pair<int, char>>;
  explicit KeyEventTranslator(bool x11) : m_x11(x11) {}
  Sent press(int key, Qt::KeyboardModifiers modifiers, quint32 native_scan_code);
  Sent release(int key, Qt::KeyboardModifiers modifiers, quint32 native_scan_code);

 private:
  bool m_x11;
  bool m_f12_down = false;
};
