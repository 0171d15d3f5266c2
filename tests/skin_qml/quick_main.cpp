// Qt Quick Test runner for the component library: the resource tree is
// registered and the pages' plug-in element is available before the first
// test file loads.
#include <QtQml/QQmlEngine>
#include <QtQuickTest/quicktest.h>

#include "qml_resources.h"
#include "qt_platform_leaks.h"


class Setup : public QObject {
  Q_OBJECT
 public:
  Setup() {
    desk_init_qml_resources();
    desk_register_qml_plugin_types();
  }
};

QUICK_TEST_MAIN_WITH_SETUP(skin_qml_components, Setup)

#include "quick_main.moc"
