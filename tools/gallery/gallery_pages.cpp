/*
 * Keeps the page list as a function-local static, so registrations run by other files' static
 * initializers find it built, whatever their order.
 */
#include "gallery_pages.h"

std::vector<GalleryPage>& gallery_pages() {
  static std::vector<GalleryPage> pages;
  return pages;
}
