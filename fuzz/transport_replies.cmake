# Raw reply bytes, cut into arbitrary reads -> the HTTPS client's reply
# reader, cookie reader, nesting check and XML parse.
desk_fuzz_target(transport_replies_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/transport_replies_fuzz.cpp
  LIBS desk_transport
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/transport_replies
  SECONDS 30)
