# Whole-build sanitizer flags, chosen by DESK_SANITIZE.
if(DESK_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(DESK_SANITIZE STREQUAL "thread")
  # Asio uses atomic_thread_fence, which g++ warns TSan does not model.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  add_link_options(-fsanitize=thread)
elseif(NOT DESK_SANITIZE STREQUAL "")
  message(FATAL_ERROR "DESK_SANITIZE must be empty, 'address' or 'thread'")
endif()
