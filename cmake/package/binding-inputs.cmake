# Shared by the scripts that package the bindings (make-wheel.cmake,
# make-nuget.cmake).

# Stops when one of the named variables is unset or one of the two native
# DLLs is missing.
#   require_binding_inputs(SCRIPT VAR...)
function(require_binding_inputs script)
  foreach(var ${ARGN})
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "${script}: ${var} is not set")
    endif()
  endforeach()
  foreach(dll ${DLL_X64} ${DLL_X86})
    if(NOT EXISTS ${dll})
      message(FATAL_ERROR "${script}: ${dll} is missing: build both Windows configurations "
        "(the 32-bit one in the folder that TLXSCAN_I686_DLL names)")
    endif()
  endforeach()
endfunction()

# Strips the copies of the native DLLs that a package holds: they travel
# stripped, their debug information is in the ZIP packages.
#   strip_binding_dlls(DLL...)
function(strip_binding_dlls)
  foreach(dll ${ARGN})
    execute_process(COMMAND ${STRIP} --strip-all ${dll} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "stripping ${dll} failed")
    endif()
  endforeach()
endfunction()
