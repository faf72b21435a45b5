# 64-bit Windows with the posix-thread mingw-w64 compilers (std::thread), for
# the simulator library tlxscan-sim.dll alone (simlib/CMakeLists.txt).
set(TLXSCAN_MINGW_TRIPLE x86_64-w64-mingw32)
set(TLXSCAN_MINGW_THREADS posix)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
