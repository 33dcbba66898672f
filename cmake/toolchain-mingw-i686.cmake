# Cross build for 32-bit Windows with Debian's mingw-w64 (posix thread flavour).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(OV_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER   ${OV_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OV_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${OV_TRIPLE}-windres)
set(CMAKE_AR           ${OV_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB       ${OV_TRIPLE}-ranlib CACHE FILEPATH "")
set(OV_WIDL            ${OV_TRIPLE}-widl)

set(CMAKE_FIND_ROOT_PATH /usr/${OV_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages such as an installed Orvane SDK may live anywhere.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# No mingw runtime DLL beside the binaries.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Every Windows program a build runs (ctest's tests, benchmarks) goes through a Wine wrapper. This file
# serves the Orvane build (cmake/ of the source tree: scripts/wine-run.sh, the build tree's prefix) and,
# installed beside the SDK's CMake package (P/lib/cmake/Orvane), client authors' projects: P/bin/ovwine,
# in the prefix that ovrun uses.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/OrvaneConfig.cmake)
  get_filename_component(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../../bin/ovwine ABSOLUTE)
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
endif()
