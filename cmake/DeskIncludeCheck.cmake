# The include check: every library sees only the headers of what it links,
# and no library includes a header of a layer above its own.
#
# desk_include_check() is called once at the end of the top-level
# CMakeLists.txt, when every target exists. It writes each target's folder,
# sources, include folders and links to desk_targets.json, and adds the test
# "include_check", which reads what every compiled object included (the
# dependencies ninja records) and fails on a header whose target the object's
# target does not link, or whose layer is above the target's (how a header's
# target is found, and the layers, are in cmake/desk_include_check.py). The
# test "include_check_plants" runs the check against crossings planted into
# a made-up object of each kind of target, without a build.
#
# It also adds the check that compiles alone, syntax only, each file the
# build never compiles on its own (cmake/desk_alone_check.py: the sources of
# the test programs' batch files, those of targets with precompiled headers,
# the headers): scripts/test runs it after its normal build, and in a Ninja
# build `cmake --build . --target desk_alone_check` does. The test
# "alone_check_plants" runs it on a made-up build of a few small files.

function(desk_include_check)
  find_package(Python3 COMPONENTS Interpreter)
  if(NOT Python3_Interpreter_FOUND)
    return()
  endif()
  add_test(NAME alone_check_plants
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/desk_alone_check_test.py
      --compiler ${CMAKE_CXX_COMPILER})
  if(NOT CMAKE_GENERATOR MATCHES "Ninja")
    return()
  endif()
  add_custom_target(desk_alone_check
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/desk_alone_check.py
      --source ${PROJECT_SOURCE_DIR} --build ${CMAKE_BINARY_DIR} --ninja ${CMAKE_MAKE_PROGRAM}
      --cache ${CMAKE_BINARY_DIR}/desk_alone_check.passed
    USES_TERMINAL VERBATIM)
  _desk_targets_below(${PROJECT_SOURCE_DIR} targets)
  set(entries)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|INTERFACE_LIBRARY)$")
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    set(fields)
    foreach(prop SOURCES INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(values ${target} ${prop})
      if(NOT values)
        set(values)
      endif()
      if(prop STREQUAL "SOURCES")
        # A test program compiled as one file still owns the sources in it.
        get_target_property(batched ${target} DESK_BATCHED_SOURCES)
        if(batched)
          list(APPEND values ${batched})
        endif()
      endif()
      set(quoted)
      foreach(value IN LISTS values)
        string(REPLACE "\\" "\\\\" value "${value}")
        string(REPLACE "\"" "\\\"" value "${value}")
        list(APPEND quoted "\"${value}\"")
      endforeach()
      list(JOIN quoted ", " joined)
      list(APPEND fields "\"${prop}\": [${joined}]")
    endforeach()
    list(JOIN fields ", " joined)
    list(APPEND entries "\"${target}\": {\"TYPE\": \"${type}\", \"SOURCE_DIR\": \"${dir}\", ${joined}}")
  endforeach()
  list(JOIN entries ",\n" body)
  file(WRITE ${CMAKE_BINARY_DIR}/desk_targets.json.new "{\n${body}\n}\n")
  file(COPY_FILE ${CMAKE_BINARY_DIR}/desk_targets.json.new ${CMAKE_BINARY_DIR}/desk_targets.json ONLY_IF_DIFFERENT)
  add_test(NAME include_check
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/desk_include_check.py
      --source ${PROJECT_SOURCE_DIR} --build ${CMAKE_BINARY_DIR}
      --targets ${CMAKE_BINARY_DIR}/desk_targets.json --ninja ${CMAKE_MAKE_PROGRAM})
  add_test(NAME include_check_plants
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/desk_include_check_test.py
      --source ${PROJECT_SOURCE_DIR} --build ${CMAKE_BINARY_DIR} --targets ${CMAKE_BINARY_DIR}/desk_targets.json)
endfunction()
