# The NuGet package of the C# binding: examples/csharp/Tlxscan.cs compiled as
# the assembly Tlxscan.dll (Debian's mcs), with its mono configuration, and
# both native DLLs where .NET looks for them:
#   Tlxscan.nuspec, lib/net45/Tlxscan.dll, lib/net45/Tlxscan.dll.config,
#   runtimes/win-x86/native/tlxscan.dll, runtimes/win-x64/native/tlxscan.dll
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DOUTPUT=.../Tlxscan.VERSION.nupkg -DVERSION=...
#     -DCOPYRIGHT=... -DDLL_X64=... -DDLL_X86=... -DMCS=mcs -DSTRIP=... -P make-nuget.cmake
include(${CMAKE_CURRENT_LIST_DIR}/binding-inputs.cmake)
require_binding_inputs(make-nuget.cmake SOURCE_DIR WORK_DIR OUTPUT VERSION COPYRIGHT DLL_X64 DLL_X86
  MCS STRIP)
set(PROJECT_VERSION ${VERSION})
set(TLXSCAN_COPYRIGHT ${COPYRIGHT})
set(here ${CMAKE_CURRENT_LIST_DIR}/nuget)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/lib/net45 ${WORK_DIR}/runtimes/win-x86/native
  ${WORK_DIR}/runtimes/win-x64/native)
configure_file(${here}/Tlxscan.nuspec.in ${WORK_DIR}/Tlxscan.nuspec @ONLY)
configure_file(${here}/[Content_Types].xml ${WORK_DIR}/[Content_Types].xml COPYONLY)
configure_file(${here}/Tlxscan.dll.config ${WORK_DIR}/lib/net45/Tlxscan.dll.config COPYONLY)
configure_file(${DLL_X86} ${WORK_DIR}/runtimes/win-x86/native/tlxscan.dll COPYONLY)
configure_file(${DLL_X64} ${WORK_DIR}/runtimes/win-x64/native/tlxscan.dll COPYONLY)
file(GLOB dlls ${WORK_DIR}/runtimes/*/native/tlxscan.dll)
strip_binding_dlls(${dlls})
execute_process(COMMAND ${MCS} -target:library -warnaserror+ -warn:4 -nologo -optimize+
    -out:${WORK_DIR}/lib/net45/Tlxscan.dll ${SOURCE_DIR}/examples/csharp/Tlxscan.cs
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make-nuget.cmake: mcs failed (mono-mcs: scripts/install-deps.sh mingw-x86_64)")
endif()
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUTPUT} --format=zip -- [Content_Types].xml
    Tlxscan.nuspec lib runtimes
  WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make-nuget.cmake: zipping ${OUTPUT} failed")
endif()
