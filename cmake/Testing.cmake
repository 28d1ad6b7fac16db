# GoogleTest, built from Debian's sources for every preset, and ks_add_test(NAME SOURCES ...).
# Test programs land in tests/; on Windows presets they run under the toolchain's emulator (Wine of
# the build's width).
if(NOT TARGET gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

add_library(ks_test_support INTERFACE)
target_include_directories(ks_test_support INTERFACE ${PROJECT_SOURCE_DIR}/tests/support
                                                     ${PROJECT_SOURCE_DIR}/effects/framework)
target_link_libraries(ks_test_support INTERFACE gtest gtest_main)
if(NOT WIN32)
  target_link_libraries(ks_test_support INTERFACE ${CMAKE_DL_LIBS})
endif()

# ks_add_test(NAME SOURCES ... [LIBS ...] [PLUGINS ...] [ARGS ...] [BUILD_ONLY])
# PLUGINS names effect targets whose built files the test loads; each becomes a compile definition
# KS_PLUGIN_<NAME> holding the file's path. ARGS are given to the test program when ctest runs it.
# BUILD_ONLY builds the program without a ctest entry of its own (the caller adds its runs).
function(ks_add_test name)
  cmake_parse_arguments(ARG "BUILD_ONLY" "" "SOURCES;LIBS;PLUGINS;ARGS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ks_test_support ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KS_TEST_DIR})
  foreach(plugin ${ARG_PLUGINS})
    string(TOUPPER ${plugin} upper)
    target_compile_definitions(${name} PRIVATE KS_PLUGIN_${upper}="$<TARGET_FILE:${plugin}>")
    add_dependencies(${name} ${plugin})
  endforeach()
  if(NOT ARG_BUILD_ONLY)
    add_test(NAME ${name} COMMAND ${name} ${ARG_ARGS})
  endif()
endfunction()
