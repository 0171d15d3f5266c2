// The local screens as the session sees them: how many, where each lies and
// which is the primary one. The session asks through this seam rather than
// Qt directly, so that tests can describe machines with several screens
// (a virtual X server shows Qt only one).
#pragma once

#include <QRect>
#include <memory>
#include <vector>

class QScreen;

class ScreenProvider {
 public:
  virtual ~ScreenProvider() = default;
  virtual int count() const = 0;
  // Where the screen lies in the desktop told to the session; empty for a
  // screen that does not exist. Screens of one desktop keep their places;
  // separate X screens (each a desktop of its own, all starting at 0, 0)
  // are laid side by side, left to right in their order.
  virtual QRect geometry(int screen) const = 0;
  virtual int primary() const = 0;
  // The Qt screen a window goes on to cover the screen, with the screen's
  // own geometry there; null when the screens are not Qt's (tests).
  virtual QScreen* qt_screen(int) const { return nullptr; }

  // The provider in use: Qt's screens unless a test installed another.
  static const ScreenProvider& current();
};

// Installs a provider for its lifetime (tests).
class ScopedScreenProvider {
 public:
  explicit ScopedScreenProvider(std::shared_ptr<const ScreenProvider> provider);
  ~ScopedScreenProvider();
  ScopedScreenProvider(const ScopedScreenProvider&) = delete;
  ScopedScreenProvider& operator=(const ScopedScreenProvider&) = delete;

 private:
  std::shared_ptr<const ScreenProvider> m_previous;
};

// A fixed list of screen rectangles (tests, and machines without Qt screens).
class FixedScreenProvider : public ScreenProvider {
 public:
  FixedScreenProvider(std::initializer_list<QRect> screens, int primary = 0)
      : m_screens(screens), m_primary(primary) {}
  int count() const override { return static_cast<int>(m_screens.size()); }
  QRect geometry(int screen) const override {
    return screen >= 0 && screen < count() ? m_screens[static_cast<size_t>(screen)] : QRect();
  }
  int primary() const override { return m_primary; }

 private:
  std::vector<QRect> m_screens;
  int m_primary;
};
