include(GoogleTest)

# desk_library(name SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
function(desk_library name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  desk_warnings(${name})
endfunction()

# desk_test(name SOURCES ... LIBS ... [LABELS ...] [ENV ...])
# One GoogleTest program; every case becomes a CTest test. LABELS "threaded"
# marks programs that start threads: scripts/test runs those under TSan too.
function(desk_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gmock GTest::gtest GTest::gtest_main Threads::Threads)
  desk_warnings(${name})
  list(APPEND A_ENV "QT_QPA_PLATFORM=offscreen")
  set(props ENVIRONMENT "${A_ENV}" TIMEOUT 300)
  if(A_LABELS)
    list(APPEND props LABELS "${A_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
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
  add_dependencies(desk_fuzz_all ${name})
  # New inputs go to a scratch folder; the seed corpus in the tree is only read.
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name}
    COMMAND $<TARGET_FILE:${name}> -max_total_time=${A_SECONDS} -rss_limit_mb=2048 ${work} ${A_CORPUS})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 180)
endfunction()

if(DESK_FUZZ)
  # Instrument everything for coverage; the fuzz targets add the driver.
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_custom_target(desk_fuzz_all)
endif()
