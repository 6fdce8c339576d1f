# engine_module(<name> [EXTRA_DIRS dirs...] [DEPS libs...] [TEST_DEPS libs...])
#
# Declares the static library of the module in the current directory from its
# *.cpp files, and one test program per tests/*_test.cpp file. EXTRA_DIRS adds
# the sources and tests of further directories that belong to the same module. Test files named
# *_mt_test.cpp hold concurrency tests: they carry the ctest label "tsan" and
# are the only tests built when ENGINE_TSAN is on.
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

# LeakSanitizer settings of every test: the GL driver's own leaks are suppressed.
set(ENGINE_LSAN_OPTIONS "suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0")

function(engine_module name)
  cmake_parse_arguments(M "" "" "EXTRA_DIRS;DEPS;TEST_DEPS" ${ARGN})
  set(dirs ${CMAKE_CURRENT_SOURCE_DIR} ${M_EXTRA_DIRS})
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
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${M_DEPS} Threads::Threads)
    set_property(GLOBAL APPEND PROPERTY ENGINE_MODULES ${name})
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
  foreach(t ${tests})
    get_filename_component(tname ${t} NAME_WE)
    set(is_mt FALSE)
    if(tname MATCHES "_mt_test$")
      set(is_mt TRUE)
    endif()
    if(ENGINE_TSAN AND NOT is_mt)
      continue()
    endif()
    set(exe ${name}_${tname})
    add_executable(${exe} ${t})
    set_target_properties(${exe} PROPERTIES UNITY_BUILD OFF
                          RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${exe} PRIVATE ${name} ${M_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${exe} PRIVATE ENGINE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    # One label per test (a list would be split into property names here):
    # the module, or "tsan" for the concurrency tests.
    set(label ${name})
    if(is_mt)
      set(label tsan)
    endif()
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS ${label} TIMEOUT 300
                         ENVIRONMENT "LSAN_OPTIONS=${ENGINE_LSAN_OPTIONS}")
  endforeach()
endfunction()
