// Qt 5.15's platform plug-ins (offscreen, xcb) keep their screens, cursor
// and services (and Qt Quick its picture cache) after the application object
// is gone, which LeakSanitizer
// reports at exit. Include this header in exactly one source file of a test
// program that makes a Qt application object: it tells LeakSanitizer to pass
// over allocations made while Qt builds its platform integration, and to
// record whole allocation stacks so that such allocations can be recognised
// (Qt's libraries are built without frame pointers). Other leaks are still
// reported.
#pragma once

extern "C" {
// Read only by sanitizer builds; harmless elsewhere.
__attribute__((used)) const char* __lsan_default_suppressions() {
  return "leak:QGuiApplicationPrivate::createPlatformIntegration\n"
         "leak:libqoffscreen.so\n"
         "leak:libqxcb.so\n"
         "leak:libQt5XcbQpa.so\n"
         // Qt Quick's picture cache and the software scene graph's textures
         // made from it outlive the application object.
         "leak:QQuickPixmap::load\n"
         "leak:QSGRenderContext::textureForFactory\n";
}
__attribute__((used)) const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
}
