// GL error checks of the OpenGL ES back end.
//
// VITREL_GL_CHECK(call) makes the GL call; in a checked build (ENGINE_CHECKS,
// see qtk/engine_assert.h) it then reads glGetError until it reports no
// error and reports each error with the call's text, file and line (tag
// "ogl", to the engine logger, the host's log sink and stderr), counting
// them for GlCheckErrorCount. In other builds it is
// the call alone, with no glGetError.
//
// Reading an error clears it: wrap only calls whose errors no later code of
// the engine inspects itself (the creation paths that drain and read
// glGetError keep their own handling).
#pragma once

#include <stdint.h>

#include "qtk/engine_assert.h"

namespace vitrel {

// Reads and logs every pending GL error after `call` (checked builds).
void GlCheckErrors(const char* call, const char* file, int line);
// Number of GL errors the checks have logged in this process.
int64_t GlCheckErrorCount();

}  // namespace vitrel

#if ENGINE_CHECKS
#define VITREL_GL_CHECK(call)                           \
  do {                                                  \
    call;                                               \
    ::vitrel::GlCheckErrors(#call, __FILE__, __LINE__); \
  } while (0)
#else
#define VITREL_GL_CHECK(call) \
  do {                        \
    call;                     \
  } while (0)
#endif
