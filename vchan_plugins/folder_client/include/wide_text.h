// UTF-16 <-> UTF-8 for every path and name that crosses the channel.
#ifndef VCHAN_PLUGINS_FOLDER_CLIENT_WIDE_TEXT_H
#define VCHAN_PLUGINS_FOLDER_CLIENT_WIDE_TEXT_H

#include <string>

#include "win32_types.h"

// A wide string of the plug-in: UTF-16 code units, as on Windows.
typedef std::basic_string<WCHAR> WideString;

// Throws utf8::invalid_utf16 ("Invalid UTF-16") for an unpaired surrogate.
std::string WideToUtf8(const WideString& text);
// Throws utf8::invalid_utf8 ("Invalid UTF-8") for bytes that are not UTF-8.
WideString Utf8ToWide(const std::string& text);

#endif  // VCHAN_PLUGINS_FOLDER_CLIENT_WIDE_TEXT_H
