# Kovra broker reply bodies -> parsed document -> every reply reader.
desk_fuzz_target(kovra_replies_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kovra_replies_fuzz.cpp
  LIBS desk_kovra
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/kovra_replies
  SECONDS 30)
