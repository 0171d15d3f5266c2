# Subsystem 4: the Kovra broker client, the broker-type probe and the client
# of a direct host connection.
desk_library(desk_kovra
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/kovra_requests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/kovra_replies.cpp
    ${CMAKE_CURRENT_LIST_DIR}/kovra_broker_client.cpp
    ${CMAKE_CURRENT_LIST_DIR}/query_broker_client.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hardhost_broker_client.cpp
  PUBLIC_LIBS desk_broker_interface desk_transport desk_settings)
