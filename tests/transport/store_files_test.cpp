// The files the certificate store makes in the home, the store itself
// (written as a temporary beside it and renamed into place) and its lock
// file, keep only what their modes say, whatever the home's list for new
// files: no entry of that list stays with them, and the owning group has no
// more than the mode asked for, even where the list's mask let more through
// than the list gave it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>

#include <ostream>
#include <sstream>
#include <string>

#include "access_list.h"
#include "certificate_store.h"
#include "temp_home.h"

// Named: the unity build puts the test programs' files side by side.
namespace store_files_test {

struct MadeRow {
  const char* name;
  const char* file;  // in the home
  mode_t listed;     // the home's mode when its list for new files is set: its group's and others'
};
void PrintTo(const MadeRow& row, std::ostream* os) { *os << row.name; }

class StoreFiles : public ::testing::TestWithParam<MadeRow> {
 protected:
  test_support::TempHome m_home;
};

TEST_P(StoreFiles, KeepOnlyWhatTheirModesSay) {
  const MadeRow& row = GetParam();
  const std::string home = m_home.path();
  // The home's list for new files lets bob write; its owning group's and
  // others' entries are what the home's mode says as it is set.
  ASSERT_EQ(::chmod(home.c_str(), row.listed), 0);
  const std::string skipped =
      test_support::set_access_list(home, {{test_support::AccessEntry::kUser, 4243, 7}}, -1, true);
  ASSERT_EQ(::chmod(home.c_str(), 0700), 0);
  if (!skipped.empty()) GTEST_SKIP() << skipped;

  Security::certificate_store store;
  ASSERT_TRUE(store.store());

  const std::string path = home + "/" + row.file;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
  std::ostringstream said;
  said << std::oct << (st.st_mode & 07777);
  if (::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) >= 0) {
    said << " with an access list";
  }
  EXPECT_EQ(said.str(), "600") << "the mode of " << row.file;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StoreFiles,
    ::testing::Values(
        MadeRow{"store_in_a_home_whose_list_for_new_files_lets_another_write", ".cert_store", 0755},
        MadeRow{"store_in_a_home_whose_list_for_new_files_gives_its_group_nothing", ".cert_store",
                0700},
        MadeRow{"lock_file_in_a_home_whose_list_for_new_files_lets_another_write",
                ".cert_store.lock", 0755},
        MadeRow{"lock_file_in_a_home_whose_list_for_new_files_gives_its_group_nothing",
                ".cert_store.lock", 0700}),
    [](const ::testing::TestParamInfo<MadeRow>& info) { return std::string(info.param.name); });

}  // namespace store_files_test
