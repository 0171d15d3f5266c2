# Build time: ccache when it is installed, and precompiled Asio + SSL headers
# in the targets that compile several files against them (a file of the
# transport compiles about 15% faster). Qt headers were tried as well and
# left out: with optimisation on, a skin file took as long with them
# precompiled as without, while the precompiled header itself cost seconds.
option(DESK_PCH "Precompile the Asio and SSL headers for the targets that use them" ON)
# Test programs compile all their sources as one file (a unity build): each of
# their files spends most of its time in the same GoogleTest, Boost and Qt
# headers. Off for day-to-day work, where one edited file should not
# recompile the whole program; scripts/test turns it on.
option(DESK_UNITY_TESTS "Compile each test program's sources as one file" OFF)

find_program(DESK_CCACHE ccache)
if(DESK_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  # Precompiled headers are cacheable only with this sloppiness.
  set(launcher ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${DESK_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher} CACHE STRING "ccache, found on this machine")
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher} CACHE STRING "ccache, found on this machine")
endif()

function(_desk_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _desk_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Called once at the end of the top-level CMakeLists.txt, when every target
# exists: a target with at least three C++ files that is, or links directly,
# a library built on Asio gets the Asio and SSL headers precompiled.
function(desk_precompile_heavy_headers)
  if(NOT DESK_PCH)
    return()
  endif()
  set(asio_users desk_transport desk_broker_interface desk_kovra desk_brivane
      test_support_https_broker test_support_tls test_support_fake_transport)
  _desk_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(count LESS 3)
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT links)
      set(links)
    endif()
    foreach(lib IN LISTS asio_users)
      if(lib IN_LIST links OR target STREQUAL lib)
        target_precompile_headers(${target} PRIVATE <boost/asio.hpp> <boost/asio/ssl.hpp>)
        break()
      endif()
    endforeach()
  endforeach()
endfunction()
