# What the Windows builds ship: version resources in tlxscan.dll and
# tlxscan.exe, the import libraries, the package configuration for CMake
# consumers, the install tree and its ZIP package (cpack, or the `package`
# target): tlxscan-VERSION-ARCH.zip with
#   bin/tlxscan.dll, bin/tlxscan.exe and their debug information beside them
#   (bin/tlxscan.dll.debug, bin/tlxscan.exe.debug), include/tlxscan.h and
#   include/tlxscan_version.h, lib/tlxscan.def, lib/libtlxscan.dll.a,
#   lib/tlxscan.lib, lib/cmake/tlxscan/*.cmake, the package's README.md,
#   CHANGELOG.md, LICENSE, the documents of docs/ that a user of the package
#   reads, and the examples they name; in the 64-bit package also
#   bin/tlxscan-sim.dll with bin/tlxscan-sim.dll.debug, machines/*.json and
#   docs/testing-clients.md.
# Included from the top-level CMakeLists.txt after the tool's folder, with the
# RC language enabled.
include(CMakePackageConfigHelpers)

set(package_dir ${CMAKE_CURRENT_LIST_DIR}/package)
include(${package_dir}/version-resource.cmake)

version_resource(tlxscan_dll tlxscan.dll VFT_DLL "tlxscan mass-storage discovery library")
if(TARGET tlxscan)
  version_resource(tlxscan tlxscan.exe VFT_APP "tlxscan command-line tool")
endif()

# The import libraries, from the .def and the objects behind the exports.
# CMake finds the binutils beside the cross compiler.
foreach(tool CMAKE_DLLTOOL CMAKE_NM CMAKE_OBJCOPY CMAKE_STRIP)
  if(NOT ${tool})
    message(FATAL_ERROR "tlxscan packaging: ${tool} not found; set it to mingw-w64's program")
  endif()
endforeach()
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(x86 ON)
else()
  set(x86 OFF)
endif()
set(import_dir ${CMAKE_BINARY_DIR}/lib)
set(import_libraries ${import_dir}/libtlxscan.dll.a ${import_dir}/tlxscan.lib)
add_custom_command(OUTPUT ${import_libraries}
  COMMAND ${CMAKE_COMMAND} -DDEF=${PROJECT_SOURCE_DIR}/src/tlxscan.def
    -DCORE=$<TARGET_FILE:tlxscan_core> -DNM=${CMAKE_NM} -DDLLTOOL=${CMAKE_DLLTOOL}
    -DOBJCOPY=${CMAKE_OBJCOPY} -DX86=${x86} -DOUTPUT_DIR=${import_dir}
    -P ${package_dir}/import-libraries.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/src/tlxscan.def tlxscan_core ${package_dir}/import-libraries.cmake
  COMMENT "Making the import libraries of tlxscan.dll" VERBATIM)
add_custom_target(tlxscan_import_libraries ALL DEPENDS ${import_libraries})

# The package configuration: find_package(tlxscan) gives tlxscan::tlxscan.
set(config_dir ${CMAKE_BINARY_DIR}/cmake-package)
write_basic_package_version_file(${config_dir}/tlxscanConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)

# The install tree. The DLL's own import library from the linker names the
# 32-bit functions without their stdcall decoration, so it stays out.
install(TARGETS tlxscan_dll RUNTIME DESTINATION bin
  ARCHIVE DESTINATION lib COMPONENT linker_import_library EXCLUDE_FROM_ALL)
if(TARGET tlxscan)
  install(TARGETS tlxscan RUNTIME DESTINATION bin)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/include/tlxscan.h
  ${TLXSCAN_GENERATED_INCLUDE_DIR}/tlxscan_version.h DESTINATION include)
install(FILES ${PROJECT_SOURCE_DIR}/src/tlxscan.def ${import_libraries} DESTINATION lib)
install(FILES ${package_dir}/tlxscanConfig.cmake ${config_dir}/tlxscanConfigVersion.cmake
  DESTINATION lib/cmake/tlxscan)
install(FILES ${package_dir}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
# The documents for the package's user, and what they name; the other pages of
# docs/ are about the source tree.
install(FILES ${PROJECT_SOURCE_DIR}/docs/api.md ${PROJECT_SOURCE_DIR}/docs/tool.md
  ${PROJECT_SOURCE_DIR}/docs/multi-bus-ports.md ${PROJECT_SOURCE_DIR}/docs/windows-systems.md
  ${PROJECT_SOURCE_DIR}/docs/machine-format.md ${PROJECT_SOURCE_DIR}/docs/replay-format.md
  ${PROJECT_SOURCE_DIR}/docs/capture.md DESTINATION docs)
install(FILES ${PROJECT_SOURCE_DIR}/examples/c/list_units.c DESTINATION examples/c)
install(FILES ${PROJECT_SOURCE_DIR}/examples/cmake/CMakeLists.txt
  ${PROJECT_SOURCE_DIR}/examples/cmake/count_controllers.cpp DESTINATION examples/cmake)
install(FILES ${PROJECT_SOURCE_DIR}/examples/csharp/Tlxscan.cs
  ${PROJECT_SOURCE_DIR}/examples/csharp/ListUnits.cs DESTINATION examples/csharp)
install(FILES ${PROJECT_SOURCE_DIR}/examples/python/tlxscan.py
  ${PROJECT_SOURCE_DIR}/examples/python/list_units.py DESTINATION examples/python)
# The machine files docs/tool.md names; its scenarios (*.replay) run only in
# the tool's Linux build, which the package does not hold.
install(FILES ${PROJECT_SOURCE_DIR}/examples/nt-server.json
  ${PROJECT_SOURCE_DIR}/examples/failing-disk-watch.json DESTINATION examples)

# 64-bit packages: the simulator library for client developers, with machine
# files to run it on (docs/testing-clients.md).
if(TLXSCAN_SIM_DLL)
  install(PROGRAMS ${TLXSCAN_SIM_DLL} DESTINATION bin)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/nt-server.json
    ${PROJECT_SOURCE_DIR}/examples/win98-aspi.json
    ${PROJECT_SOURCE_DIR}/examples/failing-disk-watch.json DESTINATION machines)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/testing-clients.md DESTINATION docs)
endif()

# The binaries travel stripped, each with its debug information beside it in
# FILE.debug and a debug link to it (gdb, and debuggers that read DWARF, find
# it there), so that a crash dump from a user can be read.
set(split_debug_info ${package_dir}/split-debug-info.cmake)
set(installed_binaries bin/tlxscan.dll)
if(TARGET tlxscan)
  list(APPEND installed_binaries bin/tlxscan.exe)
endif()
if(TLXSCAN_SIM_DLL)
  list(APPEND installed_binaries bin/tlxscan-sim.dll)
endif()
foreach(binary IN LISTS installed_binaries)
  install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\"
      \"-DFILE=\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${binary}\"
      \"-DOBJCOPY=${CMAKE_OBJCOPY}\" \"-DSTRIP=${CMAKE_STRIP}\" -P \"${split_debug_info}\"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR \"splitting the debug information of ${binary} failed\")
  endif()")
endforeach()

# 64-bit builds: the packages of the Python and C# bindings with the DLLs of
# both architectures, the 32-bit one from the i686 build beside this one
# (build/mingw-i686 beside build/mingw-x86_64, or TLXSCAN_I686_DLL):
# `cmake --build BUILD --target tlxscan_bindings` makes
# tlxscan-VERSION-py3-none-any.whl and Tlxscan.VERSION.nupkg in BUILD.
if(TLXSCAN_SIM_DLL)
  string(REPLACE "mingw-x86_64" "mingw-i686" i686_build ${CMAKE_BINARY_DIR})
  set(TLXSCAN_I686_DLL ${i686_build}/bin/tlxscan.dll CACHE FILEPATH
    "The 32-bit tlxscan.dll that the wheel and the NuGet package hold beside the 64-bit one")
  set(TLXSCAN_PYTHON3 /usr/bin/python3 CACHE FILEPATH
    "Debian's python3 with python3-build, for the wheel")
  find_program(TLXSCAN_MCS mcs)
  set(x86_dll)
  if(EXISTS ${TLXSCAN_I686_DLL})
    set(x86_dll ${TLXSCAN_I686_DLL})
  endif()
  set(wheel ${CMAKE_BINARY_DIR}/tlxscan-${PROJECT_VERSION}-py3-none-any.whl)
  set(nupkg ${CMAKE_BINARY_DIR}/Tlxscan.${PROJECT_VERSION}.nupkg)
  file(GLOB wheel_inputs ${package_dir}/wheel/* ${PROJECT_SOURCE_DIR}/examples/python/*.py)
  file(GLOB nuget_inputs ${package_dir}/nuget/* ${PROJECT_SOURCE_DIR}/examples/csharp/Tlxscan.cs)
  add_custom_command(OUTPUT ${wheel}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DWORK_DIR=${CMAKE_BINARY_DIR}/wheel -DOUTPUT_DIR=${CMAKE_BINARY_DIR}
      -DVERSION=${PROJECT_VERSION} -DDLL_X64=$<TARGET_FILE:tlxscan_dll>
      -DDLL_X86=${TLXSCAN_I686_DLL} -DPYTHON=${TLXSCAN_PYTHON3}
      -DSTRIP=${CMAKE_STRIP} -P ${package_dir}/make-wheel.cmake
    DEPENDS tlxscan_dll ${x86_dll} ${wheel_inputs} ${package_dir}/make-wheel.cmake
    COMMENT "Making the Python wheel of the tlxscan module" VERBATIM)
  add_custom_command(OUTPUT ${nupkg}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DWORK_DIR=${CMAKE_BINARY_DIR}/nuget -DOUTPUT=${nupkg} -DVERSION=${PROJECT_VERSION}
      -DCOPYRIGHT=${TLXSCAN_COPYRIGHT} -DDLL_X64=$<TARGET_FILE:tlxscan_dll>
      -DDLL_X86=${TLXSCAN_I686_DLL} -DMCS=${TLXSCAN_MCS}
      -DSTRIP=${CMAKE_STRIP} -P ${package_dir}/make-nuget.cmake
    DEPENDS tlxscan_dll ${x86_dll} ${nuget_inputs} ${package_dir}/make-nuget.cmake
    COMMENT "Making the NuGet package of the C# binding" VERBATIM)
  add_custom_target(tlxscan_bindings DEPENDS ${wheel} ${nupkg})
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tlxscan)
set(CPACK_PACKAGE_VENDOR "the tlxscan authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME tlxscan-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR})
include(CPack)
