// Arbitrary bytes as the certificate store file in the user's home: loading
// may refuse them but never crashes, hangs or asks for more memory than the
// file could fill (libFuzzer's malloc limit catches that). A store that
// loads is written back and loads again with the same entries.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "certificate_store.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool SameEntries(const Security::certificate_store::Map& a, const Security::certificate_store::Map& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || i->second.verified != j->second.verified ||
        i->second.length != j->second.length ||
        std::memcmp(i->second.digest, j->second.digest, sizeof i->second.digest) != 0) {
      return false;
    }
  }
  return true;
}

std::ostringstream g_discarded;
char g_home[] = "/tmp/cert_store_fuzz.XXXXXX";

void RemoveHome() {
  const std::string home = g_home;
  ::unlink((home + "/.cert_store").c_str());
  ::unlink((home + "/.cert_store.lock").c_str());
  ::rmdir(home.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A home of its own, whatever the environment says, gone at exit.
  Check(::mkdtemp(g_home) != nullptr);
  ::setenv("HOME", g_home, 1);
  std::atexit(RemoveHome);
  // Every refused store says so on the error stream.
  std::cerr.rdbuf(g_discarded.rdbuf());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_discarded.str(std::string());
  Security::certificate_store store;
  const std::string path = store.get_cert_store_pathname();
  ::unlink(path.c_str());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  ::chmod(path.c_str(), 0600);
  if (!store.load()) return 0;
  Check(store.readable());
  Check(store.store());
  Security::certificate_store again;
  Check(again.load());
  Check(SameEntries(store.entries(), again.entries()));
  return 0;
}
