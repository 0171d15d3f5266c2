#pragma once

// Registers what the pages need before the first one loads: the resource
// tree, StdComboBox (com.vorlane.qmlplugins 1.0) and the DomainLogin
// enumeration (com.vorlane.domainlogin 1.0). Safe to call again.
void register_declarative_types();

// The pages need a scene graph that draws without a GPU where there is none
// (the offscreen platform, an X11 platform told to use no OpenGL, which the
// application object does unless the user chose otherwise, or an X server
// without OpenGL): the software one is chosen then. An explicit
// QT_QUICK_BACKEND is left alone. Call it after the
// application object exists and before the first page is made.
void choose_scene_graph_backend();
