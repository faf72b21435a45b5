# 32-bit Windows with mingw-w64: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake
set(TLXSCAN_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
# Operating-system and subsystem version 4.0 in the PE headers: Windows 95 and
# NT 4.0 refuse to load an image that asks for a newer one.
set(TLXSCAN_MINGW_LINK_FLAGS "-Wl,--major-os-version,4,--minor-os-version,0,--major-subsystem-version,4,--minor-subsystem-version,0")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
