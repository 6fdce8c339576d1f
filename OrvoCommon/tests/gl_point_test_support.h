// A flat map for the point kinds' GL tests: one level-20 world unit per
// screen pixel, north up, the map centre in the middle of a 128 x 128 frame
// buffer of its own on the tests' shared ES 3 context; and solid images.
#pragma once

#include <GLES3/gl3.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"

namespace orvo_point_test {

inline constexpr int kFramePx = 128;
inline constexpr double kCentreX = 50000000.0;
inline constexpr double kCentreY = 60000000.0;

// The flat map of the point tests, recording the collision footprints the
// overlays report to the engine.
class FlatOwner : public orvo_owner_test::FlatViewOwner {
 public:
  FlatOwner() : FlatViewOwner(View()) {}
  bool facet = false;
  uint32_t engineId = 7;
  int32_t added = 0;
  int32_t removed = 0;
  std::string lastKey;
  std::string removedKey;
  double lastCorners[8] = {};

  uint32_t GetEngineId() override { return engineId; }
  bool HasMapViewFacet() override { return facet; }
  void AddCollisionFootprint(uint32_t id, int32_t, const std::string& key, const double corners[8]) override {
    if (id == engineId) ++added;
    lastKey = key;
    memcpy(lastCorners, corners, sizeof(lastCorners));
  }
  void RemoveCollisionFootprint(uint32_t id, int32_t, const std::string& key) override {
    if (id == engineId) ++removed;
    removedKey = key;
  }

 private:
  // clip = (2 x / W, -2 y / H) of the offset from the centre; y runs down
  // the screen (southwards).
  static orvo_owner_test::FlatView View() {
    static const float kClip[orvo_owner_test::kMatrixFloats] = {
        2.0f / kFramePx, 0, 0, 0, 0, -2.0f / kFramePx, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    orvo_owner_test::FlatView view(kCentreX, kCentreY, kFramePx);
    view.view = orvo_owner_test::kIdentityMatrix;
    view.projection = view.viewProjection = kClip;
    return view;
  }
};

// The layer's side of a container whose overlays the test makes itself.
class GivenOverlays : public orvo_owner_test::NoOverlaysListener {
 public:
  void RedrawInfoWindow() override { ++infoWindowRedraws; }
  int32_t infoWindowRedraws = 0;
};

// A frame buffer of kFramePx square, bound for drawing and reading while it
// lives; cleared to transparent black.
class PointFrame {
 public:
  PointFrame() {
    glGenFramebuffers(1, &fbo_);
    glGenRenderbuffers(1, &colour_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kFramePx, kFramePx);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    glViewport(0, 0, kFramePx, kFramePx);
    Clear();
  }
  ~PointFrame() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &colour_);
    glDeleteFramebuffers(1, &fbo_);
    glViewport(0, 0, orvo_render_test::kSurfaceSize, orvo_render_test::kSurfaceSize);
  }
  bool Complete() const { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }
  void Clear() {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // The pixel at screen (x, y), y down the screen.
  static orvo_render_test::Rgba At(int x, int y) { return orvo_render_test::PixelAt(x, kFramePx - 1 - y); }

 private:
  GLuint fbo_ = 0;
  GLuint colour_ = 0;
};

// A container over the flat map drawing into a frame of its own, made by a
// fixture's SetUp once there is an ES 3 context.
struct FlatMapScene {
  // Makes the frame and the container; false when the frame is incomplete.
  bool Open() {
    frame = std::make_unique<PointFrame>();
    if (!frame->Complete()) return false;
    container = std::make_unique<GLOverlayContainer>(&owner, nullptr);
    container->SetListener(&listener);
    return true;
  }
  // Clears the frame and draws the container's pass at `level`.
  void DrawFrame(int32_t level) {
    frame->Clear();
    container->Draw(level);
  }

  FlatOwner owner;
  GivenOverlays listener;
  std::unique_ptr<PointFrame> frame;
  std::unique_ptr<GLOverlayContainer> container;
};

// An opaque image of one colour (bytes r, g, b, a).
inline orvo_common::ImageRef SolidImage(uint64_t id, int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  auto image = std::make_shared<orvo_common::SharedImage>();
  image->id = id;
  image->width = width;
  image->height = height;
  image->length = width * height * 4;
  image->pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(image->length));
  for (int i = 0; i < width * height; ++i) {
    image->pixels[4 * i] = r;
    image->pixels[4 * i + 1] = g;
    image->pixels[4 * i + 2] = b;
    image->pixels[4 * i + 3] = 255;
  }
  return image;
}

}  // namespace orvo_point_test
