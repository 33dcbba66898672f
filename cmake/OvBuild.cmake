# Build conventions shared by every directory.

# Usage requirements of all project code: include paths, platform macros, warnings.
add_library(ov_internal INTERFACE)
target_include_directories(ov_internal INTERFACE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR})
target_compile_definitions(ov_internal INTERFACE WINVER=0x0601 _WIN32_WINNT=0x0601 NOMINMAX)
target_compile_options(ov_internal INTERFACE -Wall -Wextra $<$<BOOL:${OV_WERROR}>:-Werror>)

# ov_client_area(NAME src...): one area of the client runtime, an object library ovc_NAME whose
# objects go into libovclient.a. Tests link the areas they exercise directly.
function(ov_client_area name)
  add_library(ovc_${name} OBJECT ${ARGN})
  target_link_libraries(ovc_${name} PUBLIC ov_internal)
  set_property(GLOBAL APPEND PROPERTY OV_CLIENT_AREAS ovc_${name})
endfunction()

# libovclient.a: every client-runtime area in one static library.
function(ov_finish_client_runtime)
  get_property(areas GLOBAL PROPERTY OV_CLIENT_AREAS)
  add_library(ovclient STATIC)
  foreach(a IN LISTS areas)
    target_sources(ovclient PRIVATE $<TARGET_OBJECTS:${a}>)
  endforeach()
  target_include_directories(ovclient INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:include>)
  set_target_properties(ovclient PROPERTIES LINKER_LANGUAGE CXX)
  # What the runtime calls of the platform: COM and OLE, the clipboard and the message loop, version
  # resources.
  target_link_libraries(ovclient INTERFACE ole32 oleaut32 uuid user32 version)
  # The runtime is C++: a client linked by the C compiler driver needs the C++ library after it.
  target_link_libraries(ovclient INTERFACE $<$<LINK_LANGUAGE:C>:stdc++>)
  # The entry point's object carries its export ("_Q_ApiClientInit@16"); this pulls the object into
  # every module and program that links the library, so none needs a .def file.
  target_link_options(ovclient INTERFACE "LINKER:--undefined=_Q_ApiClientInit@16")
endfunction()

# ov_add_test(NAME SOURCES src... [LIBS lib...]): a GoogleTest program run under Wine as one ctest entry.
function(ov_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/temp_dir.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} ov_internal GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
endfunction()

# ov_add_bench(NAME SOURCES src... [LIBS lib...]): a benchmark program that the `bench` target runs.
function(ov_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${B_LIBS} ov_internal)
  set_property(GLOBAL APPEND PROPERTY OV_BENCHES ${name})
endfunction()
