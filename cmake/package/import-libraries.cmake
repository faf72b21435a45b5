# Makes the import libraries of tlxscan.dll with mingw-w64's dlltool, run by
# cmake -P from cmake/packaging.cmake:
#   -DDEF=src/tlxscan.def -DCORE=libtlxscan_core.a -DNM=... -DDLLTOOL=...
#   -DOBJCOPY=... -DX86=ON|OFF -DOUTPUT_DIR=...
# The DLL exports undecorated names, but a 32-bit caller that declares the
# functions __stdcall links against _Name@N. So on i686 the import libraries
# carry the decorated symbols (taken from the objects that define them) and
# import each function by its undecorated name (dlltool --kill-at); on x86_64
# names carry no decoration. libtlxscan.dll.a serves mingw-w64's linker and
# tlxscan.lib, the same archive, Microsoft's.
foreach(var DEF CORE NM DLLTOOL OBJCOPY OUTPUT_DIR)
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

if(X86)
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
  if(X86)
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
# dlltool names the archive's internal symbols after the output path: run it
# in the output folder, so that they carry no build path.
execute_process(COMMAND ${DLLTOOL} --kill-at --input-def tlxscan-import.def --dllname tlxscan.dll
  --output-lib libtlxscan.dll.a WORKING_DIRECTORY ${OUTPUT_DIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "import-libraries.cmake: ${DLLTOOL} failed")
endif()
if(X86)
  # Microsoft's linkers make x86 images with safe exception handler tables
  # (/SAFESEH, the default of lld-link and of Visual Studio's projects) only
  # from objects that declare themselves compatible: the absolute symbol
  # @feat.00 with bit 0 set, which dlltool does not write.
  execute_process(COMMAND ${OBJCOPY} --add-symbol @feat.00=1,local libtlxscan.dll.a
    WORKING_DIRECTORY ${OUTPUT_DIR} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "import-libraries.cmake: ${OBJCOPY} failed")
  endif()
endif()
file(COPY_FILE ${OUTPUT_DIR}/libtlxscan.dll.a ${OUTPUT_DIR}/tlxscan.lib)
