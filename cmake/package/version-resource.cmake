# version_resource(TARGET FILE_NAME FILE_TYPE DESCRIPTION): the version
# resource of a Windows binary (version.rc.in), from project()'s version.
# Included with the RC language enabled: by cmake/packaging.cmake for
# tlxscan.dll and tlxscan.exe, by simlib/ for tlxscan-sim.dll.
set(TLXSCAN_COPYRIGHT "Copyright (c) 2026 the tlxscan authors")

function(version_resource target file_name file_type description)
  set(TLXSCAN_RC_FILE_NAME ${file_name})
  set(TLXSCAN_RC_FILE_TYPE ${file_type})
  set(TLXSCAN_RC_DESCRIPTION ${description})
  set(rc ${CMAKE_BINARY_DIR}/version/${file_name}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/package/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
