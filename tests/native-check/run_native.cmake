# Configures and builds the native sanitizer project with the host compiler, then runs its harnesses.
# The build folder is kept between runs so that only changed sources are rebuilt.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  message("${out}")
endfunction()

# Nothing of the cross build may reach the native one.
set(clean_env ${CMAKE_COMMAND} -E env --unset=CMAKE_TOOLCHAIN_FILE --unset=CC --unset=CXX
    --unset=CFLAGS --unset=CXXFLAGS --unset=LDFLAGS --unset=WINEPREFIX)

run(${clean_env} ${CMAKE_COMMAND} -S ${NATIVE_DIR} -B ${WORK_DIR}
    -DCMAKE_CXX_COMPILER=${HOST_CXX} -DCMAKE_BUILD_TYPE= -DOV_SOURCE_DIR=${SOURCE_DIR})
run(${clean_env} ${CMAKE_COMMAND} --build ${WORK_DIR} -j2)
run(${clean_env} ${CTEST} --test-dir ${WORK_DIR} --output-on-failure -j2)
