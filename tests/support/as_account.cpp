/*
 * Runs a test body under another account's user and group ids in a forked child, after the child
 * has put the supplied passwd and group texts in place with enter_private_etc. The child sends
 * back one message over a pipe: a tag byte saying whether it skipped, failed or produced a result,
 * then the text. The parent reads until end of file or the deadline, kills the child if the
 * deadline passes, reaps it, and sorts the message into an AccountRun. why_no_account_runs gives
 * the reason a run would be skipped before anything is forked, and two_accounts builds the
 * two-account databases the tests share.
 */
#include "as_account.h"

#include "private_etc.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace test_support {
namespace {

// What the child says first: how its run went.
constexpr char kSkipped = 'S', kFailed = 'F', kResult = 'R';

// Keeps writing until the whole message is out, retrying after a signal and after short writes. On
// a write error it just stops; a child that got nothing across is reported by the parent as having
// ended without a word.
void say(int fd, char tag, const std::string& text) {
  std::string message = tag + text;
  const char* at = message.data();
  std::size_t left = message.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += n;
    left -= static_cast<std::size_t>(n);
  }
}

// Reads errno, so it must be called straight after the call that failed.
std::string error_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// In the child: the databases in place, then the account's ids.
[[noreturn]] void child(int fd, uid_t uid, gid_t gid, const AccountDatabases& databases,
                        const std::function<std::string()>& body,
                        const std::function<void(AccountRun&)>& prepare) {
  // The databases go in while the child is still the superuser, because the mounts that need this
  // privilege are lost once the ids change below.
  const PrivateEtc etc = enter_private_etc(databases.passwd, databases.group);
  if (etc.outcome != PrivateEtc::Outcome::kDone) {
    // A system without the mounts counts as a skip, not a failure.
    say(fd, etc.outcome == PrivateEtc::Outcome::kNoMounts ? kSkipped : kFailed, etc.why);
    ::_exit(0);
  }
  if (prepare) {
    AccountRun prepared;
    prepare(prepared);
    // When prepare set both texts, the skip wins.
    if (!prepared.skipped.empty() || !prepared.failed.empty()) {
      say(fd, prepared.skipped.empty() ? kFailed : kSkipped,
          prepared.skipped.empty() ? prepared.failed : prepared.skipped);
      ::_exit(0);
    }
  }
  // Supplementary groups and the group id must be changed before the user id, because a process
  // that has given up the superuser's user id can no longer change its groups.
  if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
    say(fd, kFailed, error_text("cannot take the account's ids"));
    ::_exit(1);
  }
  say(fd, kResult, body());
  ::_exit(0);
}

}  // namespace

// The first account is 4242 and the second 4243. When shared, both have "users" (4200) as their
// primary group; otherwise each has its own group of the same number. kListsAnother names the
// second account as a member of group 4242. kSecondEntryListsAnother leaves that line empty and
// adds a second group line with the same number 4242 that lists it.
TwoAccounts two_accounts(GroupOfAlice sharing) {
  const bool users = sharing == GroupOfAlice::kSharedAsPrimary;
  TwoAccounts accounts;
  accounts.alice = 4242;
  accounts.alices_group = users ? 4200 : 4242;
  accounts.group_name = users ? "users" : "alice";
  accounts.databases.passwd = "root:x:0:0:root:/root:/bin/sh\n"
                              "alice:x:4242:" + std::string(users ? "4200" : "4242") +
                              "::/nonexistent:/usr/sbin/nologin\n"
                              "bob:x:4243:" + std::string(users ? "4200" : "4243") +
                              "::/nonexistent:/usr/sbin/nologin\n";
  accounts.databases.group = std::string("root:x:0:\nusers:x:4200:\nalice:x:4242:") +
                             (sharing == GroupOfAlice::kListsAnother ? "bob" : "") +
                             "\nbob:x:4243:\n" +
                             (sharing == GroupOfAlice::kSecondEntryListsAnother ? "alias:x:4242:bob\n" : "");
  return accounts;
}

std::string why_no_account_runs() {
  if (::geteuid() != 0) return "taking another account's ids and a mount namespace takes the superuser";
  // A cache daemon would answer from the machine's databases, not the run's.
  if (::access("/var/run/nscd/socket", F_OK) == 0) {
    return "a name service cache (nscd) answers for the account databases here";
  }
  return std::string();
}

AccountRun run_as_account(uid_t uid, gid_t gid, const AccountDatabases& databases,
                          const std::function<std::string()>& body, int deadline_seconds,
                          const std::function<void(AccountRun&)>& prepare) {
  AccountRun run;
  // An empty reason means a run is possible.
  run.skipped = why_no_account_runs();
  if (!run.skipped.empty()) return run;
  int pipe_fds[2];
  // Close-on-exec keeps both ends out of any program that the body might start.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    run.failed = error_text("pipe");
  } else {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipe_fds[0]);
      // child() never returns, so only the parent goes on below.
      child(pipe_fds[1], uid, gid, databases, body, prepare);
    }
    ::close(pipe_fds[1]);
    std::string said;
    bool ended_in_time = true;
    if (pid < 0) {
      run.failed = error_text("fork");
    } else {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(deadline_seconds);
      for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
          ended_in_time = false;
          break;
        }
        pollfd p{pipe_fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // A poll that times out returns 0; the next pass then finds no time left and ends the
        // loop.
        if (ready <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // End of file means the child has closed its end, normally by exiting.
        if (n <= 0) break;
        said.append(buffer, static_cast<std::size_t>(n));
      }
      // The child is killed before the wait, so that a hung child cannot block waitpid.
      if (!ended_in_time) ::kill(pid, SIGKILL);
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      if (!ended_in_time) {
        run.failed = "the child did not end within " + std::to_string(deadline_seconds) + " s";
      } else if (said.empty()) {
        run.failed = WIFSIGNALED(status) ? "the child ended by signal " + std::to_string(WTERMSIG(status))
                                         : "the child ended without a word";
      } else if (said[0] == kSkipped) {
        run.skipped = said.substr(1);
      } else if (said[0] == kFailed) {
        run.failed = said.substr(1);
      } else {
        run.result = said.substr(1);
      }
    }
    ::close(pipe_fds[0]);
  }
  return run;
}

}  // namespace test_support
