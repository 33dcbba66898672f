# Installs the build into a fresh prefix, checks the layout, and builds against it, outside the tree,
# with find_package(Orvane) and the installed toolchain file, as a client author does: a C consumer
# program (run by the SDK's ovwine too, the toolchain file's emulator), and client modules made with orvane_add_client_module whose export tables and version
# resources are checked, and which the installed ovrun runs against the installed test server, as it
# runs the client sample built from its installed sources; then a C program calls GetClassObject and
# CreateObjectInstance against that server.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(toolchain ${prefix}/lib/cmake/Orvane/toolchain-mingw-i686.cmake)
# The prefix of the installed ovrun and ovwine (made on first use, then kept beside this test's work
# directory).
set(ENV{OVRUN_PREFIX} ${OVRUN_PREFIX})
set(ENV{WINEDEBUG} -all)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  string(REPLACE "\r\n" "\n" out "${out}")
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# A Windows program of a project built here, run in the main build's Wine prefix.
function(run_program)
  run(${CMAKE_COMMAND} -E env OV_BUILD_DIR=${BUILD_DIR} ${EMULATOR} ${ARGN})
  set(run_output "${run_output}" PARENT_SCOPE)
endfunction()

# A project of SOURCE_DIR configured and built against the installed SDK in BINARY_DIR.
function(build_project source_dir binary_dir)
  run(${CMAKE_COMMAND} -S ${source_dir} -B ${binary_dir} -DCMAKE_TOOLCHAIN_FILE=${toolchain}
      -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
  run(${CMAKE_COMMAND} --build ${binary_dir})
endfunction()

# The names in the export table of a PE file, in table order, into ${out}.
function(export_names file out)
  run(${OBJDUMP} -p ${file})
  set(names "")
  string(FIND "${run_output}" "[Ordinal/Name Pointer] Table" at)
  if(NOT at EQUAL -1)
    string(SUBSTRING "${run_output}" ${at} -1 table)
    string(FIND "${table}" "\n\n" end)
    string(SUBSTRING "${table}" 0 ${end} table)
    string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" rows "${table}")
    foreach(row IN LISTS rows)
      string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${row}")
      list(APPEND names "${name}")
    endforeach()
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(f lib/libovclient.a lib/libovdbms32.dll.a bin/ovdbms32.dll bin/ovhost.exe
          include/orvane/base.h include/orvane/util.h include/orvane/dbms.h include/orvane/com.h
          lib/cmake/Orvane/OrvaneConfig.cmake lib/cmake/Orvane/OrvaneConfigVersion.cmake
          lib/cmake/Orvane/OrvaneTargets.cmake lib/cmake/Orvane/OrvaneClientModule.cmake
          lib/cmake/Orvane/toolchain-mingw-i686.cmake lib/cmake/Orvane/OrvaneScenarioTest.cmake
          bin/ovrun bin/ovwine share/orvane/wine-prefix.sh bin/ovtestsrv.dll share/doc/orvane/CLIENTS.md
          share/orvane/samples/client/CMakeLists.txt share/orvane/samples/ciproject/CMakeLists.txt)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "the SDK lacks ${f}")
  endif()
endforeach()
# The installed toolchain file's emulator is the SDK's ovwine, not the build tree's wrapper.
file(WRITE ${WORK_DIR}/emulator.cmake "include(${toolchain})\nmessage(\"\${CMAKE_CROSSCOMPILING_EMULATOR}\")\n")
execute_process(COMMAND ${CMAKE_COMMAND} -P ${WORK_DIR}/emulator.cmake ERROR_VARIABLE emulator)
string(STRIP "${emulator}" emulator)
if(NOT emulator STREQUAL "${prefix}/bin/ovwine")
  message(FATAL_ERROR "the SDK's toolchain file names the emulator \"${emulator}\", not ${prefix}/bin/ovwine")
endif()

# ---- A C program: the runtime, its COM-based helpers, ovdbms32.dll through its import library ----
build_project(${CONSUMER_DIR} ${WORK_DIR}/consumer)
# Under the SDK's ovwine the program finds ovdbms32.dll in the SDK's bin (WINEPATH).
run(${prefix}/bin/ovwine ${WORK_DIR}/consumer/consumer.exe)
if(NOT run_output MATCHES "consumer: ok")
  message(FATAL_ERROR "consumer under ovwine printed: ${run_output}")
endif()
# The program finds ovdbms32.dll beside it, as an application ships it.
file(COPY ${prefix}/bin/ovdbms32.dll DESTINATION ${WORK_DIR}/consumer)
run_program(${WORK_DIR}/consumer/consumer.exe)
if(NOT run_output MATCHES "consumer: ok")
  message(FATAL_ERROR "consumer printed: ${run_output}")
endif()

# ---- Client modules made with orvane_add_client_module ----
set(modules ${WORK_DIR}/modules)
build_project(${MODULES_DIR} ${modules})

# Exactly the entry point, under its MSVC name, and what a source marked dllexport.
foreach(case "c_client|_Q_ApiClientInit@16" "cpp_client|_Q_ApiClientInit@16"
             "c_exports|CExportsRevision;_Q_ApiClientInit@16")
  string(REPLACE "|" ";" case "${case}")
  list(POP_FRONT case module)
  if(NOT EXISTS ${modules}/${module}.dll)
    message(FATAL_ERROR "orvane_add_client_module made no ${module}.dll")
  endif()
  export_names(${modules}/${module}.dll names)
  if(NOT names STREQUAL case)
    message(FATAL_ERROR "${module}.dll exports [${names}], expected [${case}]")
  endif()
endforeach()

# The version resources: the given keys in the table 040904b0, nothing else of the client keys, the
# U.S. English Unicode translation; none for a module given no VERSION_INFO.
set(keys ClientName ClientType FileDescription ClientProducts ClientFacet ClientFormatId ClientVendor
    ClientSuffix ClientInFormat ClientOutFormat CompanyName FileVersion)
set(expected_c_client "ClientName=C client
ClientType=Filter
FileDescription=Says \"hello\" from C:\\clients, café
ClientProducts missing
ClientFacet missing
ClientFormatId missing
ClientVendor=Orvane SDK test
ClientSuffix missing
ClientInFormat missing
ClientOutFormat missing
CompanyName missing
FileVersion=2.5.1
translation 0409 04b0
")
set(expected_cpp_client "ClientName=C++ client
ClientType=Import
FileDescription=A client in C++
ClientProducts=Orvane Studio
ClientFacet=Import
ClientFormatId=OVF1
ClientVendor=Orvane SDK test
ClientSuffix=.ovf
ClientInFormat=text/plain
ClientOutFormat=text/ovf
CompanyName=Orvane SDK test
FileVersion missing
translation 0409 04b0
")
set(expected_c_exports "no version resource\n")
foreach(module c_client cpp_client c_exports)
  run_program(${modules}/version_keys.exe ${modules}/${module}.dll ${keys})
  if(NOT run_output STREQUAL "${expected_${module}}")
    message(FATAL_ERROR "${module}.dll version resource:\n${run_output}\nexpected:\n${expected_${module}}")
  endif()
endforeach()

# ovwine hands the program's exit code on.
execute_process(COMMAND ${prefix}/bin/ovwine ${modules}/version_keys.exe RESULT_VARIABLE rc)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "version_keys.exe without arguments under ovwine gave ${rc}, not its 2")
endif()

# ---- The modules run by the installed ovrun against the installed test server ----
set(name_c_client "C client")
set(expected_run_c_client
  "client info 3 \"Filter\""
  "client info 8 \"Orvane SDK test\""
  "IApiServer.24(\"c_client: initialized 7\")"
  "IApiServer.24(\"c_client: command 5 (1 so far)\")"
  "IApiServer.24(\"c_client: command 6 (2 so far)\")")
set(name_cpp_client "C++ client")
set(expected_run_cpp_client
  "client info 11 \"text/ovf\""
  "IApiServer.24(\"cpp_client: initialized 7\")"
  "IApiServer.24(\"cpp_client: commands 5,6\")")
# A scenario that is not there: ovrun's own failure, before Wine is touched.
execute_process(COMMAND ${prefix}/bin/ovrun ${modules}/c_client.dll ${WORK_DIR}/missing.scn
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "no such scenario file")
  message(FATAL_ERROR "ovrun with a missing scenario gave ${rc}: ${out}${err}")
endif()
foreach(module c_client cpp_client)
  execute_process(COMMAND ${prefix}/bin/ovrun ${modules}/${module}.dll ${MODULES_DIR}/session.scn
    RESULT_VARIABLE rc OUTPUT_VARIABLE transcript ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ovrun ${module}.dll failed (${rc}):\n${transcript}\n${err}")
  endif()
  set(common
    "client info 2 \"${name_${module}}\""
    "IApiClientSink.Initialize(7)"
    "IApiClientSink.Command(5)"
    "IApiClientSink.Command(6)"
    "end of session: ovhost exit code 0")
  foreach(line IN LISTS common expected_run_${module})
    string(FIND "${transcript}" "${line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the transcript of ${module}.dll lacks: ${line}\n${transcript}")
    endif()
  endforeach()
endforeach()

# --check-heap (ORVANE_CHECK_HEAP=1) and --check-heap=pages: the block the module leaks is reported in the
# transcript at the session's end; without the option nothing is checked.
unset(ENV{ORVANE_CHECK_HEAP})
file(WRITE ${WORK_DIR}/leak.scn "command 7\nrelease\n")
set(leak_lines
  "IApiServer.24(\"heap check: session end: 1 block, 5 bytes, still live, allocated by ApiTextDuplicate at c_client.dll+0x"
  "IApiServer.24(\"heap check: session end: 1 block, 5 bytes, leaked in all\")")
foreach(option --check-heap --check-heap=pages "")
  execute_process(COMMAND ${prefix}/bin/ovrun ${option} ${modules}/c_client.dll ${WORK_DIR}/leak.scn
    RESULT_VARIABLE rc OUTPUT_VARIABLE transcript ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ovrun ${option} c_client.dll failed (${rc}):\n${transcript}\n${err}")
  endif()
  foreach(line IN LISTS leak_lines)
    string(FIND "${transcript}" "${line}" at)
    if(option AND at EQUAL -1)
      message(FATAL_ERROR "ovrun ${option}: the transcript lacks: ${line}\n${transcript}\n${err}")
    elseif(NOT option AND NOT at EQUAL -1)
      message(FATAL_ERROR "ovrun without --check-heap checked the heap:\n${transcript}\n${err}")
    endif()
  endforeach()
endforeach()

# ---- The client sample, built from its installed sources and run with its own scenario ----
set(sample_sources ${prefix}/share/orvane/samples/client)
build_project(${sample_sources} ${WORK_DIR}/sample)
export_names(${WORK_DIR}/sample/clientsample.dll names)
if(NOT names STREQUAL "_Q_ApiClientInit@16")
  message(FATAL_ERROR "the installed sample's clientsample.dll exports [${names}]")
endif()
execute_process(COMMAND ${prefix}/bin/ovrun ${WORK_DIR}/sample/clientsample.dll ${sample_sources}/session.scn
  RESULT_VARIABLE rc OUTPUT_VARIABLE transcript ERROR_VARIABLE err)
foreach(line "client info 2 \"Orvane sample client\"" "IApiClientSink.Command(3)"
             "IApiClientSink.Release() -> 0" "end of session: ovhost exit code 0")
  string(FIND "${transcript}" "${line}" at)
  if(NOT rc EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "ovrun of the installed sample (${rc}) lacks: ${line}\n${transcript}\n${err}")
  endif()
endforeach()

# The C program in the prefix that ovrun made, where the installed test server is now registered; the
# server's record shows that the installed DLL answered.
file(REMOVE ${WORK_DIR}/com_client.log)
# Its server, should ovrun's have left already, started without this script's streams.
execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${OVRUN_PREFIX} wineserver -p5
  INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${OVRUN_PREFIX} WINEARCH=win32
    OVTESTSRV_LOG=Z:${WORK_DIR}/com_client.log wine ${modules}/com_client.exe
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${OVRUN_PREFIX} wineserver -k)
if(NOT rc EQUAL 0 OR NOT out MATCHES "com_client: ok")
  message(FATAL_ERROR "com_client.exe failed (${rc}):\n${out}\n${err}")
endif()
file(READ ${WORK_DIR}/com_client.log record)
foreach(line "DllGetClassObject {2698C9DA-E331-4B33-9790-B64901FB68BF}" "IApiServer.24(\"com_client: hello\")")
  string(FIND "${record}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the test server's record lacks: ${line}\n${record}")
  endif()
endforeach()
