# The oldest Windows the shipped modules support, and what holds them to it.
#
# 32-bit: Windows XP SP3 (5.1). 64-bit: Windows XP Professional x64 / Server 2003 SP1 (5.2), the
# first 64-bit Windows for x86-64. Both need a processor with SSE2 (the builds compute with it).
# The PE header says so (OS and subsystem version), the compiler runtime's one newer import is
# supplied by compat/, and a test checks every import of every shipped module against the
# allow-list cmake/windows-imports.txt, in which each function carries its documented minimum.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(KS_WINDOWS_MINIMUM 5.2)
else()
  set(KS_WINDOWS_MINIMUM 5.1)
endif()
string(REPLACE "." ";" ks_windows_version_parts ${KS_WINDOWS_MINIMUM})
list(GET ks_windows_version_parts 0 KS_WINDOWS_MAJOR)
list(GET ks_windows_version_parts 1 KS_WINDOWS_MINOR)

# ks_windows_module(TARGET): a module we ship. Links the stand-ins, writes the minimum version into
# the PE header (GUI subsystem, as for any library a host loads) and adds the import check.
function(ks_windows_module target)
  target_link_libraries(${target} PRIVATE ks_windows_compat)
  target_link_options(${target} PRIVATE
    -Wl,--subsystem,windows:${KS_WINDOWS_MAJOR}.${KS_WINDOWS_MINOR}
    -Wl,--major-os-version,${KS_WINDOWS_MAJOR} -Wl,--minor-os-version,${KS_WINDOWS_MINOR})
  add_test(NAME imports_${target}
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DFILE=$<TARGET_FILE:${target}>
                   -DALLOWED=${PROJECT_SOURCE_DIR}/cmake/windows-imports.txt
                   -DMINIMUM=${KS_WINDOWS_MINIMUM} -P ${PROJECT_SOURCE_DIR}/cmake/CheckImports.cmake)
endfunction()
