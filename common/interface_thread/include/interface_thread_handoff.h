// Hands work from any thread to the user-interface thread, for both skins'
// application roots: run at once when already there, otherwise queued under
// a lock of ours and run, in order, by a queued call on that thread. The lock orders the hand-over
// for ThreadSanitizer too, which cannot see inside Qt's own event queue.
#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

class InterfaceThreadHandoff : public QObject {
  Q_OBJECT

 public:
  // Lives on the thread of the owner (the application object's).
  explicit InterfaceThreadHandoff(QObject* owner);

  bool on_interface_thread() const;
  void run(std::function<void()> work);

 signals:
  void queued();

 private slots:
  void run_next();

 private:
  std::mutex m_mutex;
  std::deque<std::function<void()>> m_work;
};
