# The client's cold start and login under Xvfb, next to minimal Qt programs
# and curl: bench/client_start.py runs them (it needs desk_client and
# demo_broker built too).
find_package(X11 REQUIRED)
set(start_dir ${CMAKE_CURRENT_LIST_DIR}/client_start)
add_executable(screen_settle ${start_dir}/screen_settle.cpp)
target_link_libraries(screen_settle PRIVATE X11::X11)
desk_warnings(screen_settle)
add_executable(minimal_widgets_start ${start_dir}/minimal_widgets.cpp)
target_link_libraries(minimal_widgets_start PRIVATE Qt5::Widgets)
desk_warnings(minimal_widgets_start)
qt5_add_resources(minimal_page_qrc ${start_dir}/minimal_page.qrc)
add_executable(minimal_quick_widget_start ${start_dir}/minimal_quick_widget.cpp ${minimal_page_qrc})
target_link_libraries(minimal_quick_widget_start PRIVATE Qt5::QuickWidgets)
desk_warnings(minimal_quick_widget_start)
add_executable(login_requests ${start_dir}/login_requests.cpp)
target_link_libraries(login_requests PRIVATE desk_pre_session_controller)
desk_warnings(login_requests)
# Each step of bench/client_start.py ends at its deadline with a message,
# also against an X server that takes connections and never answers.
add_test(NAME client_start_deadlines
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/client_start_test.py --settle $<TARGET_FILE:screen_settle>)
