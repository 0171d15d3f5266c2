#include "skin_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void init_resources_once() {
  Q_INIT_RESOURCE(bitmaps);
  Q_INIT_RESOURCE(localization);
}

void init_skin_qt_resources() {
  static const bool done = (init_resources_once(), true);
  (void)done;
}
