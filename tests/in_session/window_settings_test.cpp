// The windowed session window keeps its geometry in the program's settings
// file under the rule that file is read and written by: a file others may
// have put there (one others may change, a FIFO) gives the window nothing to
// restore and takes nothing from it, and says so in one log line. A FIFO is
// never waited on: the window comes at once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QByteArray>
#include <QFile>
#include <QSettings>

#include <memory>
#include <string>

#include "background_window.h"
#include "log_capture.h"
#include "temp_home.h"

namespace {

std::string read_all(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

struct RefusedRow {
  const char* name;
  bool fifo;  // else a file others may change, holding a saved geometry
};
void PrintTo(const RefusedRow& row, std::ostream* os) { *os << row.name; }

class RefusedWindowSettings : public testing::TestWithParam<RefusedRow> {
 protected:
  test_support::TempHome home;
};

TEST_P(RefusedWindowSettings, RestoreNothingAndKeepNothing) {
  const std::string file = QSettings("Vorlane", "Vorlane Kovra Client").fileName().toStdString();
  const QRect saved(40, 50, 500, 400);
  if (GetParam().fifo) {
    ASSERT_EQ(::mkdir(file.substr(0, file.find_last_of('/')).c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  } else {
    {  // a geometry saved while the file was the user's alone
      BackgroundWindow before(0, false, false, false, nullptr, nullptr);
      before.setGeometry(saved);
      before.close();
    }
    ASSERT_NE(read_all(file).find("geometry"), std::string::npos);
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
  }
  const std::string content = GetParam().fifo ? std::string() : read_all(file);

  test_support::LogCapture log;
  BackgroundWindow w(0, false, false, false, nullptr, nullptr);
  EXPECT_NE(w.geometry(), saved) << "restored from a refused file";
  w.setGeometry(QRect(60, 70, 300, 200));
  w.close();               // saves on close
  w.go_fullscreen_slot();  // and on going full screen

  struct stat st {};
  ASSERT_EQ(::lstat(file.c_str(), &st), 0);
  if (GetParam().fifo) {
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
  } else {
    EXPECT_EQ(read_all(file), content) << "a refused file was written";
  }
  int refusals = 0;
  for (const auto& entry : log.entries()) {
    if (entry.text.find("settings file refused (" + file) != std::string::npos) ++refusals;
  }
  EXPECT_EQ(refusals, 1) << "the refusal is logged once";
}

INSTANTIATE_TEST_SUITE_P(Rows, RefusedWindowSettings,
                         testing::Values(RefusedRow{"file_others_may_change", false},
                                         RefusedRow{"fifo", true}),
                         [](const testing::TestParamInfo<RefusedRow>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
