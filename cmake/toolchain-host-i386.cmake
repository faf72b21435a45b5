# 32-bit host build on a 64-bit Linux machine (g++-multilib):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-host-i386.cmake -DTLXSCAN_GTEST_FROM_SOURCE=ON
# Debian ships GoogleTest's libraries for the native architecture only, so this
# build compiles it from /usr/src/googletest.
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
