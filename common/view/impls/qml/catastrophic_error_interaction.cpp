#include "catastrophic_error_interaction.h"

#include <QQmlContext>
#include <QQuickItem>

CatastrophicErrorInteraction::CatastrophicErrorInteraction(const std::string& text)
    : QQuickWidget(static_cast<QWidget*>(nullptr)), m_message(QString::fromStdString(text)) {
  rootContext()->setContextProperty(QStringLiteral("badError"), this);
  setResizeMode(QQuickWidget::SizeRootObjectToView);
  // Only the popup and its fade cover the page. A view drawn through the
  // graphics card shows what lies below it only when it is drawn last.
  setStyleSheet(QStringLiteral("background:transparent"));
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_AlwaysStackOnTop);
  setClearColor(Qt::transparent);
  setSource(QUrl(QStringLiteral("qrc:/qml/ModalError.qml")));
  if (QQuickItem* root = rootObject()) connect(root, SIGNAL(next()), this, SLOT(onNext()));
}

void CatastrophicErrorInteraction::set_text(const std::string& text) {
  m_message = QString::fromStdString(text);
  emit messageChanged();
}
