# Bytes as the certificate store file -> the store's reader (size and length
# checks, the text archive), and a store that loads written back and read again.
desk_fuzz_target(cert_store_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cert_store_fuzz.cpp
  LIBS desk_transport
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/cert_store
  SECONDS 20)
