# Files through the plug-in's operations next to plain file I/O.
add_executable(vchan_files_bench ${CMAKE_CURRENT_LIST_DIR}/vchan_files_bench.cpp)
target_link_libraries(vchan_files_bench PRIVATE folder_operations)
target_include_directories(vchan_files_bench PRIVATE ${PROJECT_SOURCE_DIR}/vchan_plugins/folder_client_plugin)
desk_warnings(vchan_files_bench)
