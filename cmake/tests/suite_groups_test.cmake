# cmake -P: checks cmake/gtest_suite_tests.cmake on a made-up test program.
# Each way of declaring the ctest tests must run every suite exactly once:
# a suite left out of every group would leave its cases unrun without any
# failure to show it.
#
#   cmake -DWORK_DIR=<scratch folder> -P suite_groups_test.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT WORK_DIR)
  message(FATAL_ERROR "WORK_DIR is not set")
endif()
set(_script ${CMAKE_CURRENT_LIST_DIR}/../gtest_suite_tests.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# The listing of a gtest program: gtest_main's first line, plain, typed and
# parameterised suites, a suite of one case and a large one.
set(_listing "Running main() from gtest_main.cc
Alpha.
  One
  Two
Typed/0.  # TypeParam = int
  Holds
  Keeps
  Drops
Views/Param.
  Draws/0  # GetParam() = 1
  Draws/1  # GetParam() = 2
Lone.
  Only
Big.
")
foreach(_i RANGE 1 9)
  string(APPEND _listing "  Case${_i}\n")
endforeach()
set(_suites Alpha Typed/0 Views/Param Lone Big)
file(WRITE ${WORK_DIR}/listing.txt "${_listing}")
file(WRITE ${WORK_DIR}/fake_tests "#!/bin/sh\ncat '${WORK_DIR}/listing.txt'\n")
file(CHMOD ${WORK_DIR}/fake_tests PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# ctest's commands, recording what the script declares.
function(add_test name)
  set_property(GLOBAL APPEND PROPERTY declared_names "${name}")
  set(_filter "")
  foreach(_arg ${ARGN})
    if(_arg MATCHES "^--gtest_filter=(.*)$")
      set(_filter "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY declared_filters "${name}=${_filter}")
endfunction()
function(set_tests_properties)
endfunction()

set(_failures 0)
macro(fail what)
  message(SEND_ERROR "${_case}: ${what}")
  math(EXPR _failures "${_failures} + 1")
endmacro()

# Declares the fake program's tests with `group_cases` and `grouped`; sets
# _names and _filters (name=filter pairs). With "keep" the declarations
# written before (and the settings) are left as they are; with "apart" the
# program's cases are declared apart (ENGINE_SUITE_CASES_APART).
function(declare group_cases grouped)
  set_property(GLOBAL PROPERTY declared_names "")
  set_property(GLOBAL PROPERTY declared_filters "")
  set(ENGINE_SUITE_NAME fake_tests)
  set(ENGINE_SUITE_EXE ${WORK_DIR}/fake_tests)
  set(ENGINE_SUITE_OUT ${WORK_DIR}/fake_tests_suites.cmake)
  set(ENGINE_SUITE_LABEL fake)
  set(ENGINE_SUITE_TIMEOUT 600)
  set(ENGINE_SUITE_ENV "")
  set(ENGINE_SUITE_GROUP_CASES ${group_cases})
  set(ENGINE_SUITE_SETTINGS ${WORK_DIR}/settings.cmake)
  set(ENGINE_SUITE_CASES_APART OFF)
  if("apart" IN_LIST ARGN)
    set(ENGINE_SUITE_CASES_APART ON)
  endif()
  if(NOT "keep" IN_LIST ARGN)
    file(WRITE ${ENGINE_SUITE_SETTINGS} "${group_cases} ${ENGINE_SUITE_CASES_APART}\n")
    file(REMOVE ${ENGINE_SUITE_OUT})
  endif()
  set(ENV{ENGINE_CTEST_GROUPED} ${grouped})
  include(${_script})
  get_property(n GLOBAL PROPERTY declared_names)
  get_property(f GLOBAL PROPERTY declared_filters)
  set(_names "${n}" PARENT_SCOPE)
  set(_filters "${f}" PARENT_SCOPE)
endfunction()

# How often each suite is run by the declared filters (a test without a
# filter runs them all); sets count_<suite>.
macro(count_suites)
  foreach(_s ${_suites})
    set(count_${_s} 0)
  endforeach()
  foreach(_pair ${_filters})
    string(REGEX REPLACE "^[^=]*=" "" _filter "${_pair}")
    if(_filter STREQUAL "")
      foreach(_s ${_suites})
        math(EXPR count_${_s} "${count_${_s}} + 1")
      endforeach()
    else()
      string(REPLACE ":" ";" _parts "${_filter}")
      foreach(_part ${_parts})
        string(REGEX REPLACE "\\.\\*$" "" _s "${_part}")
        if(NOT _s IN_LIST _suites)
          message(SEND_ERROR "${_case}: filter part ${_part} names no suite")
          math(EXPR _failures "${_failures} + 1")
        endif()
        math(EXPR count_${_s} "${count_${_s}} + 1")
      endforeach()
    endif()
  endforeach()
  foreach(_s ${_suites})
    if(NOT count_${_s} EQUAL 1)
      fail("suite ${_s} runs ${count_${_s}} times")
    endif()
  endforeach()
endmacro()

# One test per suite, named as the suite: without the variable, with it set
# to 0, and in a grouped run with groups of one case (suites kept apart).
foreach(_way "1:" "1:0" "1:1" "100:0")
  string(REGEX REPLACE ":.*$" "" _cases "${_way}")
  string(REGEX REPLACE "^[^:]*:" "" _grouped "${_way}")
  set(_case "group cases ${_cases}, grouped '${_grouped}'")
  declare(${_cases} "${_grouped}")
  if(NOT _names STREQUAL _suites)
    fail("declared ${_names}")
  endif()
  foreach(_pair ${_filters})
    string(REGEX MATCH "^[^=]*" _n "${_pair}")
    if(NOT _pair STREQUAL "${_n}=${_n}.*")
      fail("test ${_pair}")
    endif()
  endforeach()
  count_suites()
endforeach()

# Cases apart: one test per case, named and filtered "<suite>.<case>" as
# gtest names it (a parameterised case without its "# GetParam()" note),
# when not grouped; a grouped run keeps a suite per test.
set(_all_cases Alpha.One Alpha.Two Typed/0.Holds Typed/0.Keeps Typed/0.Drops Views/Param.Draws/0 Views/Param.Draws/1
    Lone.Only)
foreach(_i RANGE 1 9)
  list(APPEND _all_cases Big.Case${_i})
endforeach()
foreach(_grouped "" 0)
  set(_case "cases apart, grouped '${_grouped}'")
  declare(1 "${_grouped}" apart)
  if(NOT _names STREQUAL _all_cases)
    fail("declared ${_names}")
  endif()
  foreach(_pair ${_filters})
    string(REGEX MATCH "^[^=]*" _n "${_pair}")
    if(NOT _pair STREQUAL "${_n}=${_n}")
      fail("test ${_pair}")
    endif()
  endforeach()
endforeach()
set(_case "cases apart, grouped")
declare(1 1 apart)
if(NOT _names STREQUAL _suites)
  fail("declared ${_names}")
endif()
count_suites()

# Grouped: every suite once, a group of one suite named as it, the others
# <program>.<n>, and as few groups as hold about the limit each (17 cases).
foreach(_way "2;8" "3;6" "4;5" "6;3" "9;2" "17;1" "100;1")
  list(GET _way 0 _cases)
  list(GET _way 1 _most)
  set(_case "grouped, group cases ${_cases}")
  declare(${_cases} 1)
  count_suites()
  list(LENGTH _names _count)
  if(_count GREATER _most)
    fail("${_count} tests: ${_names}")
  endif()
  foreach(_pair ${_filters})
    string(REGEX MATCH "^[^=]*" _n "${_pair}")
    string(REGEX REPLACE "^[^=]*=" "" _filter "${_pair}")
    if(_filter STREQUAL "")
      if(NOT _n STREQUAL "fake_tests" OR NOT _count EQUAL 1)
        fail("whole program as ${_pair}")
      endif()
    elseif(_filter MATCHES ":")
      if(NOT _n MATCHES "^fake_tests\\.[0-9]+$")
        fail("group ${_pair}")
      endif()
    elseif(NOT _filter STREQUAL "${_n}.*")
      fail("one suite ${_pair}")
    endif()
  endforeach()
endforeach()

# Listed by the program's post-build step (ENGINE_SUITE_LIST_ONLY): the
# declarations are written but not made; ctest then makes them from what
# was written, without running the program again.
set(_case "listed when built")
file(WRITE ${WORK_DIR}/fake_tests "#!/bin/sh\necho listed >>'${WORK_DIR}/runs.txt'\ncat '${WORK_DIR}/listing.txt'\n")
file(REMOVE ${WORK_DIR}/runs.txt)
set(ENGINE_SUITE_LIST_ONLY 1)
declare(100 1)
unset(ENGINE_SUITE_LIST_ONLY)
if(NOT _names STREQUAL "")
  fail("declared in the build: ${_names}")
endif()
declare(100 1 keep)
count_suites()
file(STRINGS ${WORK_DIR}/runs.txt _runs)
list(LENGTH _runs _run_count)
if(NOT _run_count EQUAL 1)
  fail("the program listed its cases ${_run_count} times")
endif()

# A program that is not built fails as one test of its own.
set(_case "not built")
file(REMOVE ${WORK_DIR}/fake_tests)
declare(100 1)
if(NOT _names STREQUAL "fake_tests.NOT_BUILT")
  fail("declared ${_names}")
endif()

if(_failures GREATER 0)
  message(FATAL_ERROR "${_failures} checks failed")
endif()
message(STATUS "suite groups: every way runs each suite once")
