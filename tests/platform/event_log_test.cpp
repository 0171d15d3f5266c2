#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "log_capture.h"

TEST(EventLog, FormatsPrintfStyleAndKeepsCategoryLevelCode) {
  test_support::LogCapture capture;
  mZORV_EVENT_LOG_MESSAGE(134, 4, 0, "ENTRY: %s", "void f()");
  mZORV_EVENT_LOG_MESSAGE(0, 1, -500, "%s failed: %d", "load", 7);
  auto entries = capture.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].category, 134);
  EXPECT_EQ(entries[0].level, 4);
  EXPECT_EQ(entries[0].text, "ENTRY: void f()");
  EXPECT_EQ(entries[1].code, -500);
  EXPECT_EQ(entries[1].text, "load failed: 7");
}

TEST(EventLog, WritesEachLineToTheChosenFile) {
  std::string path = ::testing::TempDir() + "event_log_test.log";
  std::remove(path.c_str());
  zorv_event::set_log_file(path);
  mZORV_EVENT_LOG_MESSAGE(0, 2, 0, "status: %s\n", "Connecting");
  mZORV_EVENT_LOG_MESSAGE(0, 2, 0, "second");
  zorv_event::set_log_file(std::string());
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("cat=0 lvl=2 code=0 status: Connecting\n"), std::string::npos);
  EXPECT_NE(text.str().find("second\n"), std::string::npos);
}

TEST(EventLog, ManyThreadsLoseNoLine) {
  test_support::LogCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) mZORV_EVENT_LOG_MESSAGE(134, 3, 0, "t%d i%d", t, i);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(capture.entries().size(), 1600u);
}
