# Installs what the sample needs (ovdbms32 and the samples) into sample/prefix beside the checker
# program, checks the sample's install layout, then runs the checker, which runs the installed sample.
set(prefix ${CHECKER_DIR}/sample/prefix)
file(REMOVE_RECURSE ${CHECKER_DIR}/sample)

foreach(d dbms samples)
  execute_process(COMMAND ${CMAKE_COMMAND} -DCMAKE_INSTALL_PREFIX=${prefix}
      -P ${BUILD_DIR}/${d}/cmake_install.cmake
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "install of ${d} failed (${rc}):\n${out}\n${err}")
  endif()
endforeach()

foreach(f bin/filtersample.exe bin/lineends.dll bin/ovdbms32.dll lib/libovdbms32.dll.a
          share/orvane/samples/filter/filtersample.c share/orvane/samples/filter/lineends.c
          share/orvane/samples/filter/README.md)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "the install lacks ${f}")
  endif()
endforeach()

execute_process(COMMAND ${EMULATOR} ${CHECKER} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the sample checks failed (${rc})")
endif()
