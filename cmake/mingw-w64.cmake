# Cross build for 64-bit Windows with mingw-w64 (Debian: g++-mingw-w64-x86-64-posix).
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The executable is linked statically so Brellix.exe runs alone; wine runs it here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

# BRELLIX_WIN_PREFIX: more prefixes holding Windows builds of what the build looks for, such as
# GoogleTest for the tests (see the note at the end).
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE} ${BRELLIX_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Lets ctest (and gtest_discover_tests) run the Windows programs.
find_program(BRELLIX_WINE wine)
if(BRELLIX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BRELLIX_WINE})
endif()

# GoogleTest for the Windows tests: build it once from the Debian sources with this file and
# point BRELLIX_WIN_PREFIX at where it was installed, e.g.
#   cmake -S /usr/src/googletest -B build-win/googletest-build -DBUILD_GMOCK=OFF \
#     -DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/mingw-w64.cmake -DCMAKE_INSTALL_PREFIX=$PWD/build-win/googletest
#   cmake --build build-win/googletest-build -j2 && cmake --install build-win/googletest-build
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#     -DBRELLIX_WIN_PREFIX=$PWD/build-win/googletest
