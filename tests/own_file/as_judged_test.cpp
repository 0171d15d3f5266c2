// A reader that opens a file by name (the settings library) reads it after
// the rule judged it: what it finds then must be what was judged, the same
// file (or still none) in the same folders. Each row changes one thing
// between the judgement and the comparison, below a folder of the test's own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "own_file.h"

namespace as_judged_test {

struct JudgedRow {
  const char* name;
  bool file_there;  // before the judgement
  enum Change { kNone, kFileReplaced, kFileMade, kFileRemoved, kFolderReplaced } change;
  bool same;
};
void PrintTo(const JudgedRow& row, std::ostream* os) { *os << row.name; }

class AsJudged : public ::testing::TestWithParam<JudgedRow> {
 protected:
  void SetUp() override {
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    m_top = std::string(home) + "/as_judged";
    ASSERT_EQ(::mkdir(m_top.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(folder().c_str(), 0700), 0);
  }
  void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + m_top + "'").c_str()), 0); }
  std::string folder() const { return m_top + "/Vorlane"; }
  std::string file() const { return folder() + "/settings.conf"; }
  static void write(const std::string& path) { std::ofstream(path) << "[General]\n"; }
  std::string m_top;
};

TEST_P(AsJudged, IsWhatWasJudged) {
  const JudgedRow& row = GetParam();
  if (row.file_there) write(file());
  const std::vector<own_file::Judged> judged = own_file::claim_and_judge({file()}, 1 << 20);
  ASSERT_EQ(judged.size(), 1u);
  ASSERT_EQ(judged[0].verdict.outcome,
            row.file_there ? own_file::Outcome::kUsable : own_file::Outcome::kMissing)
      << judged[0].verdict.reason;

  switch (row.change) {
    case JudgedRow::kFileReplaced:
      write(file() + ".new");
      ASSERT_EQ(::rename((file() + ".new").c_str(), file().c_str()), 0);
      break;
    case JudgedRow::kFileMade:
      write(file());
      break;
    case JudgedRow::kFileRemoved:
      ASSERT_EQ(::unlink(file().c_str()), 0);
      break;
    case JudgedRow::kFolderReplaced: {
      // Another folder under the name, holding a file under the same name.
      const std::string other = m_top + "/other";
      ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
      if (row.file_there) write(other + "/settings.conf");
      ASSERT_EQ(::rename(folder().c_str(), (m_top + "/old").c_str()), 0);
      ASSERT_EQ(::rename(other.c_str(), folder().c_str()), 0);
      break;
    }
    case JudgedRow::kNone:
      break;
  }
  const own_file::Verdict verdict = own_file::as_judged(judged);
  if (row.same) {
    EXPECT_EQ(verdict.outcome, own_file::Outcome::kUsable) << verdict.reason;
  } else {
    EXPECT_EQ(verdict.outcome, own_file::Outcome::kRefused);
    EXPECT_EQ(verdict.reason, file() + " changed while it was read");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AsJudged,
    ::testing::Values(JudgedRow{"file_left_as_it_was", true, JudgedRow::kNone, true},
                      JudgedRow{"no_file_still", false, JudgedRow::kNone, true},
                      JudgedRow{"file_replaced", true, JudgedRow::kFileReplaced, false},
                      JudgedRow{"file_made", false, JudgedRow::kFileMade, false},
                      JudgedRow{"file_removed", true, JudgedRow::kFileRemoved, false},
                      JudgedRow{"folder_replaced", true, JudgedRow::kFolderReplaced, false},
                      // Without a file too: the folder judged is gone.
                      JudgedRow{"folder_replaced_without_a_file", false, JudgedRow::kFolderReplaced,
                                false}),
    [](const ::testing::TestParamInfo<JudgedRow>& info) { return std::string(info.param.name); });

}  // namespace as_judged_test
