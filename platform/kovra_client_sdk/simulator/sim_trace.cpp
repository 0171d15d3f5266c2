#include "sim_trace.h"

#include <cstdarg>

namespace kovra_sim {

Trace::~Trace() {
  if (m_file) std::fclose(m_file);
}

void Trace::open(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_file) std::fclose(m_file);
  m_file = path.empty() ? nullptr : std::fopen(path.c_str(), "w");
}

void Trace::line(const char* format, ...) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_file) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(m_file, format, args);
  va_end(args);
  std::fputc('\n', m_file);
  std::fflush(m_file);
}

}  // namespace kovra_sim
