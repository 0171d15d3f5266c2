# The plug-in's wire path as it runs (part writer, part reader, inflation),
# each figure beside a baseline of the same run.
add_executable(vchan_wire_bench ${CMAKE_CURRENT_LIST_DIR}/vchan_wire_bench.cpp)
target_link_libraries(vchan_wire_bench PRIVATE folder_wire ZLIB::ZLIB)
desk_warnings(vchan_wire_bench)
