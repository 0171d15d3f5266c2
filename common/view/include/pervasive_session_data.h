// The record shared by the pre-session and in-session sides: the one View of
// the process and the smart-card removal monitor. Made by the entry routine;
// it outlives both controllers, which hold it by reference.
#pragma once

#include <memory>

class View;

// In-session smart-card removal monitoring. This system never makes one;
// resetting the handle is how the pre-session side stops monitoring.
class SmartcardMonitor {
 public:
  virtual ~SmartcardMonitor() = default;
};

struct PervasiveSessionData {
  explicit PervasiveSessionData(View* view) : view(view) {}

  std::shared_ptr<SmartcardMonitor> smartcard_monitor;  // empty in this system
  View* view;                                           // not owned
};
