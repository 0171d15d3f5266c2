// Every dialog and declarative page through the gallery on a real X server
// (pages on the software scene graph): each picture has the size its form or
// window gives and is not blank. The pictures are left in the build
// folder (tests/skin_qt/screenshots) for people to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>

namespace {

struct Shot {
  const char* page;
  QSize size;  // empty: sized to its content, checked against the bounds below
};

class Screenshots : public ::testing::TestWithParam<Shot> {};

TEST_P(Screenshots, SizedAndNotBlank) {
  const Shot& shot = GetParam();
  QDir().mkpath(SCREENSHOT_FOLDER);
  const QString file = QStringLiteral(SCREENSHOT_FOLDER "/") + shot.page + ".png";
  QFile::remove(file);
  QProcess gallery;
  // The pictures are what this test checks; the X platform plug-in's own
  // allocations at exit are no finding of the gallery's.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
  gallery.setProcessEnvironment(env);
  gallery.start(DESK_GALLERY_PATH, {shot.page, "--out", file});
  ASSERT_TRUE(gallery.waitForFinished(60000));
  ASSERT_EQ(gallery.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(gallery.exitCode(), 0) << gallery.readAllStandardError().toStdString();

  QImage image(file);
  ASSERT_FALSE(image.isNull()) << shot.page;
  if (shot.size.isValid()) {
    EXPECT_EQ(image.size(), shot.size);
  } else {
    EXPECT_GE(image.width(), 400);
    EXPECT_LE(image.width(), 560);
    EXPECT_GE(image.height(), 150);
    EXPECT_LE(image.height(), 600);
  }
  // A painted dialog has its header, text and buttons: many colours, and no
  // colour covering nearly everything.
  QSet<QRgb> colours;
  QHash<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      colours.insert(c);
      ++counts[c];
    }
  EXPECT_GT(colours.size(), 50);
  int most = 0;
  for (int n : counts) most = std::max(most, n);
  EXPECT_LT(most, image.width() * image.height() * 97 / 100);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, Screenshots,
    ::testing::Values(Shot{"status", {396, 250}}, Shot{"about", {401, 190}}, Shot{"error", {401, 200}},
                      Shot{"error_alert", {401, 200}}, Shot{"error_info", {401, 200}}, Shot{"broker_url", {401, 254}},
                      Shot{"cert_fail_allowed", {}}, Shot{"cert_fail_not_remembered", {}},
                      Shot{"cert_fail_refused", {}}, Shot{"cert_view", {}},
                      Shot{"domain_login", {398, 331}}, Shot{"disclaimer", {529, 282}},
                      Shot{"rsa_passcode", {401, 302}}, Shot{"enter_pin", {400, 304}},
                      Shot{"enter_token", {401, 231}}, Shot{"wait_for_next_token", {401, 170}},
                      Shot{"vm_list", {411, 395}}, Shot{"smartcard_pin", {400, 272}},
                      // The declarative pages, in a window of the main window's smallest size.
                      Shot{"qml_broker_url", {1024, 640}}, Shot{"qml_connection_manager", {1024, 640}},
                      Shot{"qml_connection_manager_page2", {1024, 640}},
                      Shot{"qml_connection_manager_delete", {1024, 640}},
                      Shot{"qml_connection_manager_name_exists", {1024, 640}},
                      Shot{"qml_connection_manager_after_about", {1024, 640}}, Shot{"qml_domain_login", {1024, 640}},
                      Shot{"qml_vm_list", {1024, 640}}, Shot{"qml_catastrophic_error", {1024, 640}},
                      Shot{"qml_status", {1024, 640}}, Shot{"qml_status_error", {1024, 640}}),
    [](const auto& info) { return std::string(info.param.page); });

}  // namespace
