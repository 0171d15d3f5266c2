#pragma once

// Registers the declarative skin's resource tree (pages, components, their
// pictures, the embedded font, the style sheet) with Qt. Safe to call again.
void desk_init_qml_resources();

// Registers the elements that pages import from "com.vorlane.qmlplugins" 1.0
// (StdComboBox). Needs the resource tree; safe to call again.
void desk_register_qml_plugin_types();
