// Sanitizer defaults of every test program (linked into each one by
// engine_module). Options given in the environment still win.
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
// is a compiled library without ThreadSanitizer instrumentation. Its worker
// threads hand each connection's buffers to one another through its own
// queue, whose locking the sanitizer cannot see, so the memcpy/memcmp it
// intercepts inside the library look like races. Only calls made from that
// library are ignored; our side of the server is instrumented as usual.
extern "C" __attribute__((used)) const char* __tsan_default_suppressions() {
  return "called_from_lib:libcpp-httplib.so\nrace:libcpp-httplib.so\n";
}
