// desk_private_etc COMMAND [ARG...]: runs COMMAND in a mount namespace of
// its own whose /etc is a view of its own (private_etc.h), with passwd and
// group empty for COMMAND to write. For the scripts that run the built
// program as other accounts. Exits 77 where this machine gives no mount
// namespace or file system of the run's own (a test skips), 1 on any other
// failure, saying why.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "private_etc.h"

int main(int argc, char** argv) {
  using test_support::PrivateEtc;
  if (argc < 2) {
    std::fprintf(stderr, "usage: desk_private_etc COMMAND [ARG...]\n");
    return 1;
  }
  const PrivateEtc etc = test_support::enter_private_etc(std::string(), std::string());
  if (etc.outcome == PrivateEtc::Outcome::kNoMounts) {
    std::printf("skipped: %s\n", etc.why.c_str());
    return 77;
  }
  if (etc.outcome != PrivateEtc::Outcome::kDone) {
    std::fprintf(stderr, "desk_private_etc: %s\n", etc.why.c_str());
    return 1;
  }
  ::execvp(argv[1], argv + 1);
  std::fprintf(stderr, "desk_private_etc: %s: %s\n", argv[1], std::strerror(errno));
  return 1;
}
