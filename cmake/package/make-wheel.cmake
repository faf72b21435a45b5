# Assembles the Python package of the tlxscan module (examples/python's
# binding and listing, both DLLs) and builds its wheel with Debian's
# python3-build, offline: no isolated environment, nothing downloaded.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DOUTPUT_DIR=... -DVERSION=...
#     -DDLL_X64=.../tlxscan.dll -DDLL_X86=.../tlxscan.dll -DPYTHON=python3 -DSTRIP=... -P make-wheel.cmake
include(${CMAKE_CURRENT_LIST_DIR}/binding-inputs.cmake)
require_binding_inputs(make-wheel.cmake SOURCE_DIR WORK_DIR OUTPUT_DIR VERSION DLL_X64 DLL_X86 PYTHON
  STRIP)
set(PROJECT_VERSION ${VERSION})
set(package ${WORK_DIR}/tlxscan)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${package}/win-x64 ${package}/win-x86)
set(here ${CMAKE_CURRENT_LIST_DIR}/wheel)
configure_file(${here}/pyproject.toml.in ${WORK_DIR}/pyproject.toml @ONLY)
configure_file(${here}/README.md ${WORK_DIR}/README.md COPYONLY)
configure_file(${SOURCE_DIR}/LICENSE ${WORK_DIR}/LICENSE COPYONLY)
configure_file(${SOURCE_DIR}/examples/python/tlxscan.py ${package}/__init__.py COPYONLY)
configure_file(${SOURCE_DIR}/examples/python/list_units.py ${package}/list_units.py COPYONLY)
configure_file(${here}/__main__.py ${package}/__main__.py COPYONLY)
configure_file(${DLL_X64} ${package}/win-x64/tlxscan.dll COPYONLY)
configure_file(${DLL_X86} ${package}/win-x86/tlxscan.dll COPYONLY)
file(GLOB dlls ${package}/win-*/tlxscan.dll)
strip_binding_dlls(${dlls})
execute_process(COMMAND ${PYTHON} -m build --wheel --no-isolation --outdir ${OUTPUT_DIR} ${WORK_DIR}
  OUTPUT_FILE ${WORK_DIR}.log ERROR_FILE ${WORK_DIR}.log RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(READ ${WORK_DIR}.log log)
  message(FATAL_ERROR "make-wheel.cmake: python3 -m build failed (python3-build, python3-wheel "
    "and python3-setuptools: scripts/install-deps.sh mingw-x86_64):\n${log}")
endif()
