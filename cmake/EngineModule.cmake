# engine_module(<name> [DEVELOPMENT] [TEST_SUITES_APART] [EXTRA_DIRS dirs...] [DEPS libs...] [TEST_DEPS libs...])
#
# Declares the static library of the module in the current directory from its
# *.cpp files, and the module's test programs from its tests/*_test.cpp files:
# one program per kind, so that linking stays cheap:
#   <name>_tests      the plain tests (*_test.cpp)
#   <name>_mt_tests   the concurrency tests (*_mt_test.cpp): ctest label
#                     "tsan"; the only tests built when ENGINE_TSAN is on
#   <name>_es2_tests  the tests that need a true OpenGL ES 2.0 context
#                     (*_es2_test.cpp): run with MESA_GLES_VERSION_OVERRIDE=2.0
#   <name>_jvm_tests  the tests that start a Java VM (*_jvm_test.cpp), with
#                     the Java host on its class path: ctest label "jvm";
#                     not in the ThreadSanitizer build
# ctest runs each test suite of a plain, ES 2.0 or Java VM program in a
# process of its own (ENGINE_TEST_PER_SUITE; off: each case), or with
# ENGINE_CTEST_GROUPED=1 in its environment (scripts/test.sh without -R)
# consecutive suites of about ENGINE_TEST_GROUP_CASES cases in one process
# (cmake/gtest_suite_tests.cmake); TEST_SUITES_APART keeps a module's suites
# in processes of their own there too (suites that start programs). Each
# suite of a concurrency program runs in a process of its own (under
# ThreadSanitizer each case, unless ENGINE_CTEST_GROUPED=1). EXTRA_DIRS adds the sources and tests of further
# directories that belong to the same module. DEVELOPMENT marks a module of
# the development group (devkit/: test servers, fixtures, headless EGL): it is
# never linked into libmapengine.so.
#
# DEPS are the engine modules (and system libraries) whose headers the
# module's sources include; TEST_DEPS what its tests need beyond that.
# scripts/check_layers.py holds every module to its lists (see
# engine_write_layers below).
function(_engine_filter out)
  set(result)
  foreach(f ${ARGN})
    get_filename_component(base ${f} NAME)
    if(ENGINE_SOURCE_FILTER STREQUAL "" OR base MATCHES "${ENGINE_SOURCE_FILTER}")
      list(APPEND result ${f})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/TestOwnUnits.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/LibraryOwnUnits.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/LibraryOptimisation.cmake)

# Invariant checks (ENGINE_ASSERT, qtk/engine_assert.h; the GL error checks
# of render/gles): compiled into every source of the sanitizer and Debug
# builds, and into the test programs' own sources (_engine_test_program).
if(ENGINE_SANITIZE OR ENGINE_TSAN OR ENGINE_FUZZ OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_definitions(ENGINE_CHECKS=1)
endif()

# The sanitizer build checks the engine's code with AddressSanitizer and
# UndefinedBehaviorSanitizer; the test programs' own code keeps
# AddressSanitizer only. UBSan's checks on test code (gtest and gmock
# expansions, mostly) took two fifths of a cold build's compile time, and the
# code under test is still checked in full when the tests run it. The test
# code's own locals also go without use-after-scope poisoning (about a fifth
# of a test unit's compile time at -O0); its heap and stack bounds stay
# checked.
set(ENGINE_TEST_SANITIZE_OPTIONS)
if(ENGINE_SANITIZE)
  set(ENGINE_TEST_SANITIZE_OPTIONS -fno-sanitize=undefined -fno-sanitize-address-use-after-scope)
endif()
# Test code of the sanitizer builds carries no debug information: a report's
# frames in test code keep their function names (the test's name among
# them), the engine's frames keep their lines. Measured on a cold build of 2
# cores: about 2 % of a test unit's compile and a fifth of its object size.
if(ENGINE_SANITIZE OR ENGINE_TSAN)
  list(APPEND ENGINE_TEST_SANITIZE_OPTIONS -g0)
endif()

# LeakSanitizer settings of every test: the GL driver's own leaks are suppressed.
set(ENGINE_LSAN_OPTIONS "suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0")
# ... and those of the JVM test programs, which also suppress the VM's.
set(ENGINE_LSAN_JVM_OPTIONS "suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan_jvm.supp:print_suppressions=0")

# Records one module (or program) for the layer check: its name, its source
# directories relative to the project, its DEPS and TEST_DEPS, and optionally
# the kind "program" (a program that may use other modules' test support).
function(engine_record_layer name dirs deps test_deps)
  set(kind "${ARGN}")
  set(rel)
  foreach(d ${dirs})
    file(RELATIVE_PATH r ${PROJECT_SOURCE_DIR} ${d})
    list(APPEND rel ${r})
  endforeach()
  string(REPLACE ";" "," rel "${rel}")
  string(REPLACE ";" "," deps "${deps}")
  string(REPLACE ";" "," test_deps "${test_deps}")
  set_property(GLOBAL APPEND PROPERTY ENGINE_LAYER_RECORDS "${name}|${rel}|${deps}|${test_deps}|${kind}")
endfunction()

# Writes the records to <build>/engine_layers.txt, one line per module:
#   name|dir,dir|dep,dep|testdep,testdep|kind
function(engine_write_layers)
  get_property(records GLOBAL PROPERTY ENGINE_LAYER_RECORDS)
  set(text "")
  foreach(r ${records})
    string(APPEND text "${r}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/engine_layers.txt "${text}")
endfunction()

# The precompiled test-framework headers that every test program reuses
# (ENGINE_TEST_PCH), with the standard headers of the libraries' one:
# parsing gtest and gmock is a large share of compiling a test file. Made once, with the flags of the test programs.
function(_engine_test_pch)
  if(TARGET engine_test_pch)
    return()
  endif()
  add_library(engine_test_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/test_pch.cpp)
  # Compiled as the test programs' own sources are (-fPIE, not the -fPIC of
  # libraries): the compiler refuses a header made with other settings.
  set_target_properties(engine_test_pch PROPERTIES UNITY_BUILD OFF POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(engine_test_pch PRIVATE -fPIE)
  target_link_libraries(engine_test_pch PRIVATE GTest::gtest GTest::gmock Threads::Threads)
  target_precompile_headers(engine_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> ${PROJECT_SOURCE_DIR}/cmake/lib_pch.h)
  target_compile_definitions(engine_test_pch PRIVATE ENGINE_CHECKS=1)
  if(ENGINE_SANITIZE OR ENGINE_TSAN)
    target_compile_options(engine_test_pch PRIVATE -O0 ${ENGINE_TEST_SANITIZE_OPTIONS})
    # The sanitizer builds also take the engine headers most test programs
    # parse (cmake/test_pch_engine.h): 40 test units picked at random
    # compiled one after the other, each with both headers in turn (loaded
    # machine), in 149 processor seconds instead of 165. The header gets
    # 2.5 times larger (53 MB) and takes 5 s to make instead of 2. The
    # plain build keeps the framework's header alone.
    target_include_directories(engine_test_pch PRIVATE ${PROJECT_SOURCE_DIR})
    target_precompile_headers(engine_test_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/test_pch_engine.h)
  endif()
  _engine_pch_for_ccache(engine_test_pch)
endfunction()

# clang writes the headers' modification times into a precompiled header,
# so the same header made again (a fresh clone, a touched file) differs and
# every unit that reuses it misses the compiler cache; ninja remakes the
# header whenever one of its sources changes.
function(_engine_pch_for_ccache target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# The precompiled standard headers that every library of a sanitizer build
# reuses (ENGINE_LIB_PCH): the standard containers, strings, smart pointers
# and locks are parsed again by nearly every unit, and CI makes every
# library in two sanitizer builds. Made once, with the libraries' own flags; the
# plain build keeps reading the headers each unit includes, so a missing
# include still shows there.
function(_engine_lib_pch)
  if(TARGET engine_lib_pch)
    return()
  endif()
  add_library(engine_lib_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/lib_pch.cpp ${PROJECT_SOURCE_DIR}/cmake/lib_pch.c)
  set_target_properties(engine_lib_pch PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(engine_lib_pch PRIVATE Threads::Threads)
  target_precompile_headers(engine_lib_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/lib_pch.h)
  _engine_pch_for_ccache(engine_lib_pch)
endfunction()

# The same header made at -O0, for the libraries of ENGINE_ASAN_O0_MODULES
# (the compiler refuses a header made at another optimisation level).
function(_engine_lib_pch_o0)
  if(TARGET engine_lib_pch_o0)
    return()
  endif()
  add_library(engine_lib_pch_o0 OBJECT ${PROJECT_SOURCE_DIR}/cmake/lib_pch.cpp ${PROJECT_SOURCE_DIR}/cmake/lib_pch.c)
  set_target_properties(engine_lib_pch_o0 PROPERTIES UNITY_BUILD OFF)
  target_compile_options(engine_lib_pch_o0 PRIVATE -O0)
  target_link_libraries(engine_lib_pch_o0 PRIVATE Threads::Threads)
  target_precompile_headers(engine_lib_pch_o0 PRIVATE ${PROJECT_SOURCE_DIR}/cmake/lib_pch.h)
  _engine_pch_for_ccache(engine_lib_pch_o0)
endfunction()

# One test program of a module from the test files `files`; `kind` is "",
# "mt" or "es2".
function(_engine_test_program name kind files test_deps suites_apart)
  if(NOT files)
    return()
  endif()
  set(tag "")
  if(kind STREQUAL "")
    set(exe ${name}_tests)
    set(label ${name})
    set(env "LSAN_OPTIONS=${ENGINE_LSAN_OPTIONS}")
  elseif(kind STREQUAL "mt")
    set(exe ${name}_mt_tests)
    set(label tsan)
    set(env "LSAN_OPTIONS=${ENGINE_LSAN_OPTIONS}")
  elseif(kind STREQUAL "jvm")
    set(exe ${name}_jvm_tests)
    set(label jvm)
    # The VM handles SEGV itself (its implicit null checks and safepoints);
    # its own allocations are not ours to report.
    set(env "LSAN_OPTIONS=${ENGINE_LSAN_JVM_OPTIONS}" "ENGINE_JVM_CLASSPATH=${ENGINE_JVM_CLASSPATH}")
    if(ENGINE_SANITIZE)
      list(APPEND env "ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0")
    endif()
  else()
    set(exe ${name}_es2_tests)
    set(label ${name})
    set(env "LSAN_OPTIONS=${ENGINE_LSAN_OPTIONS}" "MESA_GLES_VERSION_OVERRIDE=2.0")
    set(tag es2)
  endif()
  foreach(f ${files})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${f})
    if(rel IN_LIST ENGINE_OWN_UNIT_TESTS)
      set_source_files_properties(${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  add_executable(${exe} ${files} ${PROJECT_SOURCE_DIR}/cmake/test_sanitizer_defaults.cpp)
  # One unity unit per test program (batch size 0: no limit): a test file's
  # compile is mostly instantiating the test framework's templates and
  # parsing shared headers, which one unit does once for all its files.
  # Against batches of 32, the nine programs of more than 32 files compiled
  # in 11 units instead of 20, 133 processor seconds instead of 158 (cold
  # ASan build, -j8, loaded machine).
  set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    UNITY_BUILD_BATCH_SIZE 0)
  if(kind STREQUAL "jvm")
    target_link_libraries(${exe} PRIVATE ${name} ${test_deps} GTest::gtest GTest::gmock GTest::gtest_main JNI::JVM)
    add_dependencies(${exe} mapengine_host mapengine_host_tests)
  else()
    # The module libraries' code comes from the shared test library
    # (engine_test_library below), named first: every symbol it defines is
    # taken from it, so no member of the static libraries named after it is
    # linked again, and those give the program their headers and the
    # libraries beyond the engine's.
    target_link_libraries(${exe} PRIVATE engine_testlib ${name} ${test_deps} GTest::gtest GTest::gmock GTest::gtest_main)
    target_link_options(${exe} PRIVATE ${ENGINE_SHARED_SANITIZER_LINK})
    set_property(GLOBAL APPEND PROPERTY ENGINE_TESTLIB_USERS ${name} ${test_deps})
  endif()
  target_compile_definitions(${exe} PRIVATE ENGINE_CHECKS=1)
  if(NOT ENGINE_TSAN)
    # Every test case runs in a process of its own, so start-up counts: a
    # position-independent test program of this size applies well over a
    # million run-time relocations (about half its start-up) before main; a
    # position-dependent one applies none. ThreadSanitizer keeps its PIE.
    target_link_options(${exe} PRIVATE -no-pie)
  endif()
  if(ENGINE_SANITIZE OR ENGINE_TSAN)
    # Test code is compiled far more than it runs; the code under test keeps
    # its optimisation.
    target_compile_options(${exe} PRIVATE -O0 ${ENGINE_TEST_SANITIZE_OPTIONS})
  endif()
  if(ENGINE_TEST_PCH)
    _engine_test_pch()
    target_precompile_headers(${exe} REUSE_FROM engine_test_pch)
  endif()
  # One label per test (a list would be split into property names here):
  # the module, or "tsan" for the concurrency tests.
  # The concurrency programs of the AddressSanitizer build run a suite per
  # process (each suite passed alone twice, in two shuffled orders): their
  # 637 cases took 76 processor seconds in 426 processes instead of 89 in
  # 637 (6 at once, loaded machine). Under ThreadSanitizer the full run
  # (ENGINE_CTEST_GROUPED=1) does the same, and a run of chosen tests or a
  # repeat keeps a process and a ctest test per case ("Suite.Case"); a
  # race report in a suite's process follows the "[ RUN ]" line of the case
  # it was found in (on 2 pinned cores: 359 processes instead of 755, 89.6 s
  # and 161 processor seconds instead of 97.3 s and 188, and the cases are
  # listed when each program is built, not by ctest before its first test:
  # 6.7 s for the 107 programs, one after the other). In the plain build
  # each case keeps a process of its own. Not a whole program per process:
  # some suites leave work behind on the threads of the process that a
  # later suite's cases meet (telemetry_stream_mt_tests in shuffled order).
  set(mt_per_suite OFF)
  set(cases_apart OFF)
  if(kind STREQUAL "mt" AND ENGINE_SANITIZE)
    set(mt_per_suite ON)
  elseif(kind STREQUAL "mt" AND ENGINE_TSAN)
    set(mt_per_suite ON)
    set(cases_apart ON)
  endif()
  if(ENGINE_TEST_PER_SUITE AND (mt_per_suite OR NOT kind STREQUAL "mt"))
    # One ctest test per test suite: its cases share one process, which saves
    # most of the start-up of a sanitized program.
    # A module whose suites each start processes of their own (mapdemo)
    # keeps one test per suite in the grouped run too: the groups would
    # hold minutes each and leave cores idle at the end of the run; so do
    # the concurrency programs (their suites wait on threads more than they
    # compute, and apart they spread over the cores).
    if(suites_apart OR mt_per_suite)
      set(group_cases 1)
    else()
      set(group_cases ${ENGINE_TEST_GROUP_CASES})
    endif()
    set(inc ${CMAKE_CURRENT_BINARY_DIR}/${exe}_include.cmake)
    file(GENERATE OUTPUT ${inc} CONTENT
"set(ENGINE_SUITE_NAME [==[${exe}]==])
set(ENGINE_SUITE_EXE [==[$<TARGET_FILE:${exe}>]==])
set(ENGINE_SUITE_OUT [==[${CMAKE_CURRENT_BINARY_DIR}/${exe}_suites.cmake]==])
set(ENGINE_SUITE_LABEL [==[${label}]==])
set(ENGINE_SUITE_TIMEOUT 600)
set(ENGINE_SUITE_ENV [==[${env}]==])
set(ENGINE_SUITE_GROUP_CASES ${group_cases})
set(ENGINE_SUITE_TAG [==[${tag}]==])
set(ENGINE_SUITE_CASES_APART ${cases_apart})
set(ENGINE_SUITE_SETTINGS [==[${inc}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/gtest_suite_tests.cmake]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${inc})
    add_custom_command(TARGET ${exe} POST_BUILD
                       COMMAND ${CMAKE_COMMAND} -DENGINE_SUITE_LIST_ONLY=1 -P ${inc} VERBATIM)
  else()
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         PROPERTIES LABELS ${label} TIMEOUT 300
                         ENVIRONMENT "${env}")
  endif()
endfunction()

function(engine_module name)
  cmake_parse_arguments(M "DEVELOPMENT;TEST_SUITES_APART" "" "EXTRA_DIRS;DEPS;TEST_DEPS" ${ARGN})
  set(dirs ${CMAKE_CURRENT_SOURCE_DIR} ${M_EXTRA_DIRS})
  if(M_DEVELOPMENT)
    engine_record_layer(${name} "${dirs}" "${M_DEPS}" "${M_TEST_DEPS}" development)
  else()
    engine_record_layer(${name} "${dirs}" "${M_DEPS}" "${M_TEST_DEPS}")
  endif()
  set(srcs)
  set(tests)
  foreach(d ${dirs})
    file(GLOB dsrcs CONFIGURE_DEPENDS ${d}/*.cpp)
    file(GLOB dtests CONFIGURE_DEPENDS ${d}/tests/*_test.cpp)
    list(APPEND srcs ${dsrcs})
    list(APPEND tests ${dtests})
  endforeach()
  _engine_filter(srcs ${srcs})
  if(srcs)
    foreach(f ${srcs})
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${f})
      if(rel IN_LIST ENGINE_OWN_UNIT_SOURCES)
        set_source_files_properties(${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${M_DEPS} Threads::Threads)
    set(o0 OFF)
    if(ENGINE_SANITIZE AND name IN_LIST ENGINE_ASAN_O0_MODULES)
      set(o0 ON)
      target_compile_options(${name} PRIVATE -O0)
    endif()
    if(ENGINE_LIB_PCH AND (ENGINE_SANITIZE OR ENGINE_TSAN))
      if(o0)
        _engine_lib_pch_o0()
        target_precompile_headers(${name} REUSE_FROM engine_lib_pch_o0)
      else()
        _engine_lib_pch()
        target_precompile_headers(${name} REUSE_FROM engine_lib_pch)
      endif()
    endif()
    if(NOT M_DEVELOPMENT)
      set_property(GLOBAL APPEND PROPERTY ENGINE_MODULES ${name})
    endif()
    set_property(GLOBAL APPEND PROPERTY ENGINE_MODULE_LIBRARIES ${name})
    if(ENGINE_TSAN)
      # The ThreadSanitizer build makes only what the concurrency tests link.
      set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
  else()
    # A module without sources (or filtered out entirely) is headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${M_DEPS} Threads::Threads)
  endif()

  if(NOT ENGINE_BUILD_TESTS)
    return()
  endif()
  _engine_filter(tests ${tests})
  set(plain)
  set(mt)
  set(es2)
  set(jvm)
  foreach(t ${tests})
    get_filename_component(tname ${t} NAME_WE)
    if(tname MATCHES "_mt_test$")
      list(APPEND mt ${t})
    elseif(tname MATCHES "_jvm_test$")
      list(APPEND jvm ${t})
    elseif(tname MATCHES "_es2_test$")
      list(APPEND es2 ${t})
    else()
      list(APPEND plain ${t})
    endif()
  endforeach()
  _engine_test_program(${name} "mt" "${mt}" "${M_TEST_DEPS}" "${M_TEST_SUITES_APART}")
  if(NOT ENGINE_TSAN)
    _engine_test_program(${name} "" "${plain}" "${M_TEST_DEPS}" "${M_TEST_SUITES_APART}")
    _engine_test_program(${name} "es2" "${es2}" "${M_TEST_DEPS}" "${M_TEST_SUITES_APART}")
    _engine_test_program(${name} "jvm" "${jvm}" "${M_TEST_DEPS}" "${M_TEST_SUITES_APART}")
  endif()
endfunction()

# Adds to the list `out` the module libraries that `target` links, directly
# or through other targets (a module's DEPS), once each; `seen` lists the
# targets already walked.
function(_engine_module_closure target modules seen_var out_var)
  set(seen ${${seen_var}})
  set(out ${${out_var}})
  if(NOT TARGET ${target} OR target IN_LIST seen)
    return()
  endif()
  list(APPEND seen ${target})
  if(target IN_LIST modules)
    list(APPEND out ${target})
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  if(NOT imported)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${target} LINK_LIBRARIES)
    endif()
    if(links)
      foreach(l ${links})
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
        _engine_module_closure(${l} "${modules}" seen out)
      endforeach()
    endif()
  endif()
  set(${seen_var} ${seen} PARENT_SCOPE)
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()

# The shared test library, libengine_testlib.so: every module library the
# test programs link (but those linking the Java VM, which stay in the Java
# VM test programs that link them), each whole, with the symbols of all of
# them visible. Only the test programs link it: libmapengine.so, mapdemo,
# the tools and the fuzz replay program link the module libraries as
# before. Called once every module is declared.
# Each of some 300 test programs linked its own copy of its module
# libraries before. Cold builds (-j6, loaded machine, processor seconds):
# the ASan build 1,166 s instead of 1,275 (its test links 75 s instead of
# 175), the ThreadSanitizer build 454 s instead of 525 (links 34 s instead
# of 62); the ASan test programs take 2.5 GB instead of 21 GB, the
# ThreadSanitizer ones 0.5 GB instead of 4.8 GB. A test process starts
# about 0.08 s later (the library's symbol
# lookups and relocations): the ASan tests took 728 s instead of 638, the
# ThreadSanitizer ones 148 s instead of 112, so CI as a whole takes about
# as long; what it saves is disk and the relinking of every test program
# after a change to a library.
function(engine_test_library)
  if(NOT ENGINE_BUILD_TESTS)
    return()
  endif()
  get_property(modules GLOBAL PROPERTY ENGINE_MODULE_LIBRARIES)
  get_property(users GLOBAL PROPERTY ENGINE_TESTLIB_USERS)
  list(REMOVE_DUPLICATES users)
  set(seen)
  set(libs)
  foreach(u ${users})
    _engine_module_closure(${u} "${modules}" seen libs)
  endforeach()
  set(jvm_users)
  foreach(l ${libs})
    get_target_property(links ${l} LINK_LIBRARIES)
    if(links AND "JNI::JVM" IN_LIST links)
      list(APPEND jvm_users ${l})
    endif()
  endforeach()
  if(jvm_users)
    list(REMOVE_ITEM libs ${jvm_users})
  endif()
  if(NOT EXISTS ${CMAKE_BINARY_DIR}/engine_testlib.cpp)
    file(WRITE ${CMAKE_BINARY_DIR}/engine_testlib.cpp "// libengine_testlib.so is assembled from the module libraries.\n")
  endif()
  add_library(engine_testlib SHARED ${CMAKE_BINARY_DIR}/engine_testlib.cpp)
  target_link_libraries(engine_testlib PRIVATE -Wl,--whole-archive ${libs} -Wl,--no-whole-archive)
  if(NOT ENGINE_TSAN)
    # ThreadSanitizer has its runtime in the programs only: the library's
    # calls into it are resolved when a program loads it.
    target_link_options(engine_testlib PRIVATE -Wl,--no-undefined)
  endif()
  # The library's references to its own functions are bound when it is
  # linked, not looked up by the dynamic loader of every test process
  # (-Bsymbolic-functions: its data symbols, type information among them,
  # stay shared with the programs). The ASan library's symbol-bound
  # relocations other than plain pointers went from 229,620 to 7,571; in a
  # profile of the whole ASan test run (2 cores) the dynamic loader took
  # 42.3 processor seconds instead of 56.7.
  target_link_options(engine_testlib PRIVATE -Wl,-Bsymbolic-functions)
  set_target_properties(engine_testlib PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endfunction()
