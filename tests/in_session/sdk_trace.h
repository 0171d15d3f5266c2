// Reading the client SDK simulator's trace file in tests.
#pragma once

#include <QTemporaryDir>
#include <fstream>
#include <string>
#include <vector>

namespace in_session_test {

// A trace file in a fresh temporary folder.
class TraceFile {
 public:
  TraceFile() : m_path(m_dir.path().toStdString() + "/kovra.trace") {}
  const std::string& path() const { return m_path; }

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::ifstream in(m_path);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // The lines that begin with the prefix, in order.
  std::vector<std::string> lines_starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : lines())
      if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
  }
  bool has_line(const std::string& line) const {
    for (const std::string& l : lines())
      if (l == line) return true;
    return false;
  }
  bool contains(const std::string& needle) const {
    for (const std::string& l : lines())
      if (l.find(needle) != std::string::npos) return true;
    return false;
  }

 private:
  QTemporaryDir m_dir;
  std::string m_path;
};

}  // namespace in_session_test
