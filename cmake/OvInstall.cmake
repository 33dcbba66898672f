# The SDK: cmake --install <build> --prefix P
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS ovclient EXPORT OrvaneTargets ARCHIVE DESTINATION lib)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/orvane DESTINATION include FILES_MATCHING PATTERN "*.h")

install(EXPORT OrvaneTargets NAMESPACE Orvane:: DESTINATION lib/cmake/Orvane)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OrvaneConfig.cmake.in
  ${CMAKE_BINARY_DIR}/OrvaneConfig.cmake INSTALL_DESTINATION lib/cmake/Orvane)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/OrvaneConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/OrvaneConfig.cmake ${CMAKE_BINARY_DIR}/OrvaneConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/OrvaneClientModule.cmake
  DESTINATION lib/cmake/Orvane)

# The cross toolchain for client authors' projects: the build's own without its test emulator, which
# lives in this source tree (the SDK runs modules with bin/ovrun).
file(READ ${PROJECT_SOURCE_DIR}/cmake/toolchain-mingw-i686.cmake ov_toolchain)
string(REGEX REPLACE "\n(#[^\n]*\n)?set\\(CMAKE_CROSSCOMPILING_EMULATOR[^\n]*" "" ov_toolchain "${ov_toolchain}")
if(ov_toolchain MATCHES "CMAKE_CROSSCOMPILING_EMULATOR")
  message(FATAL_ERROR "cmake/OvInstall.cmake: the toolchain's emulator line is not where it was expected")
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/sdk/toolchain-mingw-i686.cmake CONTENT "${ov_toolchain}" @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/sdk/toolchain-mingw-i686.cmake DESTINATION lib/cmake/Orvane)

# ovrun: a client module under ovhost against the test server with a scenario, in a prefix of its own,
# with the prefix routine it shares with scripts/wine-run.sh.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/ovrun DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/scripts/wine-prefix.sh DESTINATION share/orvane)
# The same pieces in the build tree, for scripts/run.sh and the tests, which run scripts/ovrun with
# OVRUN_LAYOUT naming this file.
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/ovrun-layout CONTENT "host=$<TARGET_FILE:ovhost>
server=$<TARGET_FILE:ovtestsrv>
local_exe=$<TARGET_FILE:ovtestsrv_exe>
proxy=$<TARGET_FILE:ovproxy>
sample_client=$<TARGET_FILE:clientsample>
sample_scenario=${PROJECT_SOURCE_DIR}/samples/client/session.scn
sample_scenario_name=samples/client/session.scn
")

# The client author's guide, where ovrun's usage points.
install(FILES ${PROJECT_SOURCE_DIR}/docs/CLIENTS.md DESTINATION share/doc/orvane)
