# Moves the debug information of an installed binary into FILE.debug beside
# it, strips FILE and gives it a debug link (the name and CRC of FILE.debug).
# Run by cmake -P from the install step of cmake/packaging.cmake:
#   -DFILE=.../bin/tlxscan.dll -DOBJCOPY=... -DSTRIP=...
foreach(var FILE OBJCOPY STRIP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "split-debug-info.cmake: ${var} is not set")
  endif()
endforeach()

get_filename_component(folder ${FILE} DIRECTORY)
get_filename_component(name ${FILE} NAME)
# The link records the debug file's name without its folder: run in the folder.
foreach(step
    "${OBJCOPY};--only-keep-debug;${name};${name}.debug"
    "${STRIP};--strip-all;${name}"
    "${OBJCOPY};--add-gnu-debuglink=${name}.debug;${name}")
  execute_process(COMMAND ${step} WORKING_DIRECTORY ${folder} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "split-debug-info.cmake: ${step} failed")
  endif()
endforeach()
message(STATUS "Debug information: ${FILE}.debug")
