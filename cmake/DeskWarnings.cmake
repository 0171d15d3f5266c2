# Warnings for our own targets; third-party headers come in as SYSTEM.
function(desk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(DESK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
