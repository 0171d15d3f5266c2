# The verdict on a program run by a script that desk_tool_test generates: it
# has set `result` (exit code), `output` (both streams, in the order written)
# and `expect` (a regular expression, or empty). Fails unless the program
# exited with 0 and, when `expect` is set, its output matches it.
message("${output}")
if(NOT result STREQUAL "0")
  message(FATAL_ERROR "the program ended with ${result}")
endif()
if(NOT expect STREQUAL "" AND NOT output MATCHES "${expect}")
  message(FATAL_ERROR "the output does not match: ${expect}")
endif()
