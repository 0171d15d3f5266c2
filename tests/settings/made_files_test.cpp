// The settings file and folders the client makes are never open to another
// account while it writes them, whatever the umask: every opening of a file
// below the settings folder is held until its mode and its folders' modes
// are seen (open_watch.h). A file or folder made with the umask's modes and
// lowered only after it was written would let another member of a group the
// umask lets write open it in between and keep it open. Nor does a file the
// client makes keep what its folder's list for new files says beyond its
// mode, and nothing beside the file makes a write wait.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QSettings>
#include <QString>

#include <sstream>
#include <string>
#include <vector>

#include "access_list.h"
#include "as_account.h"
#include "log_capture.h"
#include "open_watch.h"
#include "replaced.h"
#include "settings_manager.h"
#include "temp_home.h"

namespace {

struct MadeRow {
  enum Found { kNothing, kFileOfMode0664, kLockFifo };
  // The lists for new files a row's folder may have: none, one that lets bob write
  // (the owning group's and others' entries as the folder's mode), or one
  // that lets bob write and gives the owning group and others nothing.
  enum ForNewFiles { kNone, kBobWrites, kBobWritesGroupNothing };
  const char* name;
  test_support::GroupOfAlice group;
  const char* existing;       // a folder of alice's (0755) below the settings folder, or ""
  ForNewFiles for_new_files;  // that folder's access list for new files (above)
  const char* below;          // where the settings folder is moved, below its place, or ""
  const char* modes;          // then, the folders' below the settings folder and the file's
  Found found = kNothing;     // alice's, in that folder before the run (a file holding no setting)
};
void PrintTo(const MadeRow& row, std::ostream* os) { *os << row.name; }

class MadeSettingsFiles : public ::testing::TestWithParam<MadeRow> {
 protected:
  void SetUp() override {
    const std::string why_not = test_support::why_no_account_runs();
    if (!why_not.empty()) GTEST_SKIP() << why_not;
    ASSERT_EQ(::chmod(m_home.path().c_str(), 0755), 0);  // alice reaches her settings
  }
  test_support::TempHome m_home;
};

std::string octal(mode_t mode) {
  std::ostringstream text;
  text << std::oct << (mode & 07777);
  return text.str();
}

TEST_P(MadeSettingsFiles, AreNeverOpenToOthersWhileWritten) {
  const MadeRow& row = GetParam();
  const test_support::TwoAccounts accounts = test_support::two_accounts(row.group);
  const std::string root = m_home.user_settings_dir().toStdString();
  const std::string settings = root + row.below;
  const std::string file =
      settings + "/Vorlane/" + SettingsManager::kConnectionApplication + ".conf";

  test_support::OpenWatch watch;
  const auto prepare = [&](test_support::AccountRun& run) {
    run.skipped = watch.start(root, accounts.alice, accounts.alices_group);
    if (!run.skipped.empty() || !*row.existing) return;
    const std::string folder = root + row.existing;
    const std::string found = row.found == MadeRow::kLockFifo ? file + ".lock" : file;
    if (::mkdir(folder.c_str(), 0755) != 0 ||
        ::chown(folder.c_str(), accounts.alice, accounts.alices_group) != 0) {
      run.failed = "cannot make " + folder;
    } else if (row.found != MadeRow::kNothing &&
               ((row.found == MadeRow::kLockFifo
                     ? ::mkfifo(found.c_str(), 0644)
                     : ::close(::open(found.c_str(), O_WRONLY | O_CREAT, 0664))) != 0 ||
                ::chmod(found.c_str(), row.found == MadeRow::kLockFifo ? 0644 : 0664) != 0 ||
                ::chown(found.c_str(), accounts.alice, accounts.alices_group) != 0)) {
      run.failed = "cannot make " + found;
    } else if (row.for_new_files != MadeRow::kNone) {
      // The list's owning group and others take the folder's mode as it is set.
      const mode_t listed = row.for_new_files == MadeRow::kBobWrites ? 0755 : 0700;
      if (::chmod(folder.c_str(), listed) != 0) run.failed = "cannot change " + folder;
      run.skipped = test_support::set_access_list(
          folder, {{test_support::AccessEntry::kUser, 4243, 7}}, -1, true);
      if (::chmod(folder.c_str(), 0755) != 0) run.failed = "cannot change " + folder;
    }
  };
  // The servers read back and the modes made, then every opening that the
  // group or others could have opened for writing.
  const auto body = [&] {
    ::umask(002);
    if (*row.below) {
      QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                         QString::fromStdString(settings));
    }
    test_support::LogCapture log;
    SettingsManager().set_mru_server_list({"kept.example"});
    std::string said;
    for (const std::string& server : SettingsManager().mru_server_list()) said += server;
    const std::vector<test_support::Opening> openings = watch.stop();
    std::string modes;
    for (std::string at = file; at.size() > root.size(); at.resize(at.find_last_of('/'))) {
      struct stat st {};
      std::string mode = ::stat(at.c_str(), &st) == 0 ? octal(st.st_mode) : "none";
      // A folder's lists beyond its mode: the one that decides who may
      // open it, and the one that what is made in it takes.
      if (at != file && ::getxattr(at.c_str(), "system.posix_acl_access", nullptr, 0) >= 0)
        mode += "+acl";
      if (at != file && ::getxattr(at.c_str(), "system.posix_acl_default", nullptr, 0) >= 0)
        mode += "+default";
      modes = mode + (modes.empty() ? "" : " " + modes);
    }
    said += " " + modes;
    if (::getxattr(file.c_str(), "system.posix_acl_access", nullptr, 0) >= 0)
      said += " with an access list";
    bool watched = row.found == MadeRow::kFileOfMode0664;
    for (const test_support::Opening& opening : openings) {
      // The library's lock file holds no setting, only who locks the file.
      const bool lock =
          opening.path.size() > 5 && opening.path.compare(opening.path.size() - 5, 5, ".lock") == 0;
      watched = watched || opening.path.find(".conf") != std::string::npos;
      // A group-writable file of alice's private group is hers alone; what
      // counts there is the list the file ends with.
      if (!lock && row.found != MadeRow::kFileOfMode0664 && test_support::open_to_others(opening)) {
        said += "\nopen to others: " + opening.path + " " + octal(opening.mode);
        for (const mode_t folder : opening.folders) said += " " + octal(folder);
      }
    }
    if (!watched) said += "\nno opening of the settings file seen";
    for (const auto& entry : log.entries()) {
      if (entry.text.find("settings") == std::string::npos) continue;
      std::string text = entry.text;
      for (const auto& [path, word] :
           {std::make_pair(file, "FILE"), std::make_pair(root, "ROOT")}) {
        text = test_support::replaced(text, path, word);
      }
      said += "\n" + text;
    }
    return said;
  };
  const test_support::AccountRun run = test_support::run_as_account(
      accounts.alice, accounts.alices_group, accounts.databases, body, 60, prepare);
  if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
  ASSERT_EQ(run.failed, "");
  // Where nothing is written, no server is read back.
  EXPECT_EQ(run.result,
            (row.found == MadeRow::kNothing ? "kept.example " : " ") + std::string(row.modes))
      << "the servers read back, the modes of the folders below the settings folder and the "
         "file's, and no opening open to others";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MadeSettingsFiles,
    ::testing::Values(
        MadeRow{"folder_and_file_of_a_private_group", test_support::GroupOfAlice::kPrivate, "",
                MadeRow::kNone, "", "700 644"},
        MadeRow{"folder_and_file_of_a_shared_group", test_support::GroupOfAlice::kSharedAsPrimary,
                "", MadeRow::kNone, "", "700 644"},
        MadeRow{"file_in_a_folder_of_a_shared_group", test_support::GroupOfAlice::kSharedAsPrimary,
                "/Vorlane", MadeRow::kNone, "", "755 644"},
        // The file keeps no entry for bob from the folder's list for new
        // files, neither as made nor as the library writes it anew: its
        // mode says who may open it, and alice reads it back.
        MadeRow{"file_in_a_folder_whose_list_for_new_files_lets_another_write",
                test_support::GroupOfAlice::kPrivate, "/Vorlane", MadeRow::kBobWrites, "",
                "755+default 644"},
        // Nor does the owning group gain what the list's mask let through
        // where the list gave it nothing: the mode says what the list did.
        MadeRow{"file_in_a_folder_whose_list_for_new_files_gives_its_group_nothing",
                test_support::GroupOfAlice::kPrivate, "/Vorlane", MadeRow::kBobWritesGroupNothing,
                "", "755+default 600"},
        // The library's new file would take the group-writable mode and,
        // through it, bob's entry: nothing is written.
        MadeRow{
            "group_writable_file_in_a_folder_whose_list_for_new_files_lets_another_write",
            test_support::GroupOfAlice::kPrivate, "/Vorlane", MadeRow::kBobWrites, "",
            "755+default 664\nset_mru_server_list: settings store FILE cannot be written "
            "(ROOT/Vorlane's list for new files lets bob write); nothing written.",
            MadeRow::kFileOfMode0664},
        // The library would wait for ever to read who holds a lock that is
        // a FIFO: nothing is written, at once.
        MadeRow{"lock_file_that_is_a_fifo", test_support::GroupOfAlice::kPrivate, "/Vorlane",
                MadeRow::kNone, "",
                "755 644\nset_mru_server_list: settings store FILE cannot be written (FILE.lock is "
                "not a regular file); nothing written.",
                MadeRow::kLockFifo},
        MadeRow{"folders_on_the_way_of_a_shared_group",
                test_support::GroupOfAlice::kSharedAsPrimary, "", MadeRow::kNone, "/.config/more",
                "700 700 700 644"},
        // The folders made below one whose list for new files lets bob
        // write keep neither his entry (held back by their modes now, let
        // through by the next change of a mode) nor the list, which would
        // hand it on to what is made in them.
        MadeRow{"folders_made_in_a_folder_whose_list_for_new_files_lets_another_write",
                test_support::GroupOfAlice::kPrivate, "/.config", MadeRow::kBobWrites,
                "/.config/more", "755+default 700 700 644"}),
    [](const ::testing::TestParamInfo<MadeRow>& info) { return std::string(info.param.name); });

}  // namespace
