# The fake virtual-channel host and the test peer of the folder-redirection
# plug-in (the plug-in itself is loaded with dlopen, never linked).
desk_library(test_support_vchan_host
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/vchan_host.cpp
    ${CMAKE_CURRENT_LIST_DIR}/vchan_peer.cpp
  PUBLIC_LIBS folder_wire win32_standin Threads::Threads ${CMAKE_DL_LIBS}
  PRIVATE_LIBS ZLIB::ZLIB)
target_include_directories(test_support_vchan_host PUBLIC
  ${CMAKE_CURRENT_LIST_DIR}
  ${PROJECT_SOURCE_DIR}/vchan_plugins/folder_client_plugin)
