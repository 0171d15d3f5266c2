#include "catastrophic_error_interaction.h"

#include <QQmlContext>
#include <QQuickItem>

CatastrophicErrorInteraction::CatastrophicErrorInteraction(const std::string& text)
    : QQuickWidget(static_cast<QWidget*>(nullptr)), m_message(QString::fromStdString(text)) {
  rootContext()->setContextProperty(QStringLiteral("badError"), this);
  setResizeMode(QQuickWidget::SizeRootObjectToView);
  // Only the popup and its fade cover the page.
  setStyleSheet(QStringLiteral("background:transparent"));
  setAttribute(Qt::WA_TranslucentBackground);
  setClearColor(Qt::transparent);
  setSource(QUrl(QStringLiteral("qrc:/qml/ModalError.qml")));
  if (QQuickItem* root = rootObject()) connect(root, SIGNAL(next()), this, SLOT(onNext()));
}

void CatastrophicErrorInteraction::set_text(const std::string& text) {
  m_message = QString::fromStdString(text);
  emit messageChanged();
}
