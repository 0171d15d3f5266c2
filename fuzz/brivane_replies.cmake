# Brivane broker reply bodies -> parsed document -> every reply reader.
desk_fuzz_target(brivane_replies_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/brivane_replies_fuzz.cpp
  LIBS desk_brivane test_support_fake_transport
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/brivane_replies
  SECONDS 30)
