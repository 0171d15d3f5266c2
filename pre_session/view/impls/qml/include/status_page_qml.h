// The page the main window shows while the flow waits on the status or
// reports an error before any page of its own is up (an address given on the
// command line leads straight to the network): the status text with the
// activity indicator, or the error's message. The catastrophic-error overlay
// lies over it like over any page. No interaction: it never finishes.
#pragma once

#include "qml_page.h"

class StatusPage_Qml : public QmlPage {
  Q_OBJECT

 public:
  StatusPage_Qml();

  // Loads the page; link it to the shared objects first.
  void load_page();

 public slots:
  // Escape on the page: closing the window is the way out.
  void onQuit() {}
};
