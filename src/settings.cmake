# Subsystem 1: settings, saved connections, time zone, resources path.
desk_library(desk_settings
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/settings_manager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/timezone.cpp
    ${CMAKE_CURRENT_LIST_DIR}/paths_osx.cpp
    ${CMAKE_SOURCE_DIR}/pre_session/controller/saved_connection_info.cpp
  PUBLIC_LIBS desk_src_headers Qt5::Core osx_services)
target_include_directories(desk_settings PUBLIC ${CMAKE_SOURCE_DIR}/pre_session/controller)
