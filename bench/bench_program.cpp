/*
 * Compares each registration's program name with the base name of the process's first argument,
 * hands matches to the benchmark library and keeps the rest in an owning list.
 */
#include "bench/bench_program.h"

#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

namespace benchprogram {

const char* Selected() {
  // Read once, during the registrations of the sources' static objects,
  // before main has its arguments.
  static const std::string selected = [] {
    std::string first;
    if (FILE* f = fopen("/proc/self/cmdline", "rb")) {
      int c;
      while ((c = fgetc(f)) != EOF && c != '\0') first.push_back(static_cast<char>(c));
      fclose(f);
    }
    const std::string::size_type slash = first.rfind('/');
    // "./bin/crc32_bench" gives "crc32_bench"; a name without a slash is kept whole, and an
    // unreadable file leaves it empty.
    return slash == std::string::npos ? first : first.substr(slash + 1);
  }();
  return selected.c_str();
}

::benchmark::internal::Benchmark* Register(const char* program, ::benchmark::internal::Benchmark* benchmark) {
  if (strcmp(program, Selected()) == 0) return ::benchmark::internal::RegisterBenchmarkInternal(benchmark);
  static std::vector<std::unique_ptr<::benchmark::internal::Benchmark>> others;
  // Owned here because the library takes ownership only of registered benchmarks.
  others.emplace_back(benchmark);
  return benchmark;
}

}  // namespace benchprogram
