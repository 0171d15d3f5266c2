// What the client makes keeps only what its mode says, whatever the list for
// new files of the folder it is made in: no entry for another account in
// its access list (where the mode's mask holds it back today, the next
// change of the mode would let it through), and, for a folder, no list for
// new files of its own that would hand such entries on to what is made in
// it. Each row makes one name in a folder whose list for new files lets
// another account (a number no account has) read, write and enter.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "access_list.h"
#include "open_folder.h"
#include "own_file.h"

namespace made_to_mode_test {

constexpr unsigned kOther = 4243;

// The mode of `path`, then the lists it carries beyond its mode.
std::string mode_and_lists(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "none";
  std::ostringstream text;
  text << std::oct << (st.st_mode & 07777);
  if (::lgetxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) >= 0) {
    text << " with an access list";
  }
  if (::lgetxattr(path.c_str(), "system.posix_acl_default", nullptr, 0) >= 0) {
    text << " with a list for new files";
  }
  return text.str();
}

struct MadeRow {
  const char* name;
  // How the name is made in the folder: claimed by a reader below a shared
  // folder (the folder on the way, or the file itself), or made with mkdir
  // and kept to its mode through the descriptor.
  enum How { kClaimedFolder, kClaimedFile, kFolderKeptThroughItsDescriptor } how;
  const char* made;  // the mode and lists of what was made
};
void PrintTo(const MadeRow& row, std::ostream* os) { *os << row.name; }

class MadeToMode : public ::testing::TestWithParam<MadeRow> {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_open.error(), "");
    // Outside the home, and shared: every account may add names to it.
    m_folder = m_open.path() + "/shared";
    ASSERT_EQ(::mkdir(m_folder.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(m_folder.c_str(), 01777), 0);
    const std::string error = test_support::set_access_list(
        m_folder, {{test_support::AccessEntry::kUser, kOther, 7}}, -1, true);
    if (!error.empty()) GTEST_SKIP() << "no list for new files here: " << error;
  }
  test_support::OpenFolder m_open;
  std::string m_folder;
};

TEST_P(MadeToMode, KeepsOnlyWhatItsModeSays) {
  const MadeRow& row = GetParam();
  const std::string made = m_folder + "/made";
  switch (row.how) {
    case MadeRow::kClaimedFolder: {
      const own_file::Verdict verdict =
          own_file::claim_and_judge({made + "/settings.conf"}, 1 << 20).back().verdict;
      EXPECT_EQ(verdict.outcome, own_file::Outcome::kMissing) << verdict.reason;
      break;
    }
    case MadeRow::kClaimedFile: {
      const own_file::Verdict verdict = own_file::claim_and_judge({made}, 1 << 20).back().verdict;
      EXPECT_EQ(verdict.outcome, own_file::Outcome::kUsable) << verdict.reason;
      break;
    }
    case MadeRow::kFolderKeptThroughItsDescriptor: {
      ASSERT_EQ(::mkdir(made.c_str(), 0700), 0);
      const int fd = ::open(made.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(fd, 0) << std::strerror(errno);
      std::string error;
      EXPECT_TRUE(own_file::keep_to_mode(fd, error)) << error;
      ::close(fd);
      break;
    }
  }
  EXPECT_EQ(mode_and_lists(made), row.made);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MadeToMode,
    ::testing::Values(MadeRow{"claimed_folder", MadeRow::kClaimedFolder, "700"},
                      MadeRow{"claimed_file", MadeRow::kClaimedFile, "600"},
                      MadeRow{"folder_kept_through_its_descriptor",
                              MadeRow::kFolderKeptThroughItsDescriptor, "700"}),
    [](const ::testing::TestParamInfo<MadeRow>& info) { return std::string(info.param.name); });

}  // namespace made_to_mode_test
