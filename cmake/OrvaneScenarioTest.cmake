# orvane_add_scenario_test(NAME MODULE <target> SCENARIO <file> [EXPECT <golden>] [LOCAL] [TIMEOUT <s>])
#
# Adds the ctest test NAME: ovrun (Orvane_OVRUN) runs the client module <target> against the SDK's test
# server with the scenario <file>; the test passes when ovrun exits with 0. EXPECT compares the session's
# transcript with the golden file <golden> (ovrun --expect): `OVRUN_UPDATE=1 ctest` writes it anew
# instead. LOCAL runs the test server in a process of its own (ovrun --local); TIMEOUT limits the
# session to <s> seconds (ovrun --timeout; default ovrun's 600), and ctest's own limit of the test lies
# a minute beyond it, so that ovrun ends the session and says where it was.
#
# The test runs in the directory of the CMakeLists.txt that adds it, and relative SCENARIO and EXPECT
# paths are taken from there and handed to ovrun as written, so that its messages (FILE:LINE) name
# them so, the same on every machine. Runs at once share ovrun's Wine prefix
# ($OVRUN_PREFIX, else ~/.cache/orvane/wineprefix) without meeting: `ctest -j` is safe. The tests carry
# the label "scenario" (`ctest -L scenario`).
#
# Each test writes its JUnit report (ovrun --junit) to ORVANE_JUNIT_DIR/NAME.xml: by default the
# folder junit in the build tree, for a CI system to collect; an empty ORVANE_JUNIT_DIR writes none.

set(ORVANE_JUNIT_DIR ${CMAKE_BINARY_DIR}/junit CACHE PATH
  "Where each scenario test writes its JUnit report, NAME.xml (empty: none)")

function(orvane_add_scenario_test name)
  cmake_parse_arguments(PARSE_ARGV 1 T "LOCAL" "MODULE;SCENARIO;EXPECT;TIMEOUT" "")
  if(T_UNPARSED_ARGUMENTS OR T_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "orvane_add_scenario_test(${name}): unexpected arguments "
      "${T_UNPARSED_ARGUMENTS} ${T_KEYWORDS_MISSING_VALUES} (NAME MODULE <target> SCENARIO <file> "
      "[EXPECT <golden>] [LOCAL] [TIMEOUT <s>])")
  endif()
  if(NOT T_MODULE OR NOT TARGET "${T_MODULE}")
    message(FATAL_ERROR "orvane_add_scenario_test(${name}): MODULE names no target (\"${T_MODULE}\")")
  endif()
  if(NOT T_SCENARIO)
    message(FATAL_ERROR "orvane_add_scenario_test(${name}): no SCENARIO")
  endif()
  if(NOT Orvane_OVRUN)
    message(FATAL_ERROR "orvane_add_scenario_test(${name}): Orvane_OVRUN is not set (find_package(Orvane))")
  endif()

  set(options "")
  set(ctest_timeout 660)
  if(T_LOCAL)
    list(APPEND options --local)
  endif()
  if(DEFINED T_TIMEOUT)
    if(NOT T_TIMEOUT MATCHES "^[0-9]+$")
      message(FATAL_ERROR "orvane_add_scenario_test(${name}): TIMEOUT takes a number of seconds, not \"${T_TIMEOUT}\"")
    endif()
    list(APPEND options --timeout ${T_TIMEOUT})
    if(T_TIMEOUT EQUAL 0)
      set(ctest_timeout 0)
    else()
      math(EXPR ctest_timeout "${T_TIMEOUT} + 60")
    endif()
  endif()
  if(T_EXPECT)
    list(APPEND options --expect "${T_EXPECT}")
  endif()
  if(ORVANE_JUNIT_DIR)
    file(MAKE_DIRECTORY "${ORVANE_JUNIT_DIR}")
    list(APPEND options --junit "${ORVANE_JUNIT_DIR}/${name}.xml")
  endif()

  add_test(NAME ${name}
    COMMAND "${Orvane_OVRUN}" ${options} $<TARGET_FILE:${T_MODULE}> "${T_SCENARIO}"
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES LABELS scenario TIMEOUT ${ctest_timeout})
endfunction()
