// Qt key codes to PC scan codes (set-1 make codes; 0x100 added for keys sent
// with the prefix E0, Pause as 0x100). Keys are sent to the host in this form
// only.
#pragma once

#include <QHash>
#include <Qt>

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
