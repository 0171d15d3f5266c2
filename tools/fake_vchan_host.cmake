# A command-line virtual-channel host that loads the folder-redirection
# plug-in and plays the remote peer (the test host and peer, in a program).
add_executable(fake_vchan_host ${CMAKE_CURRENT_LIST_DIR}/fake_vchan_host.cpp)
target_link_libraries(fake_vchan_host PRIVATE test_support_vchan_host)
target_compile_definitions(fake_vchan_host PRIVATE
  FOLDER_CLIENT_PLUGIN_PATH="$<TARGET_FILE:folder_client_plugin>")
add_dependencies(fake_vchan_host folder_client_plugin)
desk_warnings(fake_vchan_host)
