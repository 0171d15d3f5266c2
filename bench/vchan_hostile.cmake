# What a hostile peer can make the plug-in hold or spend.
add_executable(vchan_hostile_bench ${CMAKE_CURRENT_LIST_DIR}/vchan_hostile_bench.cpp)
target_link_libraries(vchan_hostile_bench PRIVATE folder_operations test_support_vchan_host)
add_dependencies(vchan_hostile_bench folder_client_plugin)
desk_warnings(vchan_hostile_bench)
