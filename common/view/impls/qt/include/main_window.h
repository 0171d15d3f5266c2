// A main window that passes its close and resize events on as signals; the
// declarative skin shows its pages in one.
#pragma once

#include <QMainWindow>

class QCloseEvent;
class QResizeEvent;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

 signals:
  void closeEventSignal(QCloseEvent* event);
  void resizeEventSignal(QResizeEvent* event);

 protected:
  // Both only emit: the close event stays accepted, so the window closes
  // after the receivers ran.
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};
