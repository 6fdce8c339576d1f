// The one OpenGL ES 3 context of the overlay engine's GL tests, made on first
// use and kept for the whole test program (the driver is loaded once), and
// small helpers to draw with it and read it back.
#pragma once

#include <GLES3/gl3.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "OrvoCommon/gl_image.h"
#include "devkit/egl/egl_headless.h"

namespace orvo_render_test {

inline constexpr int kSurfaceSize = 8;

inline constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The shared context, current on the calling thread; null when the machine
// has no OpenGL ES 3 (the tests then skip).
inline devkit::HeadlessEgl* SharedGles3() {
  static devkit::HeadlessEgl* egl = [] {
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    auto e = std::make_unique<devkit::HeadlessEgl>();
    devkit::HeadlessEglOptions options;
    options.width = kSurfaceSize;
    options.height = kSurfaceSize;
    if (!e->Init(options) || e->es_major_version() < 3) return static_cast<devkit::HeadlessEgl*>(nullptr);
    return e.release();  // kept for the process: the driver stays loaded
  }();
  if (egl != nullptr) egl->MakeCurrent();
  return egl;
}

struct Rgba {
  uint8_t r, g, b, a;
};

// The pixel at (x, y) of the bound read framebuffer.
inline Rgba PixelAt(int x, int y) {
  Rgba p{};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
  return p;
}

inline void ClearTo(float r, float g, float b, float a) {
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(r, g, b, a);
  glClearStencil(0);
  glStencilMask(0xff);
  glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Every pixel of the surface.
inline std::vector<uint8_t> Frame() {
  std::vector<uint8_t> pixels(static_cast<size_t>(kSurfaceSize) * kSurfaceSize * 4);
  glReadPixels(0, 0, kSurfaceSize, kSurfaceSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

// Two triangles over the rectangle (x0, y0)-(x1, y1), z = 0, with `rest`
// after each corner's x and y.
inline std::vector<float> Rectangle(float x0, float y0, float x1, float y1, const std::vector<float>& rest) {
  const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
  std::vector<float> out;
  for (const auto& c : corners) {
    out.push_back(c[0]);
    out.push_back(c[1]);
    out.insert(out.end(), rest.begin(), rest.end());
  }
  return out;
}

// A colour and depth target of `side` x `side` on the shared context, bound
// while it lives; the surface's frame buffer and viewport come back after.
class FrameTarget {
 public:
  explicit FrameTarget(int side) : side_(side) {
    glGenFramebuffers(1, &frame_);
    glGenRenderbuffers(2, buffers_);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers_[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, side, side);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers_[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, side, side);
    glBindFramebuffer(GL_FRAMEBUFFER, frame_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers_[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers_[1]);
    glViewport(0, 0, side, side);
  }
  ~FrameTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(2, buffers_);
    glDeleteFramebuffers(1, &frame_);
    glViewport(0, 0, kSurfaceSize, kSurfaceSize);
  }
  FrameTarget(const FrameTarget&) = delete;
  FrameTarget& operator=(const FrameTarget&) = delete;

  // RGBA bytes, top row first.
  std::vector<uint8_t> Image() const {
    const size_t row = static_cast<size_t>(side_) * 4;
    std::vector<uint8_t> bottomUp(row * static_cast<size_t>(side_));
    glReadPixels(0, 0, side_, side_, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<uint8_t> image(bottomUp.size());
    for (size_t y = 0; y < static_cast<size_t>(side_); ++y) {
      memcpy(&image[y * row], &bottomUp[(static_cast<size_t>(side_) - 1 - y) * row], row);
    }
    return image;
  }

 private:
  int side_;
  GLuint frame_ = 0;
  GLuint buffers_[2] = {};
};

// A 1 x 1 opaque white image of the id.
inline orvo_common::ImageRef WhiteImage(int32_t id) {
  auto image = std::make_shared<orvo_common::SharedImage>();
  image->id = id;
  image->width = 1;
  image->height = 1;
  image->length = 4;
  image->pixels = std::make_unique<uint8_t[]>(4);
  memset(image->pixels.get(), 0xff, 4);
  return image;
}

}  // namespace orvo_render_test
