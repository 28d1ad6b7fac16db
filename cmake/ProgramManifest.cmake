# ks_program_manifest(TARGET DESCRIPTION [COMMON_CONTROLS]): the application manifest of a program we
# ship (cmake/program.manifest.in), as resource 1 of type RT_MANIFEST. The program runs with the
# rights of whoever starts it (asInvoker: Windows neither asks for elevation nor virtualizes its
# writes into the user's VirtualStore, so a write it may not make fails and the program can say so),
# and it names the Windows versions it was made for. COMMON_CONTROLS asks for version 6 of the
# common controls (the look of the system's own windows). Each such program gets a test,
# manifest_TARGET, that reads the manifest back from the built file.
function(ks_program_manifest target description)
  cmake_parse_arguments(ARG "COMMON_CONTROLS" "" "" ${ARGN})
  set(KS_MANIFEST_NAME ${target})
  set(KS_MANIFEST_DESCRIPTION ${description})
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(KS_MANIFEST_ARCH amd64)
  else()
    set(KS_MANIFEST_ARCH x86)
  endif()
  set(KS_MANIFEST_DEPENDENCY "")
  if(ARG_COMMON_CONTROLS)
    string(CONCAT KS_MANIFEST_DEPENDENCY
           "\n  <dependency>\n    <dependentAssembly>\n"
           "      <assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""
           " processorArchitecture=\"${KS_MANIFEST_ARCH}\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>\n"
           "    </dependentAssembly>\n  </dependency>")
  endif()
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}_manifest.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/program.manifest.in ${manifest} @ONLY)
  # 1 and 24: CREATEPROCESS_MANIFEST_RESOURCE_ID and RT_MANIFEST.
  file(CONFIGURE OUTPUT ${resource} CONTENT "1 24 \"${manifest}\"\n" @ONLY)
  set_source_files_properties(${resource} PROPERTIES OBJECT_DEPENDS ${manifest})
  target_sources(${target} PRIVATE ${resource})
  set_property(GLOBAL APPEND PROPERTY KS_MANIFEST_PROGRAMS ${target})
endfunction()
