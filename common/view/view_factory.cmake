# The view factory: chooses the skin by name.
desk_library(desk_view_factory
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/view_factory.cpp
  PUBLIC_LIBS desk_view_interfaces
  PRIVATE_LIBS desk_skin_qt desk_skin_qml)
