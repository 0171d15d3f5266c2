#include "signal_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace desk_client {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

volatile sig_atomic_t g_write_end = -1;
// Which of kSignals the watch handles: a signal ignored when the program
// started (SIGINT in a background job of a script) stays ignored.
volatile sig_atomic_t g_handled[2] = {0, 0};

void set_action(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = handler == SIG_DFL ? 0 : SA_RESTART;
  for (int i = 0; i < 2; ++i)
    if (g_handled[i]) ::sigaction(kSignals[i], &action, nullptr);
}

// Only async-signal-safe calls here.
void on_signal(int signal_number) {
  const int saved_errno = errno;
  set_action(SIG_DFL);
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  if (g_write_end >= 0) {
    const ssize_t written = ::write(g_write_end, &byte, 1);
    (void)written;  // a full pipe already holds a signal
  }
  errno = saved_errno;
}

}  // namespace

SignalWatch::SignalWatch(std::function<void(int)> on_signal_received) : m_on_signal(std::move(on_signal_received)) {
  if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;  // the signals keep their default action
  m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
  QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { read_pipe(); });
  g_write_end = m_pipe[1];
  for (int i = 0; i < 2; ++i) {
    struct sigaction current {};
    g_handled[i] = ::sigaction(kSignals[i], nullptr, &current) == 0 && current.sa_handler != SIG_IGN;
  }
  set_action(&on_signal);
}

SignalWatch::~SignalWatch() {
  set_action(SIG_DFL);
  g_handled[0] = g_handled[1] = 0;
  g_write_end = -1;
  m_notifier.reset();
  for (int fd : m_pipe)
    if (fd >= 0) ::close(fd);
}

void SignalWatch::read_pipe() {
  unsigned char byte = 0;
  if (::read(m_pipe[0], &byte, 1) != 1 || m_received) return;
  m_received = byte;
  m_notifier->setEnabled(false);
  if (m_on_signal) m_on_signal(m_received);
}

}  // namespace desk_client
