/*
 * Builds, on first use, a hash from Qt key codes to rows of the scan-code table and translates key
 * events through it. key_event_scancode adds the X server's rule for F12, and KeyEventTranslator
 * remembers whether an F12 press was sent, so that a lone F12 release can be completed with a
 * press first.
 */
#include "scancode_table.h"

// On macOS Qt reports the Command key as Control and the Control key as Meta,
// so there Control goes out as the left Windows key and Meta as left Ctrl. On
// other systems Qt's Control is the Ctrl key itself.
#ifdef __APPLE__
#define ROW_CONTROL {Qt::Key_Control, 0x15B, 0x15B}
#define ROW_META {Qt::Key_Meta, 0x1D, 0x1D}
#else
#define ROW_CONTROL {Qt::Key_Control, 0x1D, 0x1D}
#define ROW_META {Qt::Key_Meta, 0x15B, 0x15B}
#endif

// Characters typed with Shift share the scan code of their base key (Exclam and Key_1 both give
// 0x02). The third column differs only where the keypad has a key of its own: Key_1 gives 0x02,
// but 0x4F with the keypad modifier, and Key_Insert drops its 0x100 from 0x152 to 0x52 when it
// comes from the keypad.
const ScanCodeRow g_translation_table[kTranslationTableRows] = {
    {Qt::Key_Escape, 0x01, 0x01},
    {Qt::Key_F1, 0x3B, 0x3B}, {Qt::Key_F2, 0x3C, 0x3C}, {Qt::Key_F3, 0x3D, 0x3D}, {Qt::Key_F4, 0x3E, 0x3E},
    {Qt::Key_F5, 0x3F, 0x3F}, {Qt::Key_F6, 0x40, 0x40}, {Qt::Key_F7, 0x41, 0x41}, {Qt::Key_F8, 0x42, 0x42},
    {Qt::Key_F9, 0x43, 0x43}, {Qt::Key_F10, 0x44, 0x44},
    {Qt::Key_F11, 0x57, 0x57}, {Qt::Key_F12, 0x58, 0x58},
    {Qt::Key_F13, 0x64, 0x64}, {Qt::Key_F14, 0x65, 0x65}, {Qt::Key_F15, 0x66, 0x66}, {Qt::Key_F16, 0x67, 0x67},
    {Qt::Key_F17, 0x68, 0x68}, {Qt::Key_F18, 0x69, 0x69}, {Qt::Key_F19, 0x6A, 0x6A}, {Qt::Key_F20, 0x6B, 0x6B},
    {Qt::Key_F21, 0x6C, 0x6C}, {Qt::Key_F22, 0x6D, 0x6D}, {Qt::Key_F23, 0x6E, 0x6E},
    {Qt::Key_F24, 0x76, 0x76},
    {Qt::Key_QuoteLeft, 0x29, 0x29},
    {Qt::Key_1, 0x02, 0x4F}, {Qt::Key_2, 0x03, 0x50}, {Qt::Key_3, 0x04, 0x51}, {Qt::Key_4, 0x05, 0x4B},
    {Qt::Key_5, 0x06, 0x4C}, {Qt::Key_6, 0x07, 0x4D}, {Qt::Key_7, 0x08, 0x47}, {Qt::Key_8, 0x09, 0x48},
    {Qt::Key_9, 0x0A, 0x49}, {Qt::Key_0, 0x0B, 0x52},
    {Qt::Key_Minus, 0x0C, 0x4A},
    {Qt::Key_Equal, 0x0D, 0x0D}, {Qt::Key_Backspace, 0x0E, 0x0E},
    {Qt::Key_AsciiTilde, 0x29, 0x29},
    {Qt::Key_Exclam, 0x02, 0x02}, {Qt::Key_At, 0x03, 0x03}, {Qt::Key_NumberSign, 0x04, 0x04},
    {Qt::Key_Dollar, 0x05, 0x05}, {Qt::Key_Percent, 0x06, 0x06}, {Qt::Key_AsciiCircum, 0x07, 0x07},
    {Qt::Key_Ampersand, 0x08, 0x08}, {Qt::Key_Asterisk, 0x09, 0x37}, {Qt::Key_ParenLeft, 0x0A, 0x0A},
    {Qt::Key_ParenRight, 0x0B, 0x0B},
    {Qt::Key_Underscore, 0x0C, 0x0C},
    {Qt::Key_Plus, 0x0D, 0x4E},
    {Qt::Key_Tab, 0x0F, 0x0F},
    {Qt::Key_Q, 0x10, 0x10}, {Qt::Key_W, 0x11, 0x11}, {Qt::Key_E, 0x12, 0x12}, {Qt::Key_R, 0x13, 0x13},
    {Qt::Key_T, 0x14, 0x14}, {Qt::Key_Y, 0x15, 0x15}, {Qt::Key_U, 0x16, 0x16}, {Qt::Key_I, 0x17, 0x17},
    {Qt::Key_O, 0x18, 0x18}, {Qt::Key_P, 0x19, 0x19},
    {Qt::Key_BracketLeft, 0x1A, 0x1A}, {Qt::Key_BracketRight, 0x1B, 0x1B}, {Qt::Key_Backslash, 0x2B, 0x2B},
    {Qt::Key_BraceLeft, 0x1A, 0x1A}, {Qt::Key_BraceRight, 0x1B, 0x1B}, {Qt::Key_Bar, 0x2B, 0x2B},
    {Qt::Key_CapsLock, 0x3A, 0x3A},
    {Qt::Key_A, 0x1E, 0x1E}, {Qt::Key_S, 0x1F, 0x1F}, {Qt::Key_D, 0x20, 0x20}, {Qt::Key_F, 0x21, 0x21},
    {Qt::Key_G, 0x22, 0x22}, {Qt::Key_H, 0x23, 0x23}, {Qt::Key_J, 0x24, 0x24}, {Qt::Key_K, 0x25, 0x25},
    {Qt::Key_L, 0x26, 0x26},
    {Qt::Key_Semicolon, 0x27, 0x27}, {Qt::Key_Apostrophe, 0x28, 0x28},
    {Qt::Key_Return, 0x1C, 0x11C}, {Qt::Key_Enter, 0x1C, 0x11C},
    {Qt::Key_Colon, 0x27, 0x27}, {Qt::Key_QuoteDbl, 0x28, 0x28},
    {Qt::Key_Shift, 0x2A, 0x2A},
    {Qt::Key_Z, 0x2C, 0x2C}, {Qt::Key_X, 0x2D, 0x2D}, {Qt::Key_C, 0x2E, 0x2E}, {Qt::Key_V, 0x2F, 0x2F},
    {Qt::Key_B, 0x30, 0x30}, {Qt::Key_N, 0x31, 0x31}, {Qt::Key_M, 0x32, 0x32},
    {Qt::Key_Comma, 0x33, 0x33}, {Qt::Key_Period, 0x34, 0x53}, {Qt::Key_Slash, 0x35, 0x135},
    {Qt::Key_Less, 0x33, 0x33}, {Qt::Key_Greater, 0x34, 0x34}, {Qt::Key_Question, 0x35, 0x35},
    ROW_CONTROL, {Qt::Key_Alt, 0x38, 0x38}, ROW_META, {Qt::Key_Space, 0x39, 0x39}, {Qt::Key_Menu, 0x15D, 0x15D},
    {Qt::Key_Insert, 0x152, 0x52}, {Qt::Key_Delete, 0x153, 0x53}, {Qt::Key_Home, 0x147, 0x47},
    {Qt::Key_End, 0x14F, 0x4F}, {Qt::Key_PageUp, 0x149, 0x49}, {Qt::Key_PageDown, 0x151, 0x51},
    {Qt::Key_Left, 0x14B, 0x14B}, {Qt::Key_Up, 0x148, 0x148}, {Qt::Key_Right, 0x14D, 0x14D},
    {Qt::Key_Down, 0x150, 0x150},
    {Qt::Key_NumLock, 0x45, 0x45}, {Qt::Key_SysReq, 0x54, 0x54}, {Qt::Key_Print, 0x137, 0x137},
    {Qt::Key_ScrollLock, 0x46, 0x46}, {Qt::Key_Pause, 0x100, 0x100},
    {Qt::Key_MediaNext, 0x119, 0x119}, {Qt::Key_MediaPrevious, 0x110, 0x110}, {Qt::Key_MediaStop, 0x124, 0x124},
    {Qt::Key_MediaTogglePlayPause, 0x122, 0x122}, {Qt::Key_VolumeMute, 0x120, 0x120},
    {Qt::Key_VolumeUp, 0x130, 0x130}, {Qt::Key_VolumeDown, 0x12E, 0x12E},
    {Qt::Key_LaunchMail, 0x16C, 0x16C}, {Qt::Key_Calculator, 0x121, 0x121}, {Qt::Key_Launch0, 0x16B, 0x16B},
    {Qt::Key_Search, 0x165, 0x165}, {Qt::Key_HomePage, 0x132, 0x132}, {Qt::Key_Back, 0x16A, 0x16A},
    {Qt::Key_Forward, 0x169, 0x169}, {Qt::Key_Stop, 0x168, 0x168}, {Qt::Key_Refresh, 0x167, 0x167},
    {Qt::Key_Favorites, 0x166, 0x166},
};

// Empty until the first call of qtkey_to_pc_scancode fills it.
translation_hash_t g_translation_hash;

int qtkey_to_pc_scancode(int key, Qt::KeyboardModifiers modifiers) {
  // Filled once; later calls find it non-empty and skip the loop. A later row with the same Qt key
  // would replace the earlier one in the hash.
  if (g_translation_hash.isEmpty()) {
    for (const ScanCodeRow& row : g_translation_table) g_translation_hash.insert(row.qt_key, &row);
    if (g_translation_hash.isEmpty()) return 0;
  }
  // A key with no row gives 0: Qt::Key_Backtab, for instance, has none.
  const auto found = g_translation_hash.constFind(key);
  if (found == g_translation_hash.constEnd()) return 0;
  // Only the keypad modifier is consulted; Shift, Ctrl and the others never change the code.
  // Example: Key_Slash gives 0x35 alone and 0x135 with the keypad modifier.
  return (modifiers & Qt::KeypadModifier) ? (*found)->keypad_scan_code : (*found)->scan_code;
}

namespace {

// The X server's key code of the F12 key (the same in its evdev and its older
// keyboard-driver key codes), and the key's scan code.
constexpr quint32 kX11KeyCodeF12 = 96;
// The F12 row's code; it is the same in both columns, so press and release compare against this
// one value whatever the modifiers.
constexpr int kF12ScanCode = 0x58;

}  // namespace

int key_event_scancode(int key, Qt::KeyboardModifiers modifiers, quint32 native_scan_code, bool x11) {
  // Applies only on X, only for the F12 key code, and only when Qt names the key something other
  // than F12; a key Qt already calls F12 takes the ordinary path.
  if (x11 && native_scan_code == kX11KeyCodeF12 && key != Qt::Key_F12)
    return qtkey_to_pc_scancode(Qt::Key_F12, modifiers);
  return qtkey_to_pc_scancode(key, modifiers);
}

KeyEventTranslator::Sent KeyEventTranslator::press(int key, Qt::KeyboardModifiers modifiers,
                                                   quint32 native_scan_code) {
  const int scan_code = key_event_scancode(key, modifiers, native_scan_code, m_x11);
  // Set for any F12 press, on X or not.
  if (scan_code == kF12ScanCode) m_f12_down = true;
  return {{scan_code, 1}};
}

KeyEventTranslator::Sent KeyEventTranslator::release(int key, Qt::KeyboardModifiers modifiers,
                                                     quint32 native_scan_code) {
  const int scan_code = key_event_scancode(key, modifiers, native_scan_code, m_x11);
  // Every key but F12 goes out as one release, unchanged.
  if (scan_code != kF12ScanCode) return {{scan_code, 0}};
  const bool pressed_here = m_f12_down;
  // Reading and clearing the flag together matches each press with at most one release; a second
  // release without a new press counts as a lone release again.
  m_f12_down = false;
  // Example on X with Ctrl and Alt held: the server keeps the F12 press, the release arrives, and
  // (0x58, 1) then (0x58, 0) go out. Off X a lone release goes out by itself.
  if (m_x11 && !pressed_here) return {{scan_code, 1}, {scan_code, 0}};
  return {{scan_code, 0}};
}
