/*
 * Runs work on the owner's thread. Calls from other threads queue the work under m_mutex and write
 * one byte to a pipe; the pipe's notifier then calls run_queued on the owner's thread, which
 * drains the pipe and runs the queue in order.
 */
#include "interface_thread_handoff.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QThread>

InterfaceThreadHandoff::InterfaceThreadHandoff(QObject* owner) : QObject(owner) {
  if (::pipe(m_wakeup_pipe) != 0) {
    m_wakeup_pipe[0] = m_wakeup_pipe[1] = -1;
    return;
  }
  // Non-blocking, so a write to a full pipe fails instead of stalling the caller, and the drain
  // loop stops once the pipe is empty.
  for (int fd : m_wakeup_pipe) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  m_wakeup = std::make_unique<QSocketNotifier>(m_wakeup_pipe[0], QSocketNotifier::Read);
  connect(m_wakeup.get(), &QSocketNotifier::activated, this, &InterfaceThreadHandoff::run_queued);
}

InterfaceThreadHandoff::~InterfaceThreadHandoff() {
  m_wakeup.reset();
  for (int fd : m_wakeup_pipe)
    if (fd >= 0) ::close(fd);
}

bool InterfaceThreadHandoff::on_interface_thread() const { return QThread::currentThread() == thread(); }

void InterfaceThreadHandoff::run(std::function<void()> work) {
  if (on_interface_thread()) {
    work();
    return;
  }
  bool wake;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only a push onto an empty queue writes a byte; later pushes rely on the wake-up already
    // pending.
    wake = m_work.empty();
    m_work.push_back(std::move(work));
  }
  if (wake && m_wakeup_pipe[1] >= 0) {
    const char byte = 1;
    if (::write(m_wakeup_pipe[1], &byte, 1) < 0) {
      // Full: a wake-up is already pending.
    }
  }
}

void InterfaceThreadHandoff::run_queued() {
  char bytes[64];
  while (::read(m_wakeup_pipe[0], bytes, sizeof bytes) > 0) {
  }
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_work.empty()) return;
      work = std::move(m_work.front());
      m_work.pop_front();
    }
    // Runs outside the lock, so other threads can queue more meanwhile.
    work();
  }
}
