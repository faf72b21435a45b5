# Shared part of the mingw-w64 toolchain files. The including file sets
# TLXSCAN_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR first, and may set
# TLXSCAN_MINGW_LINK_FLAGS for every binary.
set(CMAKE_SYSTEM_NAME Windows)

# The win32-thread variants of the cross compilers: the posix-thread ones link
# winpthread in, which imports functions that Windows 95/98/Me and NT 4.0 lack.
# Only the simulator library, which needs std::thread and is not for those
# systems, sets TLXSCAN_MINGW_THREADS to posix.
if(NOT TLXSCAN_MINGW_THREADS)
  set(TLXSCAN_MINGW_THREADS win32)
endif()
set(CMAKE_C_COMPILER ${TLXSCAN_MINGW_TRIPLE}-gcc-${TLXSCAN_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${TLXSCAN_MINGW_TRIPLE}-g++-${TLXSCAN_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${TLXSCAN_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TLXSCAN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every Windows binary carries its run-time libraries, so that the DLL and the
# programs run without libstdc++, libgcc and winpthread DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ ${TLXSCAN_MINGW_LINK_FLAGS}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ ${TLXSCAN_MINGW_LINK_FLAGS}")
