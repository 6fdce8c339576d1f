// Sanitizer defaults of every test program (linked into each one by
// engine_module) and of mapdemo, which the run tests start. Options given
// in the environment still win.
//
// allocator_may_return_null=1: huge requests come back as allocation
// failures that the code under test must handle, not as sanitizer reports.
//
// intercept_tls_get_addr=0: llvmpipe loads libLLVM, whose thread-local data
// glibc places in blocks it allocates with malloc on the threads that draw.
// The sanitizer runtime's own record of those blocks guesses their bounds
// from a header that glibc no longer writes; when a block happens to start
// 16 bytes into a page (a matter of heap layout) the guess yields a bogus
// range and the leak check at exit crashes scanning it ("Tracer caught
// signal 11"). The blocks are ordinary heap chunks reachable from glibc's
// thread vector, so the leak check still sees everything they point to.
//
// Leak suppressions: Mesa's software rasteriser keeps per-screen allocations
// it never frees, and sometimes loses a scene block when a context is
// destroyed while its threads finish; those are the driver's, not ours.
extern "C" __attribute__((used)) const char* __asan_default_options() {
  return "allocator_may_return_null=1:intercept_tls_get_addr=0";
}
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() { return "leak:swrast_dri.so\n"; }

// Race suppressions: Debian's cpp-httplib (the tests' loopback tile server)
// and Mesa's GL stack (its EGL library, the software rasteriser whose
// worker threads draw the frames, and the LLVM it compiles shaders with)
// are compiled libraries without ThreadSanitizer instrumentation. Their
// threads hand work to one another through their own queues and futexes,
// which the sanitizer cannot see, so the copying and locking it intercepts
// inside them look like races (seen: a rasteriser thread's lock of a mutex
// the driver destroys after the read-back it waited for). Only what those
// libraries call is ignored; our side is instrumented as usual.
//
// The mutex reports of the unwinder's frame table lock follow from the
// libLLVM entry: LLVM's JIT (the rasteriser compiles its shaders with it,
// first while a context is made) registers the frames of the code it made
// with __register_frame. libgcc's __register_frame_info_bases locks its
// object mutex with a call but unlocks it with a tail jump to
// pthread_mutex_unlock, so the unlock's return address lies in libLLVM and
// the sanitizer ignores that unlock: it keeps the mutex locked by the first
// thread that registered and calls the next thread's lock (registering,
// deregistering or looking a frame up) a "double lock". The lock itself
// works; only these four functions of the unwinder take it. For the same
// reason a pass that draws under the overlay container's lock (the JIT
// compiling a shader variant in the draw) is reported as a lock-order
// inversion between that lock and the "still held" unwinder mutex.
extern "C" __attribute__((used)) const char* __tsan_default_suppressions() {
  return "called_from_lib:libcpp-httplib.so\n"
         "race:libcpp-httplib.so\n"
         "called_from_lib:swrast_dri.so\n"
         "race:swrast_dri.so\n"
         "called_from_lib:libEGL_mesa.so\n"
         "called_from_lib:libLLVM\n"
         "mutex:__register_frame_info_bases\n"
         "mutex:__register_frame_info_table_bases\n"
         "mutex:__deregister_frame_info_bases\n"
         "mutex:_Unwind_Find_FDE\n"
         "deadlock:__register_frame_info_bases\n"
         "deadlock:__register_frame_info_table_bases\n"
         "deadlock:__deregister_frame_info_bases\n"
         "deadlock:_Unwind_Find_FDE\n";
}
