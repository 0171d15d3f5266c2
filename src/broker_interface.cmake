# The abstract broker client with its records, and the keep-alive transport.
desk_library(desk_broker_interface
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/connection_broker_client.cpp
    ${CMAKE_CURRENT_LIST_DIR}/https_xml_client_keepalive.cpp
  PUBLIC_LIBS desk_src_headers desk_transport Boost::thread Boost::date_time Threads::Threads)
