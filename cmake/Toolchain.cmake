# Compiler, linker and sanitizer settings.
add_compile_options(-Wall -Wextra)

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# Linker: lld when found (scripts/setup.sh installs it), else the default GNU ld.
# Debian 12's mold (1.10) places a TLS segment with no .tdata at an unaligned
# address and the loader refuses such programs, so it is not used.
find_program(LLD_PROGRAM ld.lld)
if(LLD_PROGRAM)
  add_link_options(-fuse-ld=lld)
endif()

if(ENGINE_SANITIZE AND ENGINE_TSAN)
  message(FATAL_ERROR "ENGINE_SANITIZE and ENGINE_TSAN cannot be combined")
endif()
if(ENGINE_FUZZ AND (ENGINE_SANITIZE OR ENGINE_TSAN))
  message(FATAL_ERROR "ENGINE_FUZZ brings its own sanitizers; do not combine it with ENGINE_SANITIZE or ENGINE_TSAN")
endif()
if(ENGINE_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "ENGINE_FUZZ needs clang (libFuzzer); configure with CXX=clang++ (scripts/fuzz.sh does)")
endif()
if(ENGINE_SANITIZE OR ENGINE_TSAN OR ENGINE_FUZZ)
  # Sanitizer builds: -Og (about a third faster to compile than -O1, the
  # test run takes about as long) and line tables for the reports' stack
  # traces instead of full debug info (half the object size to write, cache
  # and link). Test programs compile at -O0 (engine_module).
  # The libraries keep their line tables: a report's engine frames show file
  # and line, where -g0 leaves a function name and an offset. Without them,
  # twelve units compiled one after the other (three passes each, loaded
  # machine) took 7 % less (-Og libraries 181 to 170 processor seconds, -O0
  # ones 19.9 to 16.9, ThreadSanitizer's -O0 ones 58.3 to 53.8, five
  # passes), a large test program linked in 2.05 processor seconds instead
  # of 2.30 (265 MB to 210 MB): about 165 of a cold CI run's 3,560 build
  # seconds, under a minute and a half on two cores. -gno-column-info
  # saved nothing measurable.
  # The ASan libraries stay at -Og: at -O0, with the test programs linking
  # libmapengine.so (at -O0 four times the size) instead of the module
  # libraries, a cold build took 2,142 processor seconds instead of 2,627,
  # but a test process started in 0.34 s instead of 0.04 s (relocating the
  # library and scanning its data for leaks) and the tests ran about three
  # times as long. Linking the -Og library instead saves little: its
  # start-up (0.1 s a process, some 1,400 processes) costs about what the
  # static links cost.
  # With the test programs linking the module libraries, -O0 instead of -Og
  # saves a third of the library units' compile time but no processor time
  # overall: a cold build (-j8, loaded machine) took 2,822 processor seconds
  # instead of 3,266, its tests (-j8) 1,378 instead of 911 (the demo, view
  # framework and glyph layout tests run half as long again), and the host
  # call flood test's typical frame took 163 ms of processor time, over its
  # 100 ms budget. The modules whose code the tests spend little time in
  # compile at -O0 all the same (cmake/LibraryOptimisation.cmake).
  add_compile_options(-Og -g1)
endif()
if(ENGINE_TSAN)
  # The ThreadSanitizer build compiles its libraries at -O0 too: a library
  # unit takes half of its -Og compile time or less for the same checks
  # (every shared access is still instrumented, and more of them, as none is
  # optimised away), and the concurrency tests take as long as at -Og.
  add_compile_options(-O0)
endif()
if(ENGINE_SANITIZE)
  # UBSan without its null, object-size and pointer-overflow checks: ASan
  # already reports a null dereference (as a SEGV with its stack) and an
  # access outside its object, and these three checks took about a fifth of
  # a library unit's compile time.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=null,object-size,pointer-overflow
                      -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Memory accesses are checked by calls into the sanitizer runtime rather
    # than by inlined shadow checks: the same checks, and far less code for
    # the optimiser to work through. A library unit compiles in about seven
    # eighths of the time (map_data 34.1 s to 29.9 s, smartmap 46.0 s to
    # 39.5 s); the test programs' own code (-O0) is not affected. A cold
    # ASan build at -j6 on a loaded machine: 2,970 processor seconds before,
    # 2,877 after; its tests (-j6) took 732 processor seconds before and 776
    # after (one run each, both beside other builds on the machine).
    add_compile_options(-fsanitize-address-outline-instrumentation)
    # No code for stack use-after-return: clang's default ("runtime") gives
    # every function with addressable locals a path to a fake stack that
    # only detect_stack_use_after_return=1 in ASAN_OPTIONS turns on, and the
    # tests never set it (the runtime's default is off), so that code only
    # cost compile and run time. Five library units compiled side by side
    # with and without it (loaded machine) took 127.1 processor seconds
    # instead of 132.4 (map_view 42.0 to 39.5, smartmap 21.7 to 20.5), their
    # objects 2 to 3 % smaller; a test unit (-O0) took as long. Checking
    # stack use after return needs a build configured with
    # -fsanitize-address-use-after-return=runtime and that option.
    add_compile_options(-fsanitize-address-use-after-return=never)
    # clang links the sanitizer runtime into programs only; the shared
    # libraries (libmapengine.so, the Java tests' natives) link its shared
    # form, as GCC links its own by default, so that they link with
    # -Wl,--no-undefined and a Java VM that preloads the runtime can load
    # them (java/CMakeLists.txt). A program that links one of them takes
    # the shared runtime too (ENGINE_SHARED_SANITIZER_LINK): one runtime per
    # process.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
                    OUTPUT_VARIABLE ENGINE_SANITIZER_RUNTIME_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(ENGINE_SHARED_SANITIZER_LINK -shared-libsan -Wl,-rpath,${ENGINE_SANITIZER_RUNTIME_DIR})
    string(APPEND CMAKE_SHARED_LINKER_FLAGS " -shared-libsan -Wl,-rpath,${ENGINE_SANITIZER_RUNTIME_DIR}")
  endif()
endif()
if(ENGINE_FUZZ)
  # Every library gets the fuzzer's coverage instrumentation; the fuzz
  # programs link libFuzzer itself (fuzz/CMakeLists.txt).
  # The UBSan ignore list names one check inside a library's own header
  # (fuzz/ubsan_ignorelist.txt); every source that includes the header gets
  # it, the engine's own code stays checked in full.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined
                      -fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/fuzz/ubsan_ignorelist.txt)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ENGINE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
