// Keys and mouse before they reach the SDK: the scan-code table, the keyboard
// record, keyboard interception, mouse scaling, wheel and buttons, and the
// conversion of the SDK's cursor shapes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "cursor_shape.h"
#include "keyboard.h"
#include "keyboard_interceptor.h"
#include "mouse_input.h"
#include "scancode_table.h"

namespace {

// ---- scan codes ----

struct Expected {
  // One key's expected codes: scan without the keypad modifier, keypad with it.
  int scan, keypad;
};

// The table as the groups of rows describe it, built independently of the
// code's list: ranges of consecutive keys and codes, "same" keypad columns.
std::map<int, Expected> expected_table() {
  // Later writes to a key overwrite earlier ones, so order matters: Key_Asterisk first gets {0x09,
  // 0x09} from the shifted-digit loop, and then only its keypad column is replaced.
  std::map<int, Expected> t;
  // same() gives a key one code in both columns, for keys whose code does not depend on the keypad
  // modifier.
  auto same = [&](int key, int scan) { t[key] = {scan, scan}; };
  same(Qt::Key_Escape, 0x01);
  // F1 to F10 are consecutive: F1 is 0x3B and F10 is 0x3B + 9 = 0x44.
  for (int i = 0; i < 10; ++i) same(Qt::Key_F1 + i, 0x3B + i);
  same(Qt::Key_F11, 0x57);
  same(Qt::Key_F12, 0x58);
  // F13 to F23 run from 0x64 to 0x6E; F24 is outside the run and is set on its own.
  for (int i = 0; i < 11; ++i) same(Qt::Key_F13 + i, 0x64 + i);
  same(Qt::Key_F24, 0x76);
  same(Qt::Key_QuoteLeft, 0x29);
  // The keypad codes of digits 1 to 9 in order; without the keypad modifier the digit row runs
  // from 0x02 upward.
  const int keypad_digits[] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
  // Key_5 (i = 4), for example, becomes {0x06, 0x4C}.
  for (int i = 0; i < 9; ++i) t[Qt::Key_1 + i] = {0x02 + i, keypad_digits[i]};
  t[Qt::Key_0] = {0x0B, 0x52};
  t[Qt::Key_Minus] = {0x0C, 0x4A};
  same(Qt::Key_Equal, 0x0D);
  same(Qt::Key_Backspace, 0x0E);
  same(Qt::Key_AsciiTilde, 0x29);
  const int shifted[] = {Qt::Key_Exclam,      Qt::Key_At,        Qt::Key_NumberSign, Qt::Key_Dollar,
                         Qt::Key_Percent,     Qt::Key_AsciiCircum, Qt::Key_Ampersand, Qt::Key_Asterisk,
                         Qt::Key_ParenLeft,   Qt::Key_ParenRight};
  // The shifted symbols share their digit's code in both columns: Exclam (i = 0) is 0x02 and
  // ParenRight (i = 9) is 0x0B.
  for (int i = 0; i < 10; ++i) same(shifted[i], 0x02 + i);
  // Of the shifted symbols, only Asterisk has a keypad column that differs from its digit row
  // code, so it is patched after the loop.
  t[Qt::Key_Asterisk].keypad = 0x37;
  same(Qt::Key_Underscore, 0x0C);
  t[Qt::Key_Plus] = {0x0D, 0x4E};
  same(Qt::Key_Tab, 0x0F);
  const int qwerty[] = {Qt::Key_Q, Qt::Key_W, Qt::Key_E, Qt::Key_R, Qt::Key_T,
                        Qt::Key_Y, Qt::Key_U, Qt::Key_I, Qt::Key_O, Qt::Key_P};
  for (int i = 0; i < 10; ++i) same(qwerty[i], 0x10 + i);
  same(Qt::Key_BracketLeft, 0x1A);
  same(Qt::Key_BracketRight, 0x1B);
  same(Qt::Key_Backslash, 0x2B);
  same(Qt::Key_BraceLeft, 0x1A);
  same(Qt::Key_BraceRight, 0x1B);
  same(Qt::Key_Bar, 0x2B);
  same(Qt::Key_CapsLock, 0x3A);
  const int asdf[] = {Qt::Key_A, Qt::Key_S, Qt::Key_D, Qt::Key_F, Qt::Key_G,
                      Qt::Key_H, Qt::Key_J, Qt::Key_K, Qt::Key_L};
  for (int i = 0; i < 9; ++i) same(asdf[i], 0x1E + i);
  same(Qt::Key_Semicolon, 0x27);
  same(Qt::Key_Apostrophe, 0x28);
  // Return and Enter get the same pair, so the keypad modifier alone picks between the two codes.
  t[Qt::Key_Return] = {0x1C, 0x11C};
  t[Qt::Key_Enter] = {0x1C, 0x11C};
  same(Qt::Key_Colon, 0x27);
  same(Qt::Key_QuoteDbl, 0x28);
  same(Qt::Key_Shift, 0x2A);
  const int zxcv[] = {Qt::Key_Z, Qt::Key_X, Qt::Key_C, Qt::Key_V, Qt::Key_B, Qt::Key_N, Qt::Key_M};
  for (int i = 0; i < 7; ++i) same(zxcv[i], 0x2C + i);
  t[Qt::Key_Comma] = {0x33, 0x33};
  t[Qt::Key_Period] = {0x34, 0x53};
  t[Qt::Key_Slash] = {0x35, 0x135};
  same(Qt::Key_Less, 0x33);
  same(Qt::Key_Greater, 0x34);
  same(Qt::Key_Question, 0x35);
#ifdef __APPLE__
  // On Apple builds the Control and Meta codes are swapped compared with the other branch.
  same(Qt::Key_Control, 0x15B);
  same(Qt::Key_Meta, 0x1D);
#else
  // Here Qt's Control is the Ctrl key itself: left Ctrl; Meta is the Windows key.
  same(Qt::Key_Control, 0x1D);
  same(Qt::Key_Meta, 0x15B);
#endif
  same(Qt::Key_Alt, 0x38);
  same(Qt::Key_Space, 0x39);
  same(Qt::Key_Menu, 0x15D);
  // Each navigation key has an extended code without the keypad modifier and a plain code with it,
  // and that plain code is shared with a keypad digit: Insert's 0x52 is also Key_0's keypad code.
  t[Qt::Key_Insert] = {0x152, 0x52};
  t[Qt::Key_Delete] = {0x153, 0x53};
  t[Qt::Key_Home] = {0x147, 0x47};
  t[Qt::Key_End] = {0x14F, 0x4F};
  t[Qt::Key_PageUp] = {0x149, 0x49};
  t[Qt::Key_PageDown] = {0x151, 0x51};
  same(Qt::Key_Left, 0x14B);
  same(Qt::Key_Up, 0x148);
  same(Qt::Key_Right, 0x14D);
  same(Qt::Key_Down, 0x150);
  same(Qt::Key_NumLock, 0x45);
  same(Qt::Key_SysReq, 0x54);
  same(Qt::Key_Print, 0x137);
  same(Qt::Key_ScrollLock, 0x46);
  same(Qt::Key_Pause, 0x100);
  same(Qt::Key_MediaNext, 0x119);
  same(Qt::Key_MediaPrevious, 0x110);
  same(Qt::Key_MediaStop, 0x124);
  same(Qt::Key_MediaTogglePlayPause, 0x122);
  same(Qt::Key_VolumeMute, 0x120);
  same(Qt::Key_VolumeUp, 0x130);
  same(Qt::Key_VolumeDown, 0x12E);
  same(Qt::Key_LaunchMail, 0x16C);
  same(Qt::Key_Calculator, 0x121);
  same(Qt::Key_Launch0, 0x16B);
  same(Qt::Key_Search, 0x165);
  same(Qt::Key_HomePage, 0x132);
  same(Qt::Key_Back, 0x16A);
  same(Qt::Key_Forward, 0x169);
  same(Qt::Key_Stop, 0x168);
  same(Qt::Key_Refresh, 0x167);
  same(Qt::Key_Favorites, 0x166);
  return t;
}

// Every expected key is checked under four modifier sets, so Shift, Alt and Control must not
// change the result; only KeypadModifier selects the second column.
TEST(ScanCodes, EveryRowWithAndWithoutTheKeypadModifier) {
  const auto expected = expected_table();
  // The map merges duplicate keys, so this count is of distinct keys.
  ASSERT_EQ(expected.size(), 136u);  // each Qt key has exactly one row
  std::set<int> keys;
  for (const ScanCodeRow& row : g_translation_table) keys.insert(row.qt_key);
  // This counts the distinct Qt keys in the code's own table, so an extra or missing row changes
  // the count even if every lookup below passes.
  EXPECT_EQ(keys.size(), 136u);
  for (const auto& [key, e] : expected) {
    // Each failure inside the loop is tagged with the key in hex.
    SCOPED_TRACE(testing::Message() << "Qt key 0x" << std::hex << key);
    EXPECT_EQ(qtkey_to_pc_scancode(key, Qt::NoModifier), e.scan);
    EXPECT_EQ(qtkey_to_pc_scancode(key, Qt::ShiftModifier | Qt::AltModifier), e.scan);
    EXPECT_EQ(qtkey_to_pc_scancode(key, Qt::KeypadModifier), e.keypad);
    EXPECT_EQ(qtkey_to_pc_scancode(key, Qt::KeypadModifier | Qt::ControlModifier), e.keypad);
  }
}

// Spot checks, including keys with no row (F25, Key_unknown and 0), which all yield 0.
TEST(ScanCodes, NamedCases) {
  struct Row {
    int key;
    Qt::KeyboardModifiers modifiers;
    int scan;
  } rows[] = {
      {Qt::Key_1, Qt::NoModifier, 0x02},      {Qt::Key_1, Qt::KeypadModifier, 0x4F},
      {Qt::Key_Return, Qt::NoModifier, 0x1C}, {Qt::Key_Enter, Qt::KeypadModifier, 0x11C},
      {Qt::Key_Slash, Qt::KeypadModifier, 0x135}, {Qt::Key_Asterisk, Qt::NoModifier, 0x09},
      {Qt::Key_Asterisk, Qt::KeypadModifier, 0x37}, {Qt::Key_F25, Qt::NoModifier, 0},
      {Qt::Key_unknown, Qt::NoModifier, 0},   {0, Qt::NoModifier, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(qtkey_to_pc_scancode(r.key, r.modifiers), r.scan) << std::hex << r.key;
}

// A key event's scan code: on an X server the F12 key (key code 96) is F12
// whatever Qt makes of it; Ctrl+Alt+F12 arrives as the VT-switch key, which
// Qt has no code for. Every other key goes by its Qt key.
TEST(ScanCodes, KeyEvents) {
  const auto ctrl_alt = Qt::ControlModifier | Qt::AltModifier;
  struct Row {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    quint32 native;
    bool x11;
    int scan;
  } rows[] = {
      {"VtSwitchKeyOnX", 0, ctrl_alt, 96, true, 0x58},
      {"F12OnX", Qt::Key_F12, Qt::NoModifier, 96, true, 0x58},
      {"OtherQtKeyOnTheF12KeyOnX", Qt::Key_Launch0, ctrl_alt, 96, true, 0x58},
      {"VtSwitchF11StaysUnknown", 0, ctrl_alt, 95, true, 0},
      {"LetterOnX", Qt::Key_A, Qt::NoModifier, 38, true, 0x1E},
      {"KeyCode96ElsewhereIsNotF12", 0, ctrl_alt, 96, false, 0},
      {"F12Elsewhere", Qt::Key_F12, ctrl_alt, 0, false, 0x58},
  };
  // Key code 96 on an X server yields 0x58 whatever the Qt key is; 95 stays 0; when x11 is false
  // the native code is ignored and the Qt key alone decides.
  for (const Row& r : rows)
    EXPECT_EQ(key_event_scancode(r.key, r.modifiers, r.native, r.x11), r.scan) << r.name;
}

// A window's key events as sent: on an X server a release of F12 whose press
// the server took (Ctrl+Alt+F12 is its switch to virtual terminal 12) goes
// out as the press and the release; elsewhere, and after a press that came,
// a release is a release.
TEST(ScanCodes, KeyEventTranslatorSendsTheF12PressTheServerTook) {
  using Sent = KeyEventTranslator::Sent;
  const auto ctrl_alt = Qt::ControlModifier | Qt::AltModifier;
  // The translator keeps state about which presses it has seen, so the order of calls in this test
  // matters.
  KeyEventTranslator x11(true);
  EXPECT_EQ(x11.press(Qt::Key_Control, Qt::ControlModifier, 37), (Sent{{0x1D, 1}}));
  EXPECT_EQ(x11.press(Qt::Key_Alt, ctrl_alt, 64), (Sent{{0x38, 1}}));
  // This F12 release comes without a press, so it goes out as a press followed by a release.
  EXPECT_EQ(x11.release(Qt::Key_F12, ctrl_alt, 96), (Sent{{0x58, 1}, {0x58, 0}}));
  // F12 pressed and released as the server passes it on.
  EXPECT_EQ(x11.press(Qt::Key_F12, Qt::NoModifier, 96), (Sent{{0x58, 1}}));
  // This time the press was seen, so the release is sent alone.
  EXPECT_EQ(x11.release(Qt::Key_F12, Qt::NoModifier, 96), (Sent{{0x58, 0}}));
  // Another key's release without its press is a release.
  EXPECT_EQ(x11.release(Qt::Key_A, Qt::NoModifier, 38), (Sent{{0x1E, 0}}));

  // Without the X flag a release is never turned into a press-and-release pair.
  KeyEventTranslator elsewhere(false);
  EXPECT_EQ(elsewhere.release(Qt::Key_F12, ctrl_alt, 0), (Sent{{0x58, 0}}));
}

// ---- keyboard record ----

TEST(KeyboardRecord, ModifiersAndKeyTests) {
  // The first block checks the Alt state on a record that has been init()ed.
  Keyboard k;
  k.init();
  EXPECT_FALSE(k.isAltDown());
  // 312 is 56 + 0x100 and 285 is 29 + 0x100, so each modifier check below covers a code and its
  // 0x100-offset twin.
  k.setKeyboardEvent(312, 1);
  EXPECT_TRUE(k.isAltDown());
  k.setKeyboardEvent(312, 0);
  EXPECT_FALSE(k.isAltDown());
  struct Row {
    unsigned code;
    // A pointer to a member function lets one loop exercise the three modifier queries.
    bool (Keyboard::*down)() const;
  } modifiers[] = {{56, &Keyboard::isAltDown},  {312, &Keyboard::isAltDown},  {29, &Keyboard::isCtrlDown},
                   {285, &Keyboard::isCtrlDown}, {42, &Keyboard::isShiftDown}, {54, &Keyboard::isShiftDown}};
  for (const Row& r : modifiers) {
    // Each row uses a fresh Keyboard without init(), so these checks also rely on its
    // default-constructed state.
    Keyboard kb;
    kb.setKeyboardEvent(r.code, 1);
    EXPECT_TRUE((kb.*r.down)()) << r.code;
    kb.setKeyboardEvent(r.code, 0);
    EXPECT_FALSE((kb.*r.down)()) << r.code;
  }
  // Enter accepts 28 and 284 (28 + 0x100) but rejects 29; End accepts 79 and 335 (79 + 0x100).
  EXPECT_TRUE(k.isEnterKey(28) && k.isEnterKey(284) && !k.isEnterKey(0x1C + 1));
  EXPECT_TRUE(k.isEndKey(79) && k.isEndKey(335) && !k.isEndKey(80));
  EXPECT_TRUE(k.isAKey(30) && k.isBKey(48) && k.isDKey(32) && k.isF12Key(88));
  EXPECT_FALSE(k.isAKey(48) || k.isF12Key(87));
  k.setKeyboardEvent(30, 1);
  k.setKeyboardEvent(30, 1);  // a repeat counts once
  k.setKeyboardEvent(48, 1);
  // The pressed keys come back in no promised order, so they are sorted before the comparison.
  auto pressed = k.get_pressed_keys();
  std::sort(pressed.begin(), pressed.end());
  EXPECT_EQ(pressed, (QList<int>{30, 48}));
}

// ---- keyboard interception ----

struct KeySink : IKeyboardEventReceiver {
  // Each callback is logged as 'p' or 'r' with its code, so both the order and the kind of events
  // can be compared.
  std::vector<std::pair<char, unsigned>> keys;
  void keyPressEvent(unsigned code) override { keys.push_back({'p', code}); }
  void keyReleaseEvent(unsigned code) override { keys.push_back({'r', code}); }
};

TEST(KeyboardInterception, KindsReachTheReceiverAndDeactivateKeepsIt) {
  // getInstance returns one shared instance, which the next line checks by address.
  KeyboardInterceptor& interceptor = KeyboardInterceptor::getInstance();
  EXPECT_EQ(&interceptor, &KeyboardInterceptor::getInstance());
  KeySink sink;
  EXPECT_TRUE(interceptor.activate(&sink));
  EXPECT_TRUE(interceptor.processEvent(KeyboardInterceptor::KeyDown, 0x1E));
  EXPECT_TRUE(interceptor.processEvent(KeyboardInterceptor::KeyUp, 0x1E));
  EXPECT_TRUE(interceptor.processEvent(KeyboardInterceptor::SystemKeyDown, 0x38));
  EXPECT_TRUE(interceptor.processEvent(KeyboardInterceptor::SystemKeyUp, 0x38));
  // Kind 4 lies past the four named kinds; it is refused and never reaches the sink, as the log
  // check shows.
  EXPECT_FALSE(interceptor.processEvent(static_cast<KeyboardInterceptor::KeyEvent_e>(4), 0x38));
  EXPECT_EQ(sink.keys, (std::vector<std::pair<char, unsigned>>{{'p', 0x1E}, {'r', 0x1E}, {'p', 0x38}, {'r', 0x38}}));
  EXPECT_TRUE(interceptor.deactivate());
  // After the override's deactivate the receiver pointer is still set.
  EXPECT_EQ(interceptor.receiver(), &sink);  // this platform's deactivate keeps it
  // The qualified call runs the base class's deactivate instead of the override; after it,
  // processEvent returns false.
  interceptor.KeyboardInterceptor::deactivate();
  EXPECT_FALSE(interceptor.processEvent(KeyboardInterceptor::KeyDown, 1));
  // For these arguments the mapping yields 0.
  EXPECT_EQ(KeyboardInterceptorOSX::map_vkCode_to_scanCode(0x41, 0), 0u);
}

// The tap callback returns the event it was given and prints one line per event: key and flag
// events add the keycode and modifier flags in hex, and types without a name print UNKNOWN.
TEST(KeyboardInterception, EventTapDiagnostic) {
  struct Row {
    CGEventType type;
    const char* line;
  } rows[] = {
      {kCGEventKeyDown, "MyEventTapCallBack kCGEventKeyDown with keycode 2a and modifiers 100000\n"},
      {kCGEventFlagsChanged, "MyEventTapCallBack kCGEventFlagsChanged with keycode 2a and modifiers 100000\n"},
      {kCGEventLeftMouseDown, "MyEventTapCallBack kCGEventLeftMouseDown\n"},
      {kCGEventOtherMouseDragged, "MyEventTapCallBack kCGEventOtherMouseDragged\n"},
      {kCGEventTapDisabledByTimeout, "MyEventTapCallBack kCGEventTapDisabledByTimeout\n"},
      {kCGEventNull, "MyEventTapCallBack UNKNOWN\n"},
      {8, "MyEventTapCallBack UNKNOWN\n"},
      {28, "MyEventTapCallBack UNKNOWN\n"},
  };
  for (const Row& r : rows) {
    // Each event carries keycode 0x2a and flags 0x100000, which reappear in hex in the key lines;
    // each event is released after its row.
    CGEventRef event = quartz_event_create(r.type, 0x2a, 0x100000);
    // Stdout is captured only around the callback, so each row's text is compared by itself.
    testing::internal::CaptureStdout();
    EXPECT_EQ(MyEventTapCallBack(nullptr, r.type, event, nullptr), event);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), r.line);
    quartz_event_release(event);
  }
}

// ---- mouse ----

TEST(MouseInput, Scaling) {
  struct Row {
    unsigned coordinate;
    int extent;
    unsigned out;
  } rows[] = {
      {960, 1920, 32767},  {0, 1920, 0},           {1919, 1920, 65500},   {1920, 1920, 65535},
      {5000, 1920, 65535}, {4294967295u, 1920, 65535},  // 64-bit: no overflow
      {700, 0, 700},       {700, -5, 700},          {1, 1, 65535},         {100, 2147483647, 0},
  };
  // The rows fit coordinate × 65535 / extent, truncated and capped at 65535: 960 over 1920 gives
  // 32767, 1919 gives 65500, and 100 over INT_MAX gives 0; an extent of zero or less passes the
  // coordinate through unchanged.
  for (const Row& r : rows)
    EXPECT_EQ(mouse_input::scale(r.coordinate, r.extent), r.out) << r.coordinate << " over " << r.extent;
}

TEST(MouseInput, WheelAndButtons) {
  // The sign is inverted: a positive delta gives -1, a negative one gives 1, and zero gives 0.
  EXPECT_EQ(mouse_input::wheel_direction(120), -1);
  EXPECT_EQ(mouse_input::wheel_direction(-240), 1);
  EXPECT_EQ(mouse_input::wheel_direction(0), 0);
  struct Row {
    unsigned window, host;
  } rows[] = {{0, 0}, {1, 1}, {2, 4}, {4, 2}, {3, 5}, {8, 8}, {16, 16}, {31, 31}, {6, 6}};
  for (const Row& r : rows) EXPECT_EQ(mouse_input::host_buttons(r.window), r.host) << r.window;
}

// ---- cursor shapes ----

std::vector<uint8_t> masks(int height, int and_stride, uint8_t and_byte, int xor_stride, uint8_t xor_byte) {
  // Builds the layout the converter reads: the AND plane (height × and_stride bytes) followed
  // directly by the XOR plane.
  std::vector<uint8_t> bytes(static_cast<size_t>(height * and_stride), and_byte);
  bytes.insert(bytes.end(), static_cast<size_t>(height * xor_stride), xor_byte);
  return bytes;
}

sZORV_KOVRA_CLIENT_CURSOR_SHAPE_DATA shape(uint32_t format, int w, int h, int and_bpp, int xor_bpp,
                                           const std::vector<uint8_t>& pixels) {
  // The hot spot is fixed at (3, 4); pixels only points into the caller's vector, which must
  // outlive the conversion.
  sZORV_KOVRA_CLIENT_CURSOR_SHAPE_DATA s{};
  s.format = format;
  s.hot_x = 3;
  s.hot_y = 4;
  // The sizes and depths are narrowed to single bytes, so callers keep them under 256.
  s.width = static_cast<uint8_t>(w);
  s.height = static_cast<uint8_t>(h);
  s.and_bpp = static_cast<uint8_t>(and_bpp);
  s.xor_bpp = static_cast<uint8_t>(xor_bpp);
  s.pixels = pixels.data();
  return s;
}

// Only the first width columns of each row are checked, and a pixel counts as set when its index
// is 1.
bool all_bits(const QImage& image, int width, bool set) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < width; ++x)
      if ((image.pixelIndex(x, y) == 1) != set) return false;
  return true;
}

TEST(CursorShapes, MonochromeMasks) {
  // All AND bits 0 (opaque), XOR 0: black everywhere, fully masked.
  const auto opaque = masks(32, 4, 0x00, 4, 0x00);
  // Format 1 with 1-bit planes; 4-byte lines hold the 32 pixels of each row.
  CursorImages c = convert_shape_to_image(shape(1, 32, 32, 1, 1, opaque));
  ASSERT_TRUE(c.has_cursor);
  EXPECT_EQ(c.image.format(), QImage::Format_Mono);
  EXPECT_EQ(c.image.size(), QSize(32, 32));
  // Colour index 0 is white and index 1 is black, so an image of all ones is all black.
  EXPECT_EQ(c.image.color(0), qRgb(255, 255, 255));
  EXPECT_EQ(c.image.color(1), qRgb(0, 0, 0));
  EXPECT_TRUE(all_bits(c.image, 32, true));
  ASSERT_FALSE(c.mask.isNull());
  // In the mask, index 1 marks a pixel that is drawn.
  EXPECT_TRUE(all_bits(c.mask, 32, true));
  // All AND bits 1 (transparent), XOR 0: nothing set in either.
  const auto clear = masks(32, 4, 0xff, 4, 0x00);
  c = convert_shape_to_image(shape(1, 32, 32, 1, 1, clear));
  ASSERT_TRUE(c.has_cursor);
  EXPECT_TRUE(all_bits(c.image, 32, false));
  EXPECT_TRUE(all_bits(c.mask, 32, false));
  // Opaque and XOR 1: white.
  const auto white = masks(32, 4, 0x00, 4, 0xff);
  c = convert_shape_to_image(shape(1, 32, 32, 1, 1, white));
  // XOR 1 with AND 0 turns every pixel to index 0, white, while all of them remain masked in.
  EXPECT_TRUE(all_bits(c.image, 32, false));
  EXPECT_TRUE(all_bits(c.mask, 32, true));
}

TEST(CursorShapes, NarrowMonochromeShapeOnlyTouchesItsColumns) {
  // 20 wide: lines padded to 32 bits; the padding columns stay transparent.
  const auto opaque = masks(5, 4, 0x00, 4, 0x00);
  CursorImages c = convert_shape_to_image(shape(1, 20, 5, 1, 1, opaque));
  ASSERT_TRUE(c.has_cursor);
  // The image keeps the padded width of 32.
  EXPECT_EQ(c.image.width(), 32);
  EXPECT_TRUE(all_bits(c.mask, 20, true));
  // Columns 20 to 31 must stay out of the mask.
  for (int x = 20; x < 32; ++x) EXPECT_EQ(c.mask.pixelIndex(x, 0), 0) << x;
}

TEST(CursorShapes, ColourAndThirtyTwoBitXor) {
  // Three by two pixels at 4 bytes each, stored in blue, green, red, alpha order.
  std::vector<uint8_t> argb(4 * 3 * 2);
  for (size_t i = 0; i < argb.size(); i += 4) {
    argb[i] = 0x30;      // blue
    argb[i + 1] = 0x20;  // green
    argb[i + 2] = 0x10;  // red
    argb[i + 3] = 0xff;  // alpha
  }
  // Format 0 with both depths 0 is read as colour pixels; the result has no mask.
  CursorImages c = convert_shape_to_image(shape(0, 3, 2, 0, 0, argb));
  ASSERT_TRUE(c.has_cursor);
  EXPECT_EQ(c.image.size(), QSize(3, 2));
  EXPECT_EQ(c.image.pixel(2, 1), qRgba(0x10, 0x20, 0x30, 0xff));
  EXPECT_TRUE(c.mask.isNull());

  // A 32-bit XOR mask 20 wide: the real width and 80-byte lines, never a
  // 32-wide image read past each line (the buffer holds exactly the masks).
  const int w = 20, h = 3, and_stride = 4, xor_stride = 80;
  std::vector<uint8_t> pixels(static_cast<size_t>(h * and_stride), 0);
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) {
      // The blue value is row × 40 + x, which is different for each pixel and at most 2 × 40 + 19
      // = 99, so it fits in a byte and shows where a pixel was read from.
      const uint8_t v = static_cast<uint8_t>(r * 40 + x);
      pixels.insert(pixels.end(), {v, 0, 0, 0xff});
    }
  // 3 × 4 + 3 × 80 = 252 bytes, with nothing beyond the two planes.
  ASSERT_EQ(pixels.size(), static_cast<size_t>(h * and_stride + h * xor_stride));
  c = convert_shape_to_image(shape(1, w, h, 1, 32, pixels));
  ASSERT_TRUE(c.has_cursor);
  EXPECT_FALSE(c.image.isNull());
  EXPECT_EQ(c.image.size(), QSize(w, h));
  // Pixel (19, 2) has to come from the last entry of the third 80-byte line.
  EXPECT_EQ(qBlue(c.image.pixel(19, 2)), 2 * 40 + 19);
  EXPECT_TRUE(c.mask.isNull());
}

TEST(CursorShapes, ShapesWithoutACursor) {
  // Thirty-two rows of 32-byte lines in both planes, zero-filled, which is more than any case
  // below can read.
  const auto bytes = masks(32, 32, 0, 32, 0);
  EXPECT_FALSE(convert_shape_to_image(shape(1, 32, 32, 8, 1, bytes)).has_cursor);  // AND depth not 1
  EXPECT_FALSE(convert_shape_to_image(shape(1, 32, 32, 1, 8, bytes)).has_cursor);  // XOR depth 8
  EXPECT_FALSE(convert_shape_to_image(shape(2, 32, 32, 1, 1, bytes)).has_cursor);  // unknown format
  EXPECT_FALSE(convert_shape_to_image(shape(0, 0, 32, 0, 0, bytes)).has_cursor);   // no width
  // The shape is otherwise valid, so only the null pointer keeps it from giving a cursor.
  auto no_pixels = shape(0, 4, 4, 0, 0, bytes);
  no_pixels.pixels = nullptr;
  EXPECT_FALSE(convert_shape_to_image(no_pixels).has_cursor);
}

}  // namespace
