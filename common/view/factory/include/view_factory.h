// Makes the one View of the run, which is also the Qt application object:
// the entry routine calls it before anything else that uses Qt.
#pragma once

#include <string>

class SettingsManager;
class View;

class ViewFactory {
 public:
  // By the skin name, compared exactly: "test" makes nothing (null), "qt" the
  // widget skin, any other name (also "qml" and "") the declarative skin.
  // argc and argv go to the application object, which may remove the options
  // it understands; locale is a locale name or prefix, or empty. The caller
  // owns the result. A skin that cannot be made throws, and no View exists.
  static View* createView(const std::string& skin_name, const std::string& unused, int& argc, char** argv,
                          std::string locale, SettingsManager& settings);
};
