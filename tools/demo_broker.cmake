# A loopback Kovra or Brivane broker for trying desk_client (scripts/demo and
# the program's end-to-end tests start it).
add_executable(demo_broker ${CMAKE_CURRENT_LIST_DIR}/demo_broker.cpp)
target_link_libraries(demo_broker PRIVATE test_support_kovra_broker test_support_brivane_broker rapidxml Boost::headers)
desk_warnings(demo_broker)
