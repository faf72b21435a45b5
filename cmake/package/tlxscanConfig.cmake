# The imported target tlxscan::tlxscan: tlxscan.dll with its header and the
# import library of the consumer's toolchain (libtlxscan.dll.a for mingw-w64,
# tlxscan.lib for Microsoft's linker), from an unpacked package or install tree.
# Found through tlxscanConfigVersion.cmake, which also rejects a package of the
# other pointer size.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(tlxscan_FOUND FALSE)
  set(tlxscan_NOT_FOUND_MESSAGE "tlxscan is a Windows DLL; this build targets ${CMAKE_SYSTEM_NAME}")
  return()
endif()

get_filename_component(_tlxscan_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(MSVC)
  set(_tlxscan_implib "${_tlxscan_prefix}/lib/tlxscan.lib")
else()
  set(_tlxscan_implib "${_tlxscan_prefix}/lib/libtlxscan.dll.a")
endif()

if(NOT TARGET tlxscan::tlxscan)
  add_library(tlxscan::tlxscan SHARED IMPORTED)
  set_target_properties(tlxscan::tlxscan PROPERTIES
    IMPORTED_LOCATION "${_tlxscan_prefix}/bin/tlxscan.dll"
    IMPORTED_IMPLIB "${_tlxscan_implib}"
    INTERFACE_INCLUDE_DIRECTORIES "${_tlxscan_prefix}/include")
endif()
unset(_tlxscan_implib)
unset(_tlxscan_prefix)
