# Registers one ctest test per GoogleTest suite of a test binary, run once it is built:
#   cmake -D TEST_EXECUTABLE=… -D TEST_WORKING_DIR=… -D TEST_PREFIX=… -D TEST_LABELS=…
#         -D TEST_TIMEOUT=… -D CTEST_FILE=… -P TavroTestSuites.cmake
# A suite's cases run in one process ("<Suite>.*"): starting a test process (two
# hundred shared libraries, Qt, often a private X server) costs more than most cases,
# and the cases of a suite pass in any order in one process. Suites whose cases are
# all disabled (helpers that other tests start as processes of their own) get none.

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE result
  TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} could not list its tests (${result}):\n${listing}${listing_errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(script "")
set(suite "")
set(cases 0)
macro(flush_suite)
  if(NOT suite STREQUAL "" AND cases GREATER 0)
    # Bigger suites start first, so a long one does not run alone at the end.
    string(APPEND script
      "add_test([==[${TEST_PREFIX}${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${TEST_PREFIX}${suite}]==] PROPERTIES"
      " WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==] LABELS [==[${TEST_LABELS}]==]"
      " ENVIRONMENT LC_ALL=C TIMEOUT ${TEST_TIMEOUT} COST ${cases})\n")
  endif()
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "^Running main\\(\\)" OR line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^  ([^ ]+)")
    # A case; disabled ones do not run without --gtest_also_run_disabled_tests.
    if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
      math(EXPR cases "${cases} + 1")
    endif()
  elseif(line MATCHES "^([^ #]+)\\.")
    flush_suite()
    set(suite "${CMAKE_MATCH_1}")
    set(cases 0)
    if(suite MATCHES "(^|/)DISABLED_")
      set(suite "")
    endif()
  endif()
endforeach()
flush_suite()

file(WRITE "${CTEST_FILE}" "${script}")
