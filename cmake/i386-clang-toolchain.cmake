# The 32-bit x86 build with clang in place of g++: scripts/fuzz builds the libFuzzer targets with it.
include(${CMAKE_CURRENT_LIST_DIR}/i386-toolchain.cmake)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
