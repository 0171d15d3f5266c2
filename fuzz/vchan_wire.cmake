# Datagram bytes from the channel -> reassembly -> inflation -> operation record.
desk_fuzz_target(vchan_wire_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/vchan_wire_fuzz.cpp
  LIBS folder_wire
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/vchan_wire
  SECONDS 30)
