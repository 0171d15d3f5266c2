include(GoogleTest)

# desk_library(name SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
function(desk_library name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  desk_warnings(${name})
endfunction()

# desk_threaded_tests builds what the tests labelled "threaded" run (their
# programs, and through their dependencies what those load), so that the
# ThreadSanitizer build, which runs only those, compiles nothing else.
add_custom_target(desk_threaded_tests)

# _desk_batch_file(out sources...): one file that includes every source, by a
# path relative to the build folder, so that another clone's build of the
# same sources makes the same file and finds it in the compiler cache (CMake's
# own unity files name each source by its absolute path).
function(_desk_batch_file out)
  set(content "// Made by the build: the sources of one test program, compiled as one file.\n")
  get_filename_component(out_dir ${out} DIRECTORY)
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH relative ${out_dir} ${path})
    string(APPEND content "#include \"${relative}\"\n")
  endforeach()
  file(CONFIGURE OUTPUT ${out} CONTENT "${content}" @ONLY)
endfunction()

# Every test program runs through cmake/desk_test_run: it gets a temporary
# HOME and XDG_CONFIG_HOME of its own (a plain `ctest` never touches the real
# home folder), and its exit code decides the test.
set(DESK_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")
set(DESK_TEST_RUN ${CMAKE_CURRENT_LIST_DIR}/desk_test_run CACHE INTERNAL "")

# desk_test_launcher(target [XVFB]): runs the target's tests (add_test with the
# target as command, gtest_discover_tests) through desk_test_run.
function(desk_test_launcher target)
  cmake_parse_arguments(A "XVFB" "" "" ${ARGN})
  set(launcher ${DESK_TEST_RUN})
  if(A_XVFB)
    list(APPEND launcher --xvfb)
  endif()
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR "${launcher}")
endfunction()

# desk_test(name SOURCES ... LIBS ... [LABELS ...] [ENV ...] [QT_MAIN] [XVFB]
#           [TEST_PREFIX prefix])
# One GoogleTest program; every case becomes a CTest test.
# - LABELS "threaded" marks programs that start threads: scripts/test runs
#   those under TSan too.
# - QT_MAIN gives the program a main() that makes a QApplication first (Qt's
#   offscreen platform unless the test runs under Xvfb).
# - XVFB runs every case on a private X server (desk_test_run --xvfb, Qt platform
#   xcb) for tests that need real windows (screenshots, window managers'
#   behaviour). Such programs get the label "xvfb"; scripts/test runs them
#   like any other test. Prefer the offscreen platform where it is enough.
# - TEST_PREFIX goes before every case name (two programs sharing cases).
function(desk_test name)
  cmake_parse_arguments(A "QT_MAIN;XVFB" "TEST_PREFIX" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(DESK_UNITY_TESTS)
    set(batch ${CMAKE_CURRENT_BINARY_DIR}/${name}_batch.cpp)
    _desk_batch_file(${batch} ${A_SOURCES})
    add_executable(${name} ${batch})
    list(TRANSFORM A_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
    set_property(TARGET ${name} PROPERTY DESK_BATCHED_SOURCES ${A_SOURCES})
  else()
    add_executable(${name} ${A_SOURCES})
  endif()
  if(A_QT_MAIN)
    set(main_lib test_support_qt_main)
  else()
    set(main_lib GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gmock GTest::gtest ${main_lib} Threads::Threads)
  desk_warnings(${name})
  if(DESK_SANITIZE)
    # The sanitizers watch the code under test, which keeps the build's
    # optimisation; a test's own code compiles unoptimised in half the time.
    target_compile_options(${name} PRIVATE -O0)
  endif()
  if(DESK_UNITY_TESTS)
    # g++ takes a file included into the batch for a header, and a header's
    # test fixture in an anonymous namespace for a fault.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  if(A_XVFB)
    desk_test_launcher(${name} XVFB)
    list(APPEND A_LABELS xvfb)
  else()
    desk_test_launcher(${name})
    list(APPEND A_ENV "QT_QPA_PLATFORM=offscreen")
  endif()
  set(props ENVIRONMENT "${A_ENV}" TIMEOUT 300)
  if("threaded" IN_LIST A_LABELS)
    add_dependencies(desk_threaded_tests ${name})
  endif()
  if(A_LABELS)
    list(APPEND props LABELS "${A_LABELS}")
  endif()
  set(prefix)
  if(A_TEST_PREFIX)
    set(prefix TEST_PREFIX "${A_TEST_PREFIX}")
  endif()
  gtest_discover_tests(${name} ${prefix} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# desk_tool_test(NAME name COMMAND target args... [EXPECT_OUTPUT regex]
#                [LABELS ...] [TIMEOUT s])
# A command-line program run as a test. It passes only when the program exits
# with 0 and, if EXPECT_OUTPUT is given, its output (both streams) matches the
# regular expression: output alone never passes a program that failed or was
# aborted by a sanitizer afterwards. Runs with its own temporary home.
function(desk_tool_test)
  # Read argument by argument: a list would eat a trailing backslash ("D:\\").
  set(key "")
  set(command "")
  set(labels "")
  set(timeout 120)
  set(expect "")
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE ${last})
    set(arg "${ARGV${i}}")
    if(arg MATCHES "^(NAME|COMMAND|EXPECT_OUTPUT|LABELS|TIMEOUT)$")
      set(key ${arg})
    elseif(key STREQUAL "NAME")
      set(name "${arg}")
    elseif(key STREQUAL "COMMAND")
      if(command STREQUAL "")
        set(command_target ${arg})
        set(command "[==[$<TARGET_FILE:${arg}>]==]")
      else()
        string(APPEND command " [==[${arg}]==]")
      endif()
    elseif(key STREQUAL "EXPECT_OUTPUT")
      set(expect "${arg}")
    elseif(key STREQUAL "LABELS")
      list(APPEND labels "${arg}")
    elseif(key STREQUAL "TIMEOUT")
      set(timeout "${arg}")
    endif()
  endforeach()
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${name}_check.cmake)
  # Arguments stay bracketed in the call itself: a list would eat them again.
  file(GENERATE OUTPUT ${generated} CONTENT "execute_process(COMMAND ${command}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
set(expect [==[${expect}]==])
include([==[${DESK_CMAKE_DIR}/desk_tool_check.cmake]==])
")
  add_test(NAME ${name} COMMAND ${DESK_TEST_RUN} ${CMAKE_COMMAND} -P ${generated})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout})
  if(labels)
    set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  endif()
  if("threaded" IN_LIST labels)
    add_dependencies(desk_threaded_tests ${command_target})
  endif()
endfunction()

# desk_fuzz_target(name SOURCES ... LIBS ... CORPUS dir)
# Built only in the clang fuzz build; CTest runs each for a short while.
function(desk_fuzz_target name)
  cmake_parse_arguments(A "" "CORPUS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT DESK_FUZZ)
    return()
  endif()
  if(NOT A_SECONDS)
    set(A_SECONDS 30)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  _desk_fuzz_instrument(${A_LIBS})
  add_dependencies(desk_fuzz_all ${name})
  # New inputs go to a scratch folder; the seed corpus in the tree is only read.
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name}
    COMMAND ${DESK_TEST_RUN} $<TARGET_FILE:${name}> -max_total_time=${A_SECONDS} -rss_limit_mb=2048 ${work} ${A_CORPUS})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 180)
endfunction()

# Coverage instrumentation for the fuzzers' guidance goes into the libraries a
# fuzz target links and everything they link in turn, not into the rest of the
# build (the skins, the tests), which no fuzzer runs and which it only slows.
function(_desk_fuzz_instrument)
  foreach(lib IN LISTS ARGN)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
    if(NOT TARGET ${lib})
      continue()
    endif()
    get_target_property(aliased ${lib} ALIASED_TARGET)
    if(aliased)
      set(lib ${aliased})
    endif()
    get_target_property(imported ${lib} IMPORTED)
    get_property(done TARGET ${lib} PROPERTY _DESK_FUZZ_INSTRUMENTED)
    if(imported OR done)
      continue()
    endif()
    set_property(TARGET ${lib} PROPERTY _DESK_FUZZ_INSTRUMENTED TRUE)
    get_target_property(type ${lib} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
      get_target_property(links ${lib} LINK_LIBRARIES)
      if(links)
        _desk_fuzz_instrument(${links})
      endif()
    endif()
    get_target_property(interface_links ${lib} INTERFACE_LINK_LIBRARIES)
    if(interface_links)
      _desk_fuzz_instrument(${interface_links})
    endif()
  endforeach()
endfunction()

if(DESK_FUZZ)
  add_custom_target(desk_fuzz_all)
endif()
