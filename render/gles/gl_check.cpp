#include "render/gles/gl_check.h"

#include <stdio.h>

#include <atomic>

#include "render/base/log.h"
#include "render/gles/gles_functions.h"

namespace vitrel {

namespace {

// More pending errors than this after one call means the context is gone;
// the rest are left alone.
constexpr int kGlCheckMaxErrors = 8;

std::atomic<int64_t> g_gl_check_errors{0};

}  // namespace

void GlCheckErrors(const char* call, const char* file, int line) {
  for (int i = 0; i < kGlCheckMaxErrors; ++i) {
    const GLenum error = GLES().GetError();
    if (error == GL_NO_ERROR) return;
    g_gl_check_errors.fetch_add(1, std::memory_order_relaxed);
    VITREL_REPORT(kLogTagOgl, "GL error 0x%04x after %s (%s:%d)", static_cast<unsigned>(error), call, file, line);
    fprintf(stderr, "%s/%s: GL error 0x%04x after %s (%s:%d)\n", kLogModule, kLogTagOgl, static_cast<unsigned>(error),
            call, file, line);
  }
}

int64_t GlCheckErrorCount() { return g_gl_check_errors.load(std::memory_order_relaxed); }

}  // namespace vitrel
