// A View_Qml per test over settings in a temporary home. The View is the
// application object, and Qt Quick cannot start again in a process whose
// first application object is gone: ctest runs every case in a process of
// its own, and a second case in the same process is skipped.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "qt_warnings.h"
#include "settings_manager.h"
#include "temp_home.h"
#include "view_qml.h"

namespace skin_qml_test {

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int views_made = 0;
    if (views_made++ > 0) GTEST_SKIP() << "one View_Qml per process: run each case on its own (as ctest does)";
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_QUICK_BACKEND", "software", 0);
    settings = std::make_unique<SettingsManager>();
    view = std::make_unique<View_Qml>(argc, argv, "", *settings);
  }

  // A page shown, changed or closed with a QML warning fails the test.
  void TearDown() override {
    EXPECT_TRUE(qt_warnings.qml().isEmpty()) << qt_warnings.qml().join('\n').toStdString();
  }

  void pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

  QtWarnings qt_warnings;
  test_support::TempHome home;
  int argc = 1;
  char arg0[16] = "skin_qml_test";
  char* argv[2] = {arg0, nullptr};
  std::unique_ptr<SettingsManager> settings;
  std::unique_ptr<View_Qml> view;
};

}  // namespace skin_qml_test
