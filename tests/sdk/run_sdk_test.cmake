# Installs the build into a fresh prefix, checks the layout, and builds and runs a consumer project
# against it through find_package(Orvane).
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(f lib/libovclient.a lib/libovdbms32.dll.a bin/ovdbms32.dll bin/ovhost.exe
          include/orvane/base.h include/orvane/util.h include/orvane/dbms.h
          lib/cmake/Orvane/OrvaneConfig.cmake lib/cmake/Orvane/OrvaneConfigVersion.cmake
          lib/cmake/Orvane/OrvaneTargets.cmake)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "the SDK lacks ${f}")
  endif()
endforeach()

run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer
    -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
# The program finds ovdbms32.dll beside it, as an application ships it.
file(COPY ${prefix}/bin/ovdbms32.dll DESTINATION ${WORK_DIR}/consumer)
# The consumer runs in the main build's Wine prefix, not in one of its own build tree.
run(${CMAKE_COMMAND} -E env OV_BUILD_DIR=${BUILD_DIR} ${EMULATOR} ${WORK_DIR}/consumer/consumer.exe)
if(NOT run_output MATCHES "consumer: ok")
  message(FATAL_ERROR "consumer printed: ${run_output}")
endif()
