// The process-wide render settings of the SDK overlay engine, which the
// render device, the shader and texture managers read when they are made.
#pragma once

#include <stdint.h>

// Process-wide render settings of the SDK overlay engine.
struct GLOverlayRenderSettings {
  // Render back-end kind: 0 OpenGL ES, 1 another back-end (no GL calls).
  int32_t backendKind = 0;
};

// The settings object; callers may change its fields (set once at start-up;
// tests switch the back-end kind).
GLOverlayRenderSettings& GetGLOverlayRenderSettings();
