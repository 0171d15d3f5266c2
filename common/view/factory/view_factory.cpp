/*
 * Picks the skin by exact name: "test" yields null, "qt" gives View_Qt, and any other name gives
 * View_Qml, the only one given the settings.
 */
#include "view_factory.h"

#include "view_qml.h"
#include "view_qt.h"

View* ViewFactory::createView(const std::string& skin_name, const std::string&, int& argc, char** argv,
                              std::string locale, SettingsManager& settings) {
  if (skin_name == "test") return nullptr;
  if (skin_name == "qt") return new View_Qt(argc, argv, std::move(locale));
  return new View_Qml(argc, argv, std::move(locale), settings);
}
