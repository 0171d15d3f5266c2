# Sequences of file operations -> DispatchOperation over a drive folder with a
# link leading out; the folder outside must stay untouched.
desk_fuzz_target(vchan_files_dispatch_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/vchan_files_dispatch_fuzz.cpp
  LIBS folder_operations folder_plugin_logger
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/vchan_files
  SECONDS 30)
