// main() for GoogleTest programs that need a Qt application object: widgets,
// QML and event pumping work in every test. The offscreen platform is the
// default so that tests run without a display; a test run under Xvfb sets
// QT_QPA_PLATFORM=xcb itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "qt_platform_leaks.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_QUICK_BACKEND", "software", 0);
  ::testing::InitGoogleMock(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
