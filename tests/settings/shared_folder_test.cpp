// Settings whose folder lies in a folder that every account may add names to
// (one with the sticky bit, as /tmp, outside the home): another account can
// put a folder of its own under the name the settings library opens, at any
// moment, unless the user's own is there. So the client makes that folder
// itself, private to the user, before anything below it is read, and judges
// what it finds there instead; what the library reads is what was judged.
// Run as alice, with bob as the other account (as_account.h), below a folder
// <top> that both may enter: alice's home is <top>/home, her settings root
// <top>/shared/<root>, and <top>/shared is the superuser's, mode 1777.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLockFile>
#include <QSettings>
#include <QString>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include "account_fixture.h"
#include "as_account.h"
#include "log_capture.h"
#include "replaced.h"
#include "settings_manager.h"

namespace shared_folder_test {

constexpr uid_t kAlice = 4242, kBob = 4243;

std::string mode_of(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "none";
  std::ostringstream text;
  text << std::oct << (st.st_mode & 07777) << (st.st_uid == kAlice ? " alice's" : " not alice's");
  return text.str();
}

class SharedFolder : public test_support::AccountFixture<> {
 protected:
  void SetUp() override {
    AccountFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(::mkdir(home().c_str(), 0700), 0);
    ASSERT_EQ(::chown(home().c_str(), kAlice, kAlice), 0);
    ASSERT_EQ(::mkdir(shared().c_str(), 01777), 0);
    ASSERT_EQ(::chmod(shared().c_str(), 01777), 0);
    ASSERT_EQ(::mkdir(system().c_str(), 0755), 0);
  }
  std::string home() const { return m_top + "/home"; }
  std::string shared() const { return m_top + "/shared"; }
  std::string system() const { return m_top + "/system"; }

  // bob's settings folder under `name` below the shared folder, with the
  // program's file in it that turns certificate checks off.
  void make_bobs(const std::string& name) {
    const std::string folder = shared() + "/" + name;
    const std::string file = folder + "/Vorlane/" + SettingsManager::kProgramApplication + ".conf";
    for (const std::string& made : {folder, folder + "/Vorlane"}) {
      ASSERT_EQ(::mkdir(made.c_str(), 0755), 0);
      ASSERT_EQ(::chown(made.c_str(), kBob, kBob), 0);
    }
    std::ofstream(file) << "[General]\nsecurity_mode=0\n";
    ASSERT_EQ(::chown(file.c_str(), kBob, kBob), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  }

  // As alice, whose settings root is `root`: `body`'s answer.
  test_support::AccountRun as_alice(
      const std::string& root, const std::function<std::string()>& body,
      const std::function<void(test_support::AccountRun&)>& prepare = nullptr) {
    const std::string home_path = home(), system_path = system();
    return test_support::run_as_account(
        kAlice, kAlice, test_support::two_accounts(test_support::GroupOfAlice::kPrivate).databases,
        [home_path, system_path, root, body] {
          ::setenv("HOME", home_path.c_str(), 1);
          QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                             QString::fromStdString(root));
          QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope,
                             QString::fromStdString(system_path));
          return body();
        },
        60, prepare);
  }
};

// What `run` answers, then what the lines logged meanwhile say between
// `from` and `to` (or the line's end, where empty), a line each.
std::string with_logged(const std::function<std::string()>& run, const std::string& from,
                        const std::string& to) {
  test_support::LogCapture log;
  std::string said = run();
  for (const auto& entry : log.entries()) {
    const std::string::size_type begin = entry.text.find(from);
    const std::string::size_type end = to.empty() ? entry.text.size() : entry.text.find(to);
    if (begin != std::string::npos && end != std::string::npos && end > begin) {
      said += "\n" + entry.text.substr(begin + from.size(), end - begin - from.size());
    }
  }
  return said;
}

// What `run` answers, then the refusals logged meanwhile: the file and the
// reason.
std::string with_refusals(const std::function<std::string()>& run) {
  return with_logged(run, "settings file refused (", "): it cannot be read");
}

// bob renames his settings folder in under the name of alice's missing one
// and out again, as fast as he can, while alice's client reads her settings
// again and again (her folder removed after each read, so that the name is
// free again). His certificate-checks-off must never be taken; what the
// client reads is either a folder of alice's own or a refusal of his.
TEST_F(SharedFolder, AnotherAccountsFolderRenamedInAndOutIsNeverRead) {
  make_bobs("bobs");
  if (HasFatalFailure()) return;
  const std::string root = shared() + "/config", bobs = shared() + "/bobs";
  // bob's renaming, by two processes (one renames in, one out, each as fast
  // as it can), started as the superuser in alice's run and ended with it.
  auto start_bob = [root, bobs](test_support::AccountRun& prepared) {
    for (const bool in : {true, false}) {
      int ready[2];
      if (::pipe(ready) != 0) {
        prepared.failed = std::string("pipe: ") + std::strerror(errno);
        return;
      }
      const pid_t parent = ::getpid();
      const pid_t pid = ::fork();
      if (pid < 0) {
        prepared.failed = std::string("fork: ") + std::strerror(errno);
        return;
      }
      if (pid == 0) {
        // Nothing of the run's held open: its end is seen by its pipe's.
        for (int fd = 3; fd < 1024; ++fd) {
          if (fd != ready[1]) ::close(fd);
        }
        if (::setgid(kBob) != 0 || ::setuid(kBob) != 0) ::_exit(1);
        const std::string& from = in ? bobs : root;
        const std::string& to = in ? root : bobs;
        // Until alice's run ends (it cannot signal bob).
        for (bool told = false; ::getppid() == parent;) {
          if (::rename(from.c_str(), to.c_str()) == 0 && !told) {
            told = ::write(ready[1], "r", 1) == 1;
            ::close(ready[1]);
          }
        }
        ::_exit(0);
      }
      ::close(ready[1]);
      char byte = 0;
      if (::read(ready[0], &byte, 1) != 1) prepared.failed = "bob's renaming did not start";
      ::close(ready[0]);
    }
  };
  // Many system-wide folders (empty, the superuser's), all judged before
  // the library reads: the moment between the judgement of alice's file and
  // its reading is long enough for bob to come in often.
  std::string system_folders = system();
  for (int i = 0; i < 30; ++i) {
    const std::string folder = system() + "/" + std::to_string(i);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    system_folders += ":" + folder;
  }
  const test_support::AccountRun run = as_alice(
      root,
      [root, system_folders] {
        ::setenv("XDG_CONFIG_DIRS", system_folders.c_str(), 1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        int reads = 0, taken = 0, alices = 0;
        for (; reads < 600 && std::chrono::steady_clock::now() < deadline; ++reads) {
          if (SettingsManager().secuirty_level(Security::kAskSettings) == Security::kAcceptAll) {
            ++taken;
          }
          if (::rmdir(root.c_str()) == 0) ++alices;  // alice's own is empty; bob's is not hers
        }
        return "bob's mode taken in " + std::to_string(taken) + " of " + std::to_string(reads) +
               " reads" + (alices > 0 ? "" : "; alice's folder never made");
      },
      start_bob);
  if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
  ASSERT_EQ(run.failed, "");
  EXPECT_EQ(run.result.substr(0, run.result.find(" of ")), "bob's mode taken in 0") << run.result;
  EXPECT_EQ(run.result.find("never"), std::string::npos) << run.result;
}

// What one start finds and leaves, where alice's settings root is missing
// or another's below the shared folder, or is the shared folder itself.
struct MadeRow {
  const char* name;
  const char* root;  // below the shared folder; "" for the shared folder itself
  bool bobs_first;   // bob's folder is there under the root's name before
  // The mode read, the modes of the root, its "Vorlane" and "Vorlane.conf"
  // after it, the servers read back after a write; then the refusals.
  const char* answer;
  // The shared folder lets bob's group add names (mode 01775), not alice.
  bool closed_to_alice = false;
};
void PrintTo(const MadeRow& row, std::ostream* os) { *os << row.name; }

class MadeInASharedFolder : public SharedFolder, public ::testing::WithParamInterface<MadeRow> {};

TEST_P(MadeInASharedFolder, IsAlicesOwnBeforeAnythingBelowItIsRead) {
  const MadeRow& row = GetParam();
  if (row.bobs_first) make_bobs(row.root);
  if (row.closed_to_alice) {
    ASSERT_EQ(::chown(shared().c_str(), 0, kBob), 0);
    ASSERT_EQ(::chmod(shared().c_str(), 01775), 0);
  }
  if (HasFatalFailure()) return;
  const std::string root = shared() + (*row.root ? "/" : "") + row.root;
  const test_support::AccountRun run = as_alice(root, [root] {
    return with_refusals([root] {
      // A read first: the folder is made before anything below it is read.
      std::string said = std::to_string(SettingsManager().secuirty_level(Security::kAskSettings));
      said += " " + mode_of(root) + ", " + mode_of(root + "/Vorlane") + ", " +
              mode_of(root + "/Vorlane.conf");
      // Then a write and a read back.
      SettingsManager().set_mru_server_list({"kept.example"});
      for (const std::string& server : SettingsManager().mru_server_list()) said += " " + server;
      return said;
    });
  });
  if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
  ASSERT_EQ(run.failed, "");
  EXPECT_EQ(run.result, test_support::replaced(row.answer, "<root>", root));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MadeInASharedFolder,
    ::testing::Values(
        // The root is made, alice's and private, and her settings kept in it.
        MadeRow{"missing_root", "config", false, "1 700 alice's, none, none kept.example"},
        // Names directly in the shared folder: her settings folder, and the
        // organisation's file (empty) that the library reads beside it.
        MadeRow{"shared_folder_as_the_root", "", false,
                "1 1777 not alice's, 700 alice's, 600 alice's kept.example"},
        // bob's folder came first: refused, one line a file, nothing made in it.
        MadeRow{"root_of_another_account", "config", true,
                "1 755 not alice's, 755 not alice's, none\n"
                "<root>/Vorlane/Vorlane Kovra Client.conf belongs to another user\n"
                "<root>/Vorlane/Kovra Client Connection Info.conf is in a folder that belongs to "
                "another user"},
        // alice's own making fails: that is what the refusals say, not
        // that others may change the folder.
        MadeRow{"root_alice_cannot_make", "config", false,
                "1 none, none, none\n"
                "<root>/Vorlane/Vorlane Kovra Client.conf: cannot make <root>: Permission denied\n"
                "<root>/Vorlane/Kovra Client Connection Info.conf: cannot make <root>: Permission "
                "denied",
                true}),
    [](const ::testing::TestParamInfo<MadeRow>& info) { return std::string(info.param.name); });

// alice's settings folder is the superuser's, mode 1777, outside her home:
// bob may add names to it. The settings library writes by way of names
// beside the file (its lock file, the name it takes a stale lock over by, a
// new file to take the file's place), opening, making and waiting on them;
// bob could put a FIFO or a lock of his there first and hold her client up
// for ever. So her settings there are only read, never written: nothing is
// opened, made or waited on beside the file, whatever bob puts there, and a
// missing file is not made.
struct OnlyReadRow {
  enum Holder {
    kNone,
    kBobsLive,             // bob's lock file, naming a process of his that runs
    kBobsEnded,            // bob's lock file, naming a process of his that ended
    kAlicesLive,           // alice's, held by her run itself (as another run of hers would)
    kAlicesEnded,          // alice's, left by a run of hers that ended
    kAlicesEndedBobsFifo,  // as kAlicesEnded, and bob's FIFO where a stale lock is taken over
    kBobsBlinkingFifo,     // bob makes and removes a FIFO under the lock's name, again and again
  };
  const char* name;
  Holder holder;
  bool file_there;  // alice's settings file is there (holding "before.example")
  // The servers read back after a write, alice's names beside the file;
  // then what the log says.
  const char* answer;
};
void PrintTo(const OnlyReadRow& row, std::ostream* os) { *os << row.name; }

class OnlyReadInASharedFolder : public SharedFolder,
                                public ::testing::WithParamInterface<OnlyReadRow> {};

// Takes the lock on `lock` as `uid` in a process of its own, which ends at
// once (its lock file left) or stays until the calling process ends. Empty,
// or what failed.
std::string lock_as(uid_t uid, const std::string& lock, bool stays) {
  int ready[2], hold[2];
  if (::pipe(ready) != 0 || ::pipe(hold) != 0) return std::string("pipe: ") + std::strerror(errno);
  const pid_t pid = ::fork();
  if (pid < 0) return std::string("fork: ") + std::strerror(errno);
  if (pid == 0) {
    // Nothing of the caller's held open but its end of `hold`.
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != ready[1] && fd != hold[0]) ::close(fd);
    }
    QLockFile taken(QString::fromStdString(lock));
    if (::setgid(uid) != 0 || ::setuid(uid) != 0 || !taken.tryLock()) ::_exit(1);
    if (::write(ready[1], "l", 1) != 1) ::_exit(1);
    char byte = 0;
    if (stays)
      while (::read(hold[0], &byte, 1) < 0 && errno == EINTR) {
      }
    ::_exit(0);  // the lock file stays
  }
  ::close(ready[1]);
  ::close(hold[0]);  // hold[1] stays open as long as this process runs
  char byte = 0;
  const bool locked = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  if (!stays) ::waitpid(pid, nullptr, 0);
  return locked ? std::string() : "no lock taken on " + lock;
}

// As bob, in a process of his own: makes a FIFO at `fifo` and ends, or,
// `blinking`, makes and removes it as fast as he can until the calling
// process ends (it has made it once when this returns). Empty, or what failed.
std::string fifo_of_bobs(const std::string& fifo, bool blinking) {
  int ready[2];
  if (::pipe(ready) != 0) return std::string("pipe: ") + std::strerror(errno);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return std::string("fork: ") + std::strerror(errno);
  if (pid == 0) {
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != ready[1]) ::close(fd);
    }
    if (::setgid(kBob) != 0 || ::setuid(kBob) != 0) ::_exit(1);
    if (::mkfifo(fifo.c_str(), 0666) != 0 || ::write(ready[1], "f", 1) != 1) ::_exit(1);
    ::close(ready[1]);
    while (blinking && ::getppid() == parent) {
      ::unlink(fifo.c_str());
      ::mkfifo(fifo.c_str(), 0666);
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  const bool made = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  if (!blinking) ::waitpid(pid, nullptr, 0);
  return made ? std::string() : "bob made no FIFO at " + fifo;
}

// The names in `folder` that alice owns, but `file`, in order.
std::string alices_names(const std::string& folder, const std::string& file) {
  std::set<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string path = folder + "/" + entry->d_name;
      struct stat st {};
      if (path != file && ::lstat(path.c_str(), &st) == 0 && st.st_uid == kAlice &&
          !S_ISDIR(st.st_mode)) {
        names.insert(entry->d_name);
      }
    }
    ::closedir(dir);
  }
  std::string listed;
  for (const std::string& name : names) listed += " " + name;
  return listed.empty() ? " none" : listed;
}

TEST_P(OnlyReadInASharedFolder, NothingBesideTheFileIsOpenedMadeOrWaitedOn) {
  const OnlyReadRow& row = GetParam();
  const std::string root = m_top + "/config", folder = root + "/Vorlane";
  ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
  const std::string file = folder + "/" + SettingsManager::kConnectionApplication + ".conf";
  const std::string lock = file + ".lock";
  const auto bobs = [&row, lock](test_support::AccountRun& prepared) {
    switch (row.holder) {
      case OnlyReadRow::kBobsLive:
      case OnlyReadRow::kBobsEnded:
        prepared.failed = lock_as(kBob, lock, row.holder == OnlyReadRow::kBobsLive);
        break;
      case OnlyReadRow::kAlicesEndedBobsFifo:
        prepared.failed = fifo_of_bobs(lock + ".rmlock", false);
        break;
      case OnlyReadRow::kBobsBlinkingFifo:
        prepared.failed = fifo_of_bobs(lock, true);
        break;
      default:
        break;
    }
  };
  const test_support::AccountRun run = as_alice(
      root,
      [&row, folder, file, lock] {
        if (row.file_there) {
          const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
          const std::string content = "[General]\nmru_connection_servers=before.example\n";
          const bool written = fd >= 0 && ::write(fd, content.data(), content.size()) ==
                                              static_cast<ssize_t>(content.size());
          if (fd >= 0) ::close(fd);
          if (!written) return "cannot make " + file + ": " + std::strerror(errno);
        }
        QLockFile held(QString::fromStdString(lock));
        if (row.holder == OnlyReadRow::kAlicesLive && !held.tryLock())
          return std::string("no lock");
        if (row.holder == OnlyReadRow::kAlicesEnded ||
            row.holder == OnlyReadRow::kAlicesEndedBobsFifo) {
          const std::string failed = lock_as(kAlice, lock, false);
          if (!failed.empty()) return failed;
        }
        std::string said = with_logged(
            [] {
              // Twice: the line is said once for the file.
              for (int i = 0; i < 2; ++i) SettingsManager().set_mru_server_list({"kept.example"});
              std::string servers;
              for (const std::string& server : SettingsManager().mru_server_list()) {
                servers += server;
              }
              return servers;
            },
            "settings store ", "");
        const std::string::size_type logged = said.find('\n');
        return said.substr(0, logged) + " |" + alices_names(folder, file) +
               (logged == std::string::npos ? "" : said.substr(logged));
      },
      bobs);
  if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
  ASSERT_EQ(run.failed, "");
  EXPECT_EQ(run.result, test_support::replaced(test_support::replaced(row.answer, "<file>", file),
                                               "<folder>", folder));
}

// What is said of a file there, missing (not made, not read) or read and
// never written: the program's file (missing in every row), then the
// connection file.
#define NOT_MADE(file)                                                             \
  "\n" file                                                                        \
  " is not written nor made: its folder <folder> lets other users add names. Its " \
  "settings are the defaults."
#define PROGRAM_NOT_MADE NOT_MADE("<folder>/Vorlane Kovra Client.conf")
#define ONLY_READ                                                                              \
  "\n<file> is not written: its folder <folder> lets other users add names. Its settings are " \
  "only read."

INSTANTIATE_TEST_SUITE_P(
    Rows, OnlyReadInASharedFolder,
    ::testing::Values(
        // bob's lock, whether or not his process runs: never waited on.
        OnlyReadRow{"lock_of_another_account", OnlyReadRow::kBobsLive, true,
                    "before.example | none" PROGRAM_NOT_MADE ONLY_READ},
        OnlyReadRow{"lock_of_another_accounts_ended_process", OnlyReadRow::kBobsEnded, true,
                    "before.example | none" PROGRAM_NOT_MADE ONLY_READ},
        // alice's own, held or left behind: left as it is.
        OnlyReadRow{
            "lock_held_by_another_run", OnlyReadRow::kAlicesLive, true,
            "before.example | Kovra Client Connection Info.conf.lock" PROGRAM_NOT_MADE ONLY_READ},
        OnlyReadRow{
            "lock_left_by_an_ended_run", OnlyReadRow::kAlicesEnded, true,
            "before.example | Kovra Client Connection Info.conf.lock" PROGRAM_NOT_MADE ONLY_READ},
        // Taking her stale lock over would open bob's FIFO and wait.
        OnlyReadRow{
            "fifo_where_a_stale_lock_is_taken_over", OnlyReadRow::kAlicesEndedBobsFifo, true,
            "before.example | Kovra Client Connection Info.conf.lock" PROGRAM_NOT_MADE ONLY_READ},
        // bob's FIFO comes and goes between any judging and the library's lock.
        OnlyReadRow{"fifo_blinking_at_the_lock", OnlyReadRow::kBobsBlinkingFifo, true,
                    "before.example | none" PROGRAM_NOT_MADE ONLY_READ},
        // Nothing there: not made, and nothing read.
        OnlyReadRow{"missing_file", OnlyReadRow::kNone, false,
                    " | none" PROGRAM_NOT_MADE NOT_MADE("<file>")}),
    [](const ::testing::TestParamInfo<OnlyReadRow>& info) { return std::string(info.param.name); });

}  // namespace shared_folder_test
