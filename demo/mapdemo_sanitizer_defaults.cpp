// ThreadSanitizer defaults of mapdemo (options given in the environment
// still win), for the run the ThreadSanitizer build's end-to-end test makes.
//
// Two compiled libraries of the run carry no ThreadSanitizer
// instrumentation, so the hand-offs between their own threads (their
// queues, futexes and atomics) are invisible to the sanitizer, and the
// locking and copying it intercepts inside them looks like races and lock
// inversions: Debian's cpp-httplib (the loopback tile server and the host
// proxy's HTTP) and Mesa's GL stack (its EGL library, the software
// rasteriser whose worker threads draw the frames, and the LLVM it compiles
// shaders with, whose locks it takes under its own). Only what those
// libraries call is ignored; the demo's and the engine's own code is
// instrumented as usual. The test programs suppress the same
// (cmake/test_sanitizer_defaults.cpp).
extern "C" __attribute__((used)) const char* __tsan_default_suppressions() {
  return "called_from_lib:libcpp-httplib.so\n"
         "race:libcpp-httplib.so\n"
         "called_from_lib:swrast_dri.so\n"
         "race:swrast_dri.so\n"
         "called_from_lib:libEGL_mesa.so\n"
         "called_from_lib:libLLVM\n";
}
