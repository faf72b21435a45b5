# Simulated units that are real SCSI targets reached over iSCSI
# (sim/remote_target.h) need libiscsi, found with pkg-config. Without it the
# simulator is built with a transport that refuses such units, and machine
# files that name a target fail to load with an error that says why.
option(TLXSCAN_ISCSI "Let simulated units be real iSCSI targets when libiscsi is found" ON)

set(TLXSCAN_HAVE_ISCSI OFF)
# Fuzzed machine files must never open a connection.
if(TLXSCAN_ISCSI AND NOT TLXSCAN_FUZZ)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    # A 32-bit build on a 64-bit machine must find the i386 library, not
    # the machine's own.
    if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_LIBRARY_ARCHITECTURE)
      set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig:/usr/share/pkgconfig")
    endif()
    pkg_check_modules(LIBISCSI QUIET IMPORTED_TARGET libiscsi)
    if(LIBISCSI_FOUND)
      set(TLXSCAN_HAVE_ISCSI ON)
    endif()
  endif()
endif()

if(TLXSCAN_HAVE_ISCSI)
  message(STATUS "tlxscan: real iSCSI targets for simulated units: libiscsi ${LIBISCSI_VERSION}")
  target_sources(tlxscan_sim PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../sim/iscsi/remote_target_iscsi.cpp)
  target_link_libraries(tlxscan_sim PRIVATE PkgConfig::LIBISCSI)
else()
  message(STATUS "tlxscan: real iSCSI targets for simulated units: no (libiscsi not found)")
  target_sources(tlxscan_sim PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../sim/iscsi/remote_target_none.cpp)
endif()
