// The calling thread's last error, as every failing call of the stand-in
// leaves it.
#ifndef VCHAN_PLUGINS_WIN32_WIN32_ERRORS_H
#define VCHAN_PLUGINS_WIN32_WIN32_ERRORS_H

#include "win32_types.h"

DWORD GetLastError();
void SetLastError(DWORD errorCode);

#endif  // VCHAN_PLUGINS_WIN32_WIN32_ERRORS_H
