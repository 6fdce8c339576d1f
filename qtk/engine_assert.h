// Invariant checks: ENGINE_ASSERT(cond) states a condition that holds by
// construction (a member that the constructor made, a pointer its owner never
// leaves null, an index the caller keeps in range). It replaces no check of
// outside input and no test of a value that may legitimately be absent: those
// stay ordinary code with their own failure results.
//
// In a checked build a false condition logs one line naming the condition,
// the file and the line (system log, fatal priority, tag "mapcore") and
// aborts the process. In other builds the condition is still compiled, so it
// stays well-formed, but it is never evaluated.
//
// Checked builds are those that compile with ENGINE_CHECKS defined to 1. The
// CMake defines it
//  - for the test programs' own sources (every build),
//  - for every source of the sanitizer builds (ENGINE_SANITIZE, ENGINE_TSAN,
//    ENGINE_FUZZ) and of Debug builds.
// The libraries of a plain (release) build, which also make libmapengine.so,
// are compiled without it: there every check costs nothing.
#pragma once

#ifndef ENGINE_CHECKS
#define ENGINE_CHECKS 0
#endif

namespace qtk {

// Logs the failed condition with its place and aborts.
[[noreturn]] void EngineAssertFailed(const char* condition, const char* file, int line);

}  // namespace qtk

#if ENGINE_CHECKS
#define ENGINE_ASSERT(cond) ((cond) ? static_cast<void>(0) : ::qtk::EngineAssertFailed(#cond, __FILE__, __LINE__))
#else
// sizeof does not evaluate its operand: the condition is type-checked only.
#define ENGINE_ASSERT(cond) static_cast<void>(sizeof(!(cond)))
#endif
