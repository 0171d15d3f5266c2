// The widget skin's user-interface root, and the Qt application object of the
// process: made before any other Qt object, it sets UTF-8 as the codec,
// chooses the locale, installs the translations, owns the widget pre-session
// view and the status window, and shows error dialogs for any thread (all
// but the pre-session view and the status window shared with the declarative
// skin's root, in ApplicationRoot_Qt).
#pragma once

#include <string>

#include "application_root_qt.h"

class View_Qt : public ApplicationRoot_Qt {
  Q_OBJECT

 public:
  // argc and argv go to QApplication (and must outlive it); locale is a
  // locale name or prefix such as "de" or "zh_TW", or empty for the system's.
  View_Qt(int& argc, char** argv, std::string locale);
  ~View_Qt() override;

  std::string ui_type() const override { return "qt"; }
  StatusInteraction* get_status_interaction() const override;
};
