// Every declarative page through the gallery on a real X server (software
// scene graph): each picture has the main window's smallest size and shows a
// painted page, not a blank or single-colour one. The pictures stay in the
// build folder (tests/skin_qml/screenshots) for people to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

class Screenshots : public ::testing::TestWithParam<const char*> {};

TEST_P(Screenshots, WindowSizedAndPainted) {
  const QString page = QString::fromLatin1(GetParam());
  QDir().mkpath(SCREENSHOT_FOLDER);
  const QString file = QStringLiteral(SCREENSHOT_FOLDER "/") + page + ".png";
  QFile::remove(file);
  QProcess gallery;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QUICK_BACKEND", "software");
  gallery.setProcessEnvironment(environment);
  gallery.start(DESK_GALLERY_PATH, {page, "--out", file});
  ASSERT_TRUE(gallery.waitForFinished(60000));
  ASSERT_EQ(gallery.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(gallery.exitCode(), 0) << gallery.readAllStandardError().toStdString();
  const QByteArray warnings = gallery.readAllStandardError();
  EXPECT_FALSE(warnings.contains("qrc:/qml/")) << warnings.toStdString();

  QImage image(file);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(1024, 640));
  // Background, band, panel, text and cells: many colours, none covering
  // nearly everything.
  QHash<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
  EXPECT_GT(counts.size(), 200);
  int most = 0;
  for (int n : counts) most = std::max(most, n);
  EXPECT_LT(most, image.width() * image.height() / 2);
}

INSTANTIATE_TEST_SUITE_P(Pages, Screenshots,
                         ::testing::Values("qml_broker_url", "qml_connection_manager", "qml_connection_manager_page2",
                                           "qml_domain_login", "qml_vm_list", "qml_catastrophic_error"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
