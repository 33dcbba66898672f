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
  DESTINATION lib/cmake/Orvane)
