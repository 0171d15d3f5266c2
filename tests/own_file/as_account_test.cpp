// The runs as another account that the group tests rest on see their own
// account databases however the machine changes its /etc meanwhile, and
// leave the machine's /etc as it was, whatever TMPDIR says. The machine here
// is a process in a mount namespace of its own, with an /etc of a few files,
// that replaces one of them by a rename (as useradd, groupadd and package
// scripts do) while a run it started is under way, or whose TMPDIR lies in
// /etc; the real machine's /etc is never touched.
#include <gtest/gtest.h>
#include <dirent.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "as_account.h"
#include "private_etc.h"

namespace {

constexpr int kDeadlineSeconds = 30;
// The machine's accounts: root alone.
const char kPasswd[] = "root:x:0:0:root:/root:/bin/sh\n";
const char kGroup[] = "root:x:0:\n";

// One byte on `fd` within the deadline.
bool byte_came(int fd) {
  pollfd p{fd, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&p, 1, kDeadlineSeconds * 1000);
  } while (ready < 0 && errno == EINTR);
  char byte;
  return ready == 1 && ::read(fd, &byte, 1) == 1;
}

void send_byte(int fd) { (void)!::write(fd, "x", 1); }

bool write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  out.close();
  return out.good();
}

// What the run's account databases say of alice: her user and group names.
std::string names_of(uid_t uid, gid_t gid) {
  const passwd* user = ::getpwuid(uid);
  const group* own_group = ::getgrgid(gid);
  return std::string(user ? user->pw_name : "-") + " " + (own_group ? own_group->gr_name : "-");
}

// As the machine (root in a mount namespace of its own): an /etc holding
// root alone, and a run as alice that sees `replaced` renamed over from the
// machine's side between its set-up and its look-ups. What the run saw, or
// what stood in its way.
std::string machine_replacing(const std::string& replaced,
                              const test_support::TwoAccounts& accounts) {
  if (::mount("desk_machine", "/etc", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0 ||
      !write_text("/etc/passwd", kPasswd) || !write_text("/etc/group", kGroup) ||
      !write_text("/etc/nsswitch.conf", "passwd: files\ngroup: files\n")) {
    return "failed: the machine's /etc";
  }
  int set_up[2], renamed[2];
  if (::pipe(set_up) != 0 || ::pipe(renamed) != 0) return "failed: pipe";
  // The machine's own process, which the run's mounts never reach.
  const pid_t machine = ::fork();
  if (machine == 0) {
    if (!byte_came(set_up[0])) ::_exit(1);
    std::ostringstream same;
    same << std::ifstream("/etc/" + replaced).rdbuf();
    const std::string next = "/etc/" + replaced + ".next";
    if (!write_text(next, same.str()) ||
        std::rename(next.c_str(), ("/etc/" + replaced).c_str()) != 0) {
      ::_exit(1);
    }
    send_byte(renamed[1]);
    ::_exit(0);
  }
  const uid_t alice = accounts.alice;
  const gid_t group = accounts.alices_group;
  const test_support::AccountRun run = test_support::run_as_account(
      alice, group, accounts.databases, [alice, group] { return names_of(alice, group); },
      kDeadlineSeconds,
      [&](test_support::AccountRun& prepared) {
        send_byte(set_up[1]);
        if (!byte_came(renamed[0]))
          prepared.failed = "the machine did not replace /etc/" + replaced;
      });
  ::kill(machine, SIGKILL);
  while (::waitpid(machine, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (!run.skipped.empty()) return "skipped: " + run.skipped;
  if (!run.failed.empty()) return "failed: " + run.failed;
  return run.result;
}

struct ReplacedFile {
  const char* name;
  const char* file;
};
void PrintTo(const ReplacedFile& row, std::ostream* os) { *os << row.name; }

class MachineReplaces : public ::testing::TestWithParam<ReplacedFile> {};

TEST_P(MachineReplaces, NothingTheRunSees) {
  const std::string why_not = test_support::why_no_account_runs();
  if (!why_not.empty()) GTEST_SKIP() << why_not;
  const test_support::TwoAccounts accounts =
      test_support::two_accounts(test_support::GroupOfAlice::kPrivate);
  const std::string replaced = GetParam().file;
  const test_support::AccountRun machine = test_support::run_as_account(
      0, 0, {kPasswd, kGroup},
      [&] { return machine_replacing(replaced, accounts); }, 2 * kDeadlineSeconds);
  if (!machine.skipped.empty()) GTEST_SKIP() << machine.skipped;
  ASSERT_EQ(machine.failed, "");
  if (machine.result.rfind("skipped: ", 0) == 0) GTEST_SKIP() << machine.result;
  EXPECT_EQ(machine.result, "alice alice");
}

INSTANTIATE_TEST_SUITE_P(Rows, MachineReplaces,
                         ::testing::Values(ReplacedFile{"user_database", "passwd"},
                                           ReplacedFile{"group_database", "group"},
                                           ReplacedFile{"name_service_switch", "nsswitch.conf"}),
                         [](const ::testing::TestParamInfo<ReplacedFile>& info) {
                           return info.param.name;
                         });

// Every path below `folder`.
void walk(const std::string& folder, std::set<std::string>& out) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    out.insert(path);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) walk(path, out);
  }
}

// As the machine (root in a mount namespace of its own, /etc a few files and
// a folder "tmp"): a run that enters its view with TMPDIR set to `tmpdir`.
// What the run found, and what it left in the machine's /etc.
std::string machine_with_tmpdir(const std::string& tmpdir) {
  if (::mount("desk_machine", "/etc", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0 ||
      !write_text("/etc/passwd", kPasswd) || !write_text("/etc/group", kGroup) || ::mkdir("/etc/tmp", 0777) != 0) {
    return "failed: the machine's /etc";
  }
  std::set<std::string> before, after;
  walk("/etc", before);
  const pid_t run = ::fork();
  if (run == 0) {
    ::setenv("TMPDIR", tmpdir.c_str(), 1);
    const test_support::PrivateEtc etc = test_support::enter_private_etc(kPasswd, kGroup);
    ::_exit(etc.outcome == test_support::PrivateEtc::Outcome::kDone ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(run, &status, 0) < 0 && errno == EINTR) {
  }
  walk("/etc", after);
  std::ostringstream said;
  said << (WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "view made" : "no view");
  for (const std::string& path : after) {
    if (before.count(path) == 0) said << "; left in the machine's /etc: " << path;
  }
  return said.str();
}

struct TempSetting {
  const char* name;
  const char* tmpdir;
};
void PrintTo(const TempSetting& row, std::ostream* os) { *os << row.name; }

class ViewFolder : public ::testing::TestWithParam<TempSetting> {};

TEST_P(ViewFolder, NeverInTheMachinesEtc) {
  const std::string why_not = test_support::why_no_account_runs();
  if (!why_not.empty()) GTEST_SKIP() << why_not;
  const std::string tmpdir = GetParam().tmpdir;
  const test_support::AccountRun machine = test_support::run_as_account(
      0, 0, {kPasswd, kGroup}, [&] { return machine_with_tmpdir(tmpdir); }, kDeadlineSeconds);
  if (!machine.skipped.empty()) GTEST_SKIP() << machine.skipped;
  ASSERT_EQ(machine.failed, "");
  EXPECT_EQ(machine.result, "view made");
}

INSTANTIATE_TEST_SUITE_P(Rows, ViewFolder,
                         ::testing::Values(TempSetting{"usual", "/tmp"},
                                           TempSetting{"below_etc", "/etc/tmp"},
                                           TempSetting{"etc_itself", "/etc"}),
                         [](const ::testing::TestParamInfo<TempSetting>& info) { return info.param.name; });

}  // namespace
