// Hands work from any thread to the user-interface thread, for both skins'
// application roots and the session's window layer: run at once when already
// there, otherwise queued under a lock of ours and run, in order, on that
// thread, woken through a pipe. So no other thread ever calls into Qt to hand
// work over, and the lock orders the hand-over for ThreadSanitizer too, which
// cannot see inside Qt's own event queue.
#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;

class InterfaceThreadHandoff : public QObject {
  Q_OBJECT

 public:
  // Lives on the thread of the owner (may be null: the thread that makes it).
  explicit InterfaceThreadHandoff(QObject* owner);
  ~InterfaceThreadHandoff() override;

  // False when no wake-up pipe could be made: work from other threads is lost.
  bool ready() const { return m_wakeup != nullptr; }
  bool on_interface_thread() const;
  void run(std::function<void()> work);

 private slots:
  void run_queued();

 private:
  std::mutex m_mutex;  // guards m_work
  std::deque<std::function<void()>> m_work;
  int m_wakeup_pipe[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> m_wakeup;
};
