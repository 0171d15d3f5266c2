// A secret (password, PIN, passcode, token code) leaves its field when it is
// read: the caller takes it, and the next user of the same dialog never finds
// it there.
#pragma once

#include <QLineEdit>
#include <string>

#include "basic_interaction_impl_qt.h"

inline std::string take_secret(QLineEdit* field) {
  std::string value = std_text(field->text());
  field->clear();
  return value;
}
