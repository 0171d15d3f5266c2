// The pages of the gallery: every dialog (and, from the declarative skin,
// every page) made with canned data. A page file registers its pages with a
// static GalleryRegistration; the gallery program lists, shows and
// photographs them.
#pragma once

#include <QSize>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class View;

// What a page may use: the application root of the run and settings filled
// with canned recent servers and login details (in a scratch folder).
struct GalleryContext {
  View* view = nullptr;
};

struct GalleryPage {
  std::string name;         // as typed on the command line, e.g. "domain_login"
  std::string description;  // one line for --list
  QSize size;               // the size the picture must have (empty: not checked)
  // Makes the widget to show; the gallery owns it. The widget may be shown
  // already (a page that must be visible to be filled in).
  std::function<std::unique_ptr<QWidget>(GalleryContext&)> make;
};

// The registered pages, in registration order (page files are linked into the
// program in a fixed order).
std::vector<GalleryPage>& gallery_pages();

struct GalleryRegistration {
  explicit GalleryRegistration(GalleryPage page) { gallery_pages().push_back(std::move(page)); }
};
