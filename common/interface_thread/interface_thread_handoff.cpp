#include "interface_thread_handoff.h"

#include <QThread>

InterfaceThreadHandoff::InterfaceThreadHandoff(QObject* owner) : QObject(owner) {
  connect(this, &InterfaceThreadHandoff::queued, this, &InterfaceThreadHandoff::run_next, Qt::QueuedConnection);
}

bool InterfaceThreadHandoff::on_interface_thread() const { return QThread::currentThread() == thread(); }

void InterfaceThreadHandoff::run(std::function<void()> work) {
  if (on_interface_thread()) {
    work();
    return;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_work.push_back(std::move(work));
  emit queued();  // one queued call per piece of work
}

void InterfaceThreadHandoff::run_next() {
  std::function<void()> work;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_work.empty()) return;
    work = std::move(m_work.front());
    m_work.pop_front();
  }
  work();
}
