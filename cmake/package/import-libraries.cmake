# Makes the import libraries of tlxscan.dll with mingw-w64's dlltool, run by
# cmake -P from cmake/packaging.cmake:
#   -DDEF=src/tlxscan.def -DCORE=libtlxscan_core.a -DNM=... -DDLLTOOL=...
#   -DDECORATED=ON|OFF -DOUTPUT_DIR=...
# The DLL exports undecorated names, but a 32-bit caller that declares the
# functions __stdcall links against _Name@N. So on i686 the import libraries
# carry the decorated symbols (taken from the objects that define them) and
# import each function by its undecorated name (dlltool --kill-at); on x86_64
# names carry no decoration. libtlxscan.dll.a serves mingw-w64's linker and
# tlxscan.lib, the same archive, Microsoft's.
foreach(var DEF CORE NM DLLTOOL OUTPUT_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "import-libraries.cmake: ${var} is not set")
  endif()
endforeach()

file(STRINGS ${DEF} def_lines)
set(exports "")
foreach(line IN LISTS def_lines)
  if(line MATCHES "^[ \t]*([A-Za-z_][A-Za-z0-9_]*)[ \t]*@([0-9]+)")
    list(APPEND exports "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}")
  endif()
endforeach()
if(NOT exports)
  message(FATAL_ERROR "import-libraries.cmake: ${DEF} names no export")
endif()

if(DECORATED)
  execute_process(COMMAND ${NM} -g --defined-only ${CORE} OUTPUT_VARIABLE symbols
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "import-libraries.cmake: ${NM} ${CORE} failed")
  endif()
endif()

set(text "LIBRARY tlxscan.dll\nEXPORTS\n")
foreach(entry IN LISTS exports)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 ordinal)
  if(DECORATED)
    if(NOT symbols MATCHES " T _${name}@([0-9]+)\n")
      message(FATAL_ERROR "import-libraries.cmake: ${CORE} defines no stdcall _${name}@N")
    endif()
    set(name "${name}@${CMAKE_MATCH_1}")
  endif()
  string(APPEND text "  ${name} @${ordinal}\n")
endforeach()

file(MAKE_DIRECTORY ${OUTPUT_DIR})
set(import_def ${OUTPUT_DIR}/tlxscan-import.def)
file(WRITE ${import_def} "${text}")
execute_process(COMMAND ${DLLTOOL} --kill-at --input-def ${import_def} --dllname tlxscan.dll
  --output-lib ${OUTPUT_DIR}/libtlxscan.dll.a RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "import-libraries.cmake: ${DLLTOOL} failed")
endif()
file(COPY_FILE ${OUTPUT_DIR}/libtlxscan.dll.a ${OUTPUT_DIR}/tlxscan.lib)
