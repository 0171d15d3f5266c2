# The certificate store with 1,000 pinned hosts: loading it, judging a host
# it holds and one it lacks, as ratios to one host's canonical text.
add_executable(certificate_store_bench ${CMAKE_CURRENT_LIST_DIR}/certificate_store_bench.cpp)
target_link_libraries(certificate_store_bench PRIVATE desk_transport benchmark::benchmark)
desk_warnings(certificate_store_bench)
