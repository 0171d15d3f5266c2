# Splitting and joining a large payload on the plug-in's wire path.
add_executable(vchan_wire_bench ${CMAKE_CURRENT_LIST_DIR}/vchan_wire_bench.cpp)
target_link_libraries(vchan_wire_bench PRIVATE folder_wire ZLIB::ZLIB benchmark::benchmark)
desk_warnings(vchan_wire_bench)
