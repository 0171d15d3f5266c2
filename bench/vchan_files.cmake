# Files through the plug-in's operations next to plain file I/O.
add_executable(vchan_files_bench ${CMAKE_CURRENT_LIST_DIR}/vchan_files_bench.cpp)
target_link_libraries(vchan_files_bench PRIVATE folder_operations test_support_vchan_host)
target_compile_definitions(vchan_files_bench PRIVATE VCHAN_FILES_BENCH_HOST)
add_dependencies(vchan_files_bench folder_client_plugin)
desk_warnings(vchan_files_bench)
