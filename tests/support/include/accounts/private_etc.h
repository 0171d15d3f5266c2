// A private /etc for a run as other accounts: the calling process enters a
// mount namespace of its own, where /etc is covered with a file system of
// the run's own that holds the given user and group databases as plain
// files, and every other entry of the machine's /etc as it is (folders and
// files bound from it, links made again). A machine that replaces its
// /etc/passwd or /etc/group by a rename meanwhile (useradd, groupadd, a
// package adding an account) leaves the run's view as it is: a file bound
// over the machine's own file would be detached by that rename, and the run
// would read the machine's databases. Used by as_account.cpp and, through
// desk_private_etc, by the scripts that run the built program as other
// accounts.
#pragma once

#include <string>

namespace test_support {

struct PrivateEtc {
  enum class Outcome { kDone, kNoMounts, kFailed };
  Outcome outcome = Outcome::kFailed;
  std::string why;  // what stood in the way; empty when done
};

// For a process that stays in the new namespace (a fork's child, a small
// program that runs a command). All mounts of the namespace are made private
// first, so nothing mounted there reaches the machine's. kNoMounts: this
// machine gives no mount namespace or file system of the run's own (a test
// skips).
PrivateEtc enter_private_etc(const std::string& passwd, const std::string& group);

}  // namespace test_support
