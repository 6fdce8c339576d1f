// The SDK overlay engine's pieces that every engine object carries: its
// overlay container, the process-wide render settings (whose first field is
// the render back-end kind), and the pixel reader that copies a rectangle of
// the current surface.
#pragma once

#include <stdint.h>

#include "render/gles/gl_pixel_reader.h"

class IOrvoEngine;

// Process-wide render settings of the SDK overlay engine.
struct GLOverlayRenderSettings {
  // Render back-end kind: 0 OpenGL ES, 1 another back-end (no GL calls).
  int32_t backendKind = 0;
};

// The settings object; callers may change its fields (set once at start-up;
// tests switch the back-end kind).
GLOverlayRenderSettings& GetGLOverlayRenderSettings();

// The SDK overlay container of one engine object, owned by that engine.
// Placeholder: keeps its owner; holds and draws no overlays yet.
class GLOverlayContainer {
 public:
  GLOverlayContainer(IOrvoEngine* owner, void* extra);
  ~GLOverlayContainer() = default;
  GLOverlayContainer(const GLOverlayContainer&) = delete;
  GLOverlayContainer& operator=(const GLOverlayContainer&) = delete;

  IOrvoEngine* owner() const { return owner_; }

 private:
  IOrvoEngine* owner_;
};

// Reads pixels of the current GL surface (the context current on the
// calling thread) straight into the caller's buffer, whatever pack state the
// renderer left. A screen shot is waited for at once, so a pixel-pack buffer
// would only add a copy and a second store of the shot's size (see
// render/gles/gl_pixel_reader.h).
// Placeholder: RGBA8 reads only; no pixel-format or back-end handling of the
// SDK overlay engine yet.
class GLScreenShotReader {
 public:
  // Reads the rectangle (x, y, width, height) as RGBA, 4 bytes per pixel,
  // bottom row first, into `buffer`, which holds at least width * height * 4
  // bytes. False (buffer untouched) for a null buffer, a negative origin, a
  // non-positive size, no current context or a GL error.
  bool read(uint8_t* buffer, int32_t x, int32_t y, int32_t width, int32_t height);
  // Frees any GL object the reader keeps; call on the GL thread while the
  // context is current (elsewhere it is only forgotten and ends with its
  // context).
  void release() { reader_.Release(); }

 private:
  vitrel::GlPixelReader reader_;
};
