# Run by ctest before it runs tests (a TEST_INCLUDE_FILES script): lists the
# test cases of one test program and declares one ctest test per test suite,
# which runs that suite's cases in one process (--gtest_filter=Suite.*).
# The list is made again only when the program is newer than it.
#
# Inputs: ENGINE_SUITE_NAME (the program's name), ENGINE_SUITE_EXE, ENGINE_SUITE_OUT, ENGINE_SUITE_LABEL,
# ENGINE_SUITE_TIMEOUT, ENGINE_SUITE_ENV (a list).
if(NOT EXISTS "${ENGINE_SUITE_EXE}")
  add_test("${ENGINE_SUITE_NAME}.NOT_BUILT" "${ENGINE_SUITE_EXE}")
  return()
endif()
if(NOT EXISTS "${ENGINE_SUITE_OUT}" OR "${ENGINE_SUITE_EXE}" IS_NEWER_THAN "${ENGINE_SUITE_OUT}")
  # Listing needs none of the tests' environment.
  execute_process(COMMAND "${ENGINE_SUITE_EXE}" --gtest_list_tests
                  OUTPUT_VARIABLE _listing RESULT_VARIABLE _rc TIMEOUT 120)
  set(_text "")
  if(NOT _rc EQUAL 0)
    # A program that cannot list its cases fails as one test.
    string(APPEND _text "add_test([=[${ENGINE_SUITE_NAME}.LIST]=] [=[${ENGINE_SUITE_EXE}]=] --gtest_list_tests)\n")
    string(APPEND _text "set_tests_properties([=[${ENGINE_SUITE_NAME}.LIST]=] PROPERTIES LABELS [=[${ENGINE_SUITE_LABEL}]=])\n")
  else()
    string(REPLACE "\n" ";" _lines "${_listing}")
    foreach(_line IN LISTS _lines)
      # Suite lines start in the first column and end in "." (typed suites add
      # "  # TypeParam = ..."); case lines are indented.
      if(_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
        set(_suite "${CMAKE_MATCH_1}")
        string(APPEND _text "add_test([=[${_suite}]=] [=[${ENGINE_SUITE_EXE}]=] [=[--gtest_filter=${_suite}.*]=])\n")
        set(_props "LABELS [=[${ENGINE_SUITE_LABEL}]=] TIMEOUT ${ENGINE_SUITE_TIMEOUT}")
        if(ENGINE_SUITE_ENV)
          string(APPEND _props " ENVIRONMENT [=[${ENGINE_SUITE_ENV}]=]")
        endif()
        string(APPEND _text "set_tests_properties([=[${_suite}]=] PROPERTIES ${_props})\n")
      endif()
    endforeach()
  endif()
  file(WRITE "${ENGINE_SUITE_OUT}" "${_text}")
endif()
include("${ENGINE_SUITE_OUT}")
