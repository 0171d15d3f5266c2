// Environment variables set (or removed) for one test and put back as they
// were when it goes, in the reverse order.
//
//   test_support::ScopedEnvironment env;
//   env.set("SSL_CERT_FILE", bundle);
//   env.unset("QT_QUICK_BACKEND");
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace test_support {

class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
      if (it->was_set)
        ::setenv(it->name.c_str(), it->value.c_str(), 1);
      else
        ::unsetenv(it->name.c_str());
    }
  }

  void set(const std::string& name, const std::string& value) {
    save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    save(name);
    ::unsetenv(name.c_str());
  }

 private:
  struct Saved {
    std::string name;
    bool was_set;
    std::string value;
  };
  void save(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    m_saved.push_back({name, value != nullptr, value ? value : ""});
  }

  std::vector<Saved> m_saved;
};

}  // namespace test_support
