#include "declarative_types.h"

#include "domain_login_interaction_qml.h"
#include "qml_resources.h"

void register_declarative_types() {
  desk_init_qml_resources();
  desk_register_qml_plugin_types();
  DomainLoginInteraction_Qml::register_type();
}
