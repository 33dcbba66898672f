# Configures and builds the fuzz targets with clang, then runs every target for SECONDS, as many at once
# as there are cores, and prints what each ran. Fails when a target fails to build or stops on a finding.
# The build folder, and the corpora the runs grow, are kept between runs.
# Arguments: FUZZ_DIR, WORK_DIR, SOURCE_DIR, FUZZ_CXX, CTEST, SECONDS.
set(clean_env ${CMAKE_COMMAND} -E env --unset=CMAKE_TOOLCHAIN_FILE --unset=CC --unset=CXX
    --unset=CFLAGS --unset=CXXFLAGS --unset=LDFLAGS --unset=WINEPREFIX)

function(run)
  execute_process(COMMAND ${clean_env} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message("${out}")
    message(FATAL_ERROR "failed (${rc}): ${ARGN}")
  endif()
endfunction()

cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
run(${CMAKE_COMMAND} -S ${FUZZ_DIR} -B ${WORK_DIR} -DCMAKE_CXX_COMPILER=${FUZZ_CXX} -DCMAKE_BUILD_TYPE=
    -DOV_SOURCE_DIR=${SOURCE_DIR} -DOV_FUZZ_SECONDS=${SECONDS})
run(${CMAKE_COMMAND} --build ${WORK_DIR} -j${cores})

file(REMOVE_RECURSE ${WORK_DIR}/work/summary)
execute_process(COMMAND ${clean_env} ${CTEST} --test-dir ${WORK_DIR} -j${cores} --output-on-failure
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB summaries ${WORK_DIR}/work/summary/*.txt)
set(lines "")
foreach(s IN LISTS summaries)
  file(READ ${s} line)
  string(APPEND lines "${line}")
endforeach()
if(NOT rc EQUAL 0)
  message("${out}")
  message("${lines}")
  message(FATAL_ERROR "a fuzz target failed (see above); corpora and findings: ${WORK_DIR}/work")
endif()
message("${lines}")
