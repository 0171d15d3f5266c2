# Exchanges per second over one kept-alive loopback TLS connection (plain
# transport, keep-alive wrapper, and libcurl as the baseline) and the parse
# time of a large listing through the Brivane reader; also the keep-alive
# worker's CPU while a broker leaves a post unanswered. libcurl is for this
# benchmark only.
find_package(CURL REQUIRED)
add_executable(bench_broker_exchange ${CMAKE_CURRENT_LIST_DIR}/bench_broker_exchange.cpp)
target_link_libraries(bench_broker_exchange PRIVATE
  desk_broker_interface desk_brivane test_support_https_broker CURL::libcurl benchmark::benchmark)
desk_warnings(bench_broker_exchange)
