# ks_add_effect(NAME FAMILY first|second SOURCES ...)
# Builds one VST 2 effect deliverable: a shared library named exactly NAME (NAME.dll on Windows,
# NAME.so elsewhere, no prefix) in bin/, with the framework variant of its family compiled in and
# "main" as its entry point.
function(ks_add_effect name)
  cmake_parse_arguments(ARG "" "FAMILY" "SOURCES" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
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
endfunction()
