# Subsystem 3: the Brivane broker client.
desk_library(desk_brivane
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/brivane_broker_client.cpp
    ${CMAKE_CURRENT_LIST_DIR}/brivane_requests.cpp
  PUBLIC_LIBS desk_broker_interface
  PRIVATE_LIBS desk_settings)
