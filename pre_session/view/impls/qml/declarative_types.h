#pragma once

// Registers what the pages need before the first one loads: the resource
// tree, StdComboBox (com.vorlane.qmlplugins 1.0) and the DomainLogin
// enumeration (com.vorlane.domainlogin 1.0). Safe to call again.
void register_declarative_types();
