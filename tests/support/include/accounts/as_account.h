// Runs part of a test as another account, with user and group databases of
// the test's own making: in a child process, inside a private mount
// namespace whose /etc is a view of its own holding the given texts as
// passwd and group (private_etc.h: the machine's own files stay as they are,
// and the run holds while the machine replaces them), under the account's
// user and group ids. It takes the superuser and mount namespaces; where this machine
// gives neither, the run says why and the test skips.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace test_support {

struct AccountDatabases {
  std::string passwd;  // lines as /etc/passwd holds them
  std::string group;   // lines as /etc/group holds them
};

struct AccountRun {
  std::string skipped;  // why it cannot run here; empty when it ran
  std::string failed;   // what went wrong in the child; empty when the body returned
  std::string result;   // what the body returned
};

// Two accounts, alice (4242) and bob (4243), and how alice's primary group
// stands: hers alone (each has a private group), the group "users" (4200)
// that both have as their primary group, alice's own group that lists bob as
// a member, or alice's own group whose number a second entry ("alias",
// after hers) carries that lists bob. The tests run as alice.
enum class GroupOfAlice { kPrivate, kSharedAsPrimary, kListsAnother, kSecondEntryListsAnother };
struct TwoAccounts {
  uid_t alice;
  gid_t alices_group;
  std::string group_name;  // the name of alice's primary group
  AccountDatabases databases;
};
TwoAccounts two_accounts(GroupOfAlice sharing);

// Why runs as another account cannot be made here at all (not the
// superuser, a name-service cache), before a test prepares files for one;
// empty when they may. A run can still be skipped for what only the child
// finds (no mount namespaces).
std::string why_no_account_runs();

// `body` runs in the child alone (a fork of this process: no assertions there,
// its answer is the string it returns). A child that takes longer than
// `deadline_seconds` is ended and reported failed. `prepare`, where given,
// runs in the child before it, still as the superuser inside the run's
// mount namespace (to mount what the run alone sees, or start a process that
// stays the superuser); where it says the run is skipped or failed, the body
// does not run.
AccountRun run_as_account(uid_t uid, gid_t gid, const AccountDatabases& databases,
                          const std::function<std::string()>& body, int deadline_seconds = 60,
                          const std::function<void(AccountRun&)>& prepare = nullptr);

}  // namespace test_support
