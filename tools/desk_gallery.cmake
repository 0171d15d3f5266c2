# desk_gallery: every dialog (and page) with canned data, shown or
# photographed. Page files register themselves; add yours to the list.
add_executable(desk_gallery
  ${CMAKE_CURRENT_LIST_DIR}/gallery/gallery_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gallery/gallery_pages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gallery/widget_pages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gallery/qml_pages.cpp)
target_include_directories(desk_gallery PRIVATE ${CMAKE_CURRENT_LIST_DIR}/gallery)
target_link_libraries(desk_gallery PRIVATE desk_view_factory desk_skin_qt desk_skin_qml desk_in_session desk_settings Qt5::Widgets Qt5::Test)
desk_warnings(desk_gallery)
