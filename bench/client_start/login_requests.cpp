// Writes the six request documents of a Kovra login with every preset, as
// the client posts them (probe, hello, password authentication, resource
// list, allocation, bye), to DIR/1.xml ... DIR/6.xml, so that curl can post
// the same exchanges. The password is read from standard input and the
// files are made readable by their owner only. The values are the demo
// broker's plain letters and digits, which need no escaping.
//
//   login_requests DIR USER DOMAIN DESKTOP_ID < PASSWORD
#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "client_identity.h"
#include "kovra_requests.h"
#include "timezone.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: login_requests DIR USER DOMAIN DESKTOP_ID < PASSWORD\n";
    return 2;
  }
  const std::string dir = argv[1], user = argv[2], domain = argv[3], desktop = argv[4];
  std::string password;
  std::getline(std::cin, password);
  namespace id = client_identity;
  const std::vector<std::string> documents = {
      kovra_requests::probe(),
      kovra_requests::hello(id::kProductName, id::kProductVersion, id::kPlatform, id::kLocale),
      kovra_requests::authenticate_password(user, password, domain),
      kovra_requests::get_resource_list(),
      kovra_requests::allocate_resource(desktop, get_timezone_windows()),
      kovra_requests::bye(),
  };
  password.assign(password.size(), '\0');
  umask(077);
  for (size_t i = 0; i < documents.size(); ++i) {
    std::ofstream out(dir + "/" + std::to_string(i + 1) + ".xml", std::ios::binary);
    out << documents[i];
    if (!out) {
      std::cerr << "login_requests: cannot write to " << dir << "\n";
      return 1;
    }
  }
  return 0;
}
