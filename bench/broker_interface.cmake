# Exchanges per second over one kept-alive loopback TLS connection (plain
# transport and keep-alive wrapper) and the parse time of a large listing.
add_executable(bench_broker_exchange ${CMAKE_CURRENT_LIST_DIR}/bench_broker_exchange.cpp)
target_link_libraries(bench_broker_exchange PRIVATE
  desk_broker_interface test_support_https_broker benchmark::benchmark)
desk_warnings(bench_broker_exchange)
