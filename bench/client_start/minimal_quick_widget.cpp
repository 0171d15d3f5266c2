// The baseline of the declarative skin's start: the least a program does to
// show a QML page in a QQuickWidget of the client's window size, with the
// same platform settings as the client (given through the environment by
// the bench script). Runs until it is ended.
#include <QApplication>
#include <QQuickWidget>
#include <QUrl>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QQuickWidget view;
  view.setResizeMode(QQuickWidget::SizeRootObjectToView);
  view.setSource(QUrl(QStringLiteral("qrc:/minimal_page.qml")));
  view.setWindowTitle(QStringLiteral("Baseline"));
  view.resize(1024, 640);
  view.show();
  return app.exec();
}
