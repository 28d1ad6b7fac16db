# ks_add_effect(NAME FAMILY first|second SOURCES ...)
# Builds one VST 2 effect deliverable: a shared library named exactly NAME (NAME.dll on Windows,
# NAME.so elsewhere, no prefix) in bin/, with the framework variant of its family compiled in and
# "main" as its entry point.
function(ks_add_effect name)
  cmake_parse_arguments(ARG "" "FAMILY" "SOURCES" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/effects/framework/entry.cpp)
  target_link_libraries(${name} PRIVATE ks_framework_${ARG_FAMILY})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${name}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${KS_BIN_DIR})
  if(WIN32)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/effects/framework/effect_exports.def)
  else()
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  set_property(GLOBAL APPEND PROPERTY KS_EFFECTS ${name})
  if(WIN32)
    ks_add_export_check(${name} main)
    ks_windows_module(${name})
  endif()
endfunction()

# ks_add_export_check(TARGET NAMES...): a test that reads the DLL's export table with the
# toolchain's objdump and checks it holds exactly NAMES, undecorated.
function(ks_add_export_check target)
  add_test(NAME exports_${target}
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DFILE=$<TARGET_FILE:${target}>
                   "-DEXPECTED=${ARGN}" -P ${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake)
endfunction()
