/*
 * Supplies the screens the session sees, from Qt's screen list or from a provider a test installs.
 * The installed provider is a shared pointer guarded by a mutex; ScopedScreenProvider swaps it in
 * and puts back the one before it.
 */
#include "screen_provider.h"

#include <QGuiApplication>
#include <QScreen>
#include <mutex>

namespace {

class QtScreenProvider : public ScreenProvider {
 public:
  int count() const override { return QGuiApplication::screens().size(); }
  QRect geometry(int screen) const override {
    const auto screens = QGuiApplication::screens();
    if (screen < 0 || screen >= screens.size()) return QRect();
    // A desktop (an X screen) is known by its first screen in the list, and
    // goes right of the desktops whose first screens come before.
    const auto first_of_desktop = [&screens](int i) {
      const auto siblings = screens[i]->virtualSiblings();
      for (int k = 0; k < i; ++k)
        if (siblings.contains(screens[k])) return k;
      return i;
    };
    // Example: separate X screens A (1920 wide) and B come as screens 0 and 1; B's siblings do not
    // contain A, so B is the first of its own desktop, and adding A's desktop width moves B's
    // rectangle from 0, 0 to 1920, 0.
    const int first = first_of_desktop(screen);
    int offset = 0;
    for (int j = 0; j < first; ++j)
      if (first_of_desktop(j) == j) offset += screens[j]->virtualGeometry().width();
    return screens[screen]->geometry().translated(offset, 0);
  }
  QScreen* qt_screen(int screen) const override {
    const auto screens = QGuiApplication::screens();
    return screen >= 0 && screen < screens.size() ? screens[screen] : nullptr;
  }
  int primary() const override {
    const auto screens = QGuiApplication::screens();
    const int index = screens.indexOf(QGuiApplication::primaryScreen());
    // A primary screen missing from the list (index -1) gives screen 0.
    return index < 0 ? 0 : index;
  }
};

std::mutex g_mutex;
std::shared_ptr<const ScreenProvider> g_override;

}  // namespace

// The Qt provider is built on first call; the mutex guards only the choice of provider, not the
// later use of the returned reference.
const ScreenProvider& ScreenProvider::current() {
  static const QtScreenProvider qt_screens;
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_override ? *g_override : static_cast<const ScreenProvider&>(qt_screens);
}

ScopedScreenProvider::ScopedScreenProvider(std::shared_ptr<const ScreenProvider> provider) {
  std::lock_guard<std::mutex> lock(g_mutex);
  m_previous = g_override;
  g_override = std::move(provider);
}

ScopedScreenProvider::~ScopedScreenProvider() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Restores the provider that was current when this one was installed, so nested scopes must end
  // in the reverse order of their creation.
  g_override = m_previous;
}
