// Registers the compiled-in pictures and translation catalogues of the widget
// dialogs. View_Qt does it itself; programs and tests that make dialogs
// without a View_Qt call it once first.
#pragma once

void init_skin_qt_resources();
