// The About dialog of the session windows' Help menu: the product, its version
// and the maker's notice.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class about_interactionClass;
}

class AboutInteraction_Qt : public QDialog {
  Q_OBJECT

 public:
  explicit AboutInteraction_Qt(QWidget* parent);
  ~AboutInteraction_Qt() override;

  // The text of the message label.
  static QString about_message();

 private:
  std::unique_ptr<Ui::about_interactionClass> m_ui;
};
