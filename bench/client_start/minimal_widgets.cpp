// The baseline of the widget skin's start: the least a Qt widgets program
// does to show a small dialog (a label, an entry, two buttons), with the same
// platform settings as the client (given through the environment by the
// bench script). Runs until it is ended.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Baseline"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("Address:")));
  layout->addWidget(new QLineEdit);
  layout->addWidget(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
  dialog.resize(512, 300);
  dialog.show();
  return app.exec();
}
