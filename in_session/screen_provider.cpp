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
    return screen >= 0 && screen < screens.size() ? screens[screen]->geometry() : QRect();
  }
  int primary() const override {
    const auto screens = QGuiApplication::screens();
    const int index = screens.indexOf(QGuiApplication::primaryScreen());
    return index < 0 ? 0 : index;
  }
};

std::mutex g_mutex;
std::shared_ptr<const ScreenProvider> g_override;

}  // namespace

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
  g_override = m_previous;
}
