# The SDK: cmake --install <build> --prefix P
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS ovclient EXPORT OrvaneTargets ARCHIVE DESTINATION lib)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/orvane DESTINATION include FILES_MATCHING PATTERN "*.h")

install(EXPORT OrvaneTargets NAMESPACE Orvane:: DESTINATION lib/cmake/Orvane)
set(OV_INSTALL_BINDIR bin)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OrvaneConfig.cmake.in
  ${CMAKE_BINARY_DIR}/OrvaneConfig.cmake INSTALL_DESTINATION lib/cmake/Orvane PATH_VARS OV_INSTALL_BINDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/OrvaneConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
# The cross toolchain for client authors' projects is the build's own: beside the package's files it
# names the SDK's Wine wrapper, bin/ovwine, as the emulator.
install(FILES ${CMAKE_BINARY_DIR}/OrvaneConfig.cmake ${CMAKE_BINARY_DIR}/OrvaneConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/OrvaneClientModule.cmake ${PROJECT_SOURCE_DIR}/cmake/OrvaneScenarioTest.cmake
  ${PROJECT_SOURCE_DIR}/cmake/toolchain-mingw-i686.cmake
  DESTINATION lib/cmake/Orvane)

# ovrun: a client module under ovhost against the test server with a scenario, in a prefix of its own;
# ovwine: any Windows program in that prefix; with the prefix routine they share with scripts/wine-run.sh.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/ovrun ${PROJECT_SOURCE_DIR}/scripts/ovwine DESTINATION bin)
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
