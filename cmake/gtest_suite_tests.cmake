# Run by ctest before it runs tests (a TEST_INCLUDE_FILES script): lists the
# test cases of one test program and declares its ctest tests. The list is
# made again only when the program, this script or the program's settings are
# newer than it.
#
# Two ways, chosen when ctest starts by the environment variable
# ENGINE_CTEST_GROUPED:
#   unset or 0  one ctest test per test suite, named as the suite, which runs
#               that suite's cases in one process (--gtest_filter=Suite.*):
#               `ctest -R SuiteName` selects a suite.
#   1           the program's suites in groups of about ENGINE_SUITE_GROUP_CASES
#               cases, one process per group (scripts/test.sh and CI, unless
#               they are given -R): a sanitized program's start costs about
#               as much as a hundred small cases, and this saves most of the
#               starts. A group of one suite keeps the suite's name; a group
#               of several is named <program>.<n> (<program> when it holds
#               the whole program). The output of a failing group names its
#               failing cases (gtest's own summary).
#
# The program's post-build step runs this script with ENGINE_SUITE_LIST_ONLY
# set: it lists the cases and writes the declarations without making them,
# so that the programs are listed side by side in the build rather than one
# after another when ctest starts (about 0.12 s a program, 37 s for the
# ASan build's 297 before its first test).
#
# Inputs: ENGINE_SUITE_NAME (the program's name), ENGINE_SUITE_EXE, ENGINE_SUITE_OUT, ENGINE_SUITE_LABEL,
# ENGINE_SUITE_TIMEOUT, ENGINE_SUITE_ENV (a list), ENGINE_SUITE_GROUP_CASES, ENGINE_SUITE_SETTINGS (the
# file that sets these), ENGINE_SUITE_TAG (optional: appended as ".<tag>" to tests named after a suite,
# so that a module's ES 2 program, whose suites share their names with the ES 3 program's, declares
# tests of its own names and its own environment), ENGINE_SUITE_CASES_APART (optional: without
# ENGINE_CTEST_GROUPED=1, one ctest test per case, named "<suite>.<case>" as gtest names it, instead
# of one per suite; the ThreadSanitizer build's concurrency programs, so that `ctest -R Suite.Case`
# and the repeat gate pick one case).
if(NOT EXISTS "${ENGINE_SUITE_EXE}")
  add_test("${ENGINE_SUITE_NAME}.NOT_BUILT" "${ENGINE_SUITE_EXE}")
  return()
endif()

# Declares one ctest test `name` running the program with `args`.
macro(_engine_suite_add_test name)
  string(APPEND _text "add_test([=[${name}]=] [=[${ENGINE_SUITE_EXE}]=]")
  foreach(_arg ${ARGN})
    string(APPEND _text " [=[${_arg}]=]")
  endforeach()
  string(APPEND _text ")\n")
  set(_props "LABELS [=[${ENGINE_SUITE_LABEL}]=] TIMEOUT ${ENGINE_SUITE_TIMEOUT}")
  if(ENGINE_SUITE_ENV)
    string(APPEND _props " ENVIRONMENT [=[${ENGINE_SUITE_ENV}]=]")
  endif()
  string(APPEND _text "set_tests_properties([=[${name}]=] PROPERTIES ${_props})\n")
endmacro()

set(_tag "")
if(ENGINE_SUITE_TAG)
  set(_tag ".${ENGINE_SUITE_TAG}")
endif()
if(NOT ENGINE_SUITE_GROUP_CASES)
  set(ENGINE_SUITE_GROUP_CASES 1)
endif()
if(NOT ENGINE_SUITE_SETTINGS)
  set(ENGINE_SUITE_SETTINGS "${ENGINE_SUITE_EXE}")
endif()
if(NOT EXISTS "${ENGINE_SUITE_OUT}" OR "${ENGINE_SUITE_EXE}" IS_NEWER_THAN "${ENGINE_SUITE_OUT}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${ENGINE_SUITE_OUT}"
   OR "${ENGINE_SUITE_SETTINGS}" IS_NEWER_THAN "${ENGINE_SUITE_OUT}")
  # Listing needs none of the tests' environment.
  execute_process(COMMAND "${ENGINE_SUITE_EXE}" --gtest_list_tests
                  OUTPUT_VARIABLE _listing RESULT_VARIABLE _rc TIMEOUT 120)
  set(_text "")
  if(NOT _rc EQUAL 0)
    # A program that cannot list its cases fails as one test.
    string(APPEND _text "add_test([=[${ENGINE_SUITE_NAME}.LIST]=] [=[${ENGINE_SUITE_EXE}]=] --gtest_list_tests)\n")
    string(APPEND _text "set_tests_properties([=[${ENGINE_SUITE_NAME}.LIST]=] PROPERTIES LABELS [=[${ENGINE_SUITE_LABEL}]=])\n")
  else()
    # Suite lines start in the first column and end in "." (typed suites add
    # "  # TypeParam = ..."); case lines are indented.
    set(_suites "")
    set(_cases "")
    set(_names "")
    set(_suite "")
    set(_count 0)
    string(REPLACE "\n" ";" _lines "${_listing}")
    foreach(_line IN LISTS _lines)
      if(_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
        if(NOT _suites STREQUAL "")
          list(APPEND _cases ${_count})
        endif()
        set(_suite "${CMAKE_MATCH_1}")
        list(APPEND _suites "${_suite}")
        set(_count 0)
      elseif(_line MATCHES "^  ([^ ]+)")
        # A case's name ends at the first space (parameterised cases add
        # "  # GetParam() = ...").
        list(APPEND _names "${_suite}.${CMAKE_MATCH_1}")
        math(EXPR _count "${_count} + 1")
      endif()
    endforeach()
    if(NOT _suites STREQUAL "")
      list(APPEND _cases ${_count})
    endif()

    string(APPEND _text "if(NOT \"\$ENV{ENGINE_CTEST_GROUPED}\" STREQUAL \"1\")\n")
    if(ENGINE_SUITE_CASES_APART)
      foreach(_name IN LISTS _names)
        _engine_suite_add_test("${_name}${_tag}" "--gtest_filter=${_name}")
      endforeach()
    else()
      foreach(_suite IN LISTS _suites)
        _engine_suite_add_test("${_suite}${_tag}" "--gtest_filter=${_suite}.*")
      endforeach()
    endif()
    string(APPEND _text "else()\n")
    # Consecutive suites in groups of about the same number of cases, as few
    # groups as hold at most about ENGINE_SUITE_GROUP_CASES cases each (a
    # suite is never split).
    set(_total 0)
    foreach(_c IN LISTS _cases)
      math(EXPR _total "${_total} + ${_c}")
    endforeach()
    math(EXPR _wanted "(${_total} + ${ENGINE_SUITE_GROUP_CASES} - 1) / ${ENGINE_SUITE_GROUP_CASES}")
    if(_wanted LESS 1)
      set(_wanted 1)
    endif()
    math(EXPR _target "(${_total} + ${_wanted} - 1) / ${_wanted}")
    set(_groups "")
    set(_group "")
    set(_group_cases 0)
    list(LENGTH _suites _n)
    if(_n GREATER 0)
      math(EXPR _last "${_n} - 1")
      foreach(_i RANGE ${_last})
        list(GET _suites ${_i} _suite)
        list(GET _cases ${_i} _c)
        # A group closes before a suite that would take it past the target,
        # unless it holds less than half the target yet.
        math(EXPR _with "${_group_cases} + ${_c}")
        math(EXPR _twice "${_group_cases} * 2")
        if(NOT _group STREQUAL "" AND _with GREATER _target AND NOT _twice LESS _target)
          list(APPEND _groups "${_group}")
          set(_group "")
          set(_group_cases 0)
        endif()
        if(NOT _group STREQUAL "")
          string(APPEND _group ":${_suite}.*")
        else()
          set(_group "${_suite}.*")
        endif()
        math(EXPR _group_cases "${_group_cases} + ${_c}")
      endforeach()
      list(APPEND _groups "${_group}")
    endif()
    list(LENGTH _groups _ngroups)
    set(_index 0)
    foreach(_group IN LISTS _groups)
      math(EXPR _index "${_index} + 1")
      if(NOT _group MATCHES ":")
        string(REGEX REPLACE "\\.\\*$" "" _name "${_group}")
        _engine_suite_add_test("${_name}${_tag}" "--gtest_filter=${_group}")
      elseif(_ngroups EQUAL 1)
        _engine_suite_add_test("${ENGINE_SUITE_NAME}")
      else()
        _engine_suite_add_test("${ENGINE_SUITE_NAME}.${_index}" "--gtest_filter=${_group}")
      endif()
    endforeach()
    string(APPEND _text "endif()\n")
  endif()
  file(WRITE "${ENGINE_SUITE_OUT}" "${_text}")
endif()
if(NOT ENGINE_SUITE_LIST_ONLY)
  include("${ENGINE_SUITE_OUT}")
endif()
