# The simulator library for Linux, for the CI of a client's developers that
# builds nothing of ours: cpack (or the `package` target) in a 64-bit host
# build makes tlxscan-sim-VERSION-linux-x86_64.tar.gz with
#   lib/libtlxscan-sim.so, include/tlxscan.h and include/tlxscan_version.h,
#   machines/*.json, docs/testing-clients.md (and docs/machine-format.md,
#   which it names), examples/c/list_units.c, examples/python/ (the ctypes
#   module and its listing), LICENSE and CHANGELOG.md.
# Included from the top-level CMakeLists.txt after simlib/.
install(TARGETS tlxscan_sim_library LIBRARY DESTINATION lib)
install(FILES ${PROJECT_SOURCE_DIR}/include/tlxscan.h
  ${TLXSCAN_GENERATED_INCLUDE_DIR}/tlxscan_version.h DESTINATION include)
install(FILES ${PROJECT_SOURCE_DIR}/examples/nt-server.json
  ${PROJECT_SOURCE_DIR}/examples/win98-aspi.json
  ${PROJECT_SOURCE_DIR}/examples/failing-disk-watch.json DESTINATION machines)
install(FILES ${PROJECT_SOURCE_DIR}/docs/testing-clients.md
  ${PROJECT_SOURCE_DIR}/docs/machine-format.md DESTINATION docs)
install(FILES ${PROJECT_SOURCE_DIR}/examples/c/list_units.c DESTINATION examples/c)
install(FILES ${PROJECT_SOURCE_DIR}/examples/python/tlxscan.py
  ${PROJECT_SOURCE_DIR}/examples/python/list_units.py DESTINATION examples/python)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION .)

set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME tlxscan-sim)
set(CPACK_PACKAGE_VENDOR "the tlxscan authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME tlxscan-sim-${PROJECT_VERSION}-linux-x86_64)
include(CPack)
