// Shared set-up of the image tests that draw on Mesa: a GLES 3 (or, for the
// ES 2 test programs, a true GLES 2.0) render system on headless EGL with the renderer technique library installed and
// a framework bound to it, a pipeline frame drawn and read back, the flip of a read-back to the reference images' row
// order and the comparison with a checked-in reference image.
#ifndef MAP_BASE_ITEM_TESTS_GL_IMAGE_TEST_SUPPORT_H_
#define MAP_BASE_ITEM_TESTS_GL_IMAGE_TEST_SUPPORT_H_

#include <gtest/gtest.h>
#include <string.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/tests/reference_image.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles2_test_context.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"
#include "techniques/renderer_technique_library.h"

namespace gl_image_test {

// A square GLES 3 surface of `image_size` pixels, the technique library and
// a framework whose state machine entries are set up and whose render system
// is the surface's. With `es_major` 2 the surface is an ES 2.0 one (the
// program must have asked Mesa for ES 2.0 before any EGL call).
class GlFrameworkTest : public ::testing::Test {
 protected:
  explicit GlFrameworkTest(int32_t image_size, int es_major = 3) : image_size_(image_size), es_major_(es_major) {}

  void SetUp() override {
    if (es_major_ == 2) {
      ASSERT_NO_FATAL_FAILURE(vitrel::gl_test::OpenGles2RenderSystem(&egl_, image_size_, &rs_));
    } else {
      ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, image_size_, &rs_));
    }
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
    framework_.SetRenderSystem(rs_.Get());
  }
  void TearDown() override {
    framework_.SetRenderSystem(nullptr);
    framework_.Uninit();
    if (rs_) rs_->Destroy();
    rs_.Reset();
  }

  const int32_t image_size_;
  const int es_major_;
  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
};

// A render pipeline frame on `rs`, built; the caller releases it.
inline vitrel::RenderPipeline* NewBuiltPipeline(vitrel::Framework* framework, vitrel::OGLRenderSystem* rs) {
  auto* pipeline = new vitrel::RenderPipeline(framework, false);
  pipeline->SetRenderSystem(rs);
  pipeline->Build();
  return pipeline;
}

// A camera whose viewport is the square surface of `size` pixels; the caller
// sets its projection and releases it.
inline vitrel::Camera* NewSquareCamera(int32_t size) {
  auto* camera = new vitrel::Camera(0);
  vitrel::CameraViewport viewport;
  viewport.width = size;
  viewport.height = size;
  camera->SetViewport(viewport);
  return camera;
}

// Draws `items` (smart pointers of renderers) in one frame of `pipeline` seen
// by `camera` and reads the surface back (bottom row first); then drops the
// items and releases the pipeline and the camera.
template <typename Items>
std::vector<uint8_t> DrawAndReadBack(devkit::HeadlessEgl* egl, vitrel::RenderPipeline* pipeline, vitrel::Camera* camera,
                                     Items* items) {
  for (auto& item : *items) pipeline->AddRenderer(item.Get());
  pipeline->Layout(camera);
  pipeline->Prepare();
  pipeline->Render();
  std::vector<uint8_t> pixels = egl->ReadPixels();
  items->clear();
  pipeline->Release();
  camera->Release();
  return pixels;
}

// As DrawAndReadBack, in the order of an engine frame: the resources the
// frame's layout queued (the pipeline's default textures among them) are
// created on the framework's resource queue before the frame renders, as
// the engine's render phase does before it draws.
template <typename Items>
std::vector<uint8_t> DrawFrameAndReadBack(devkit::HeadlessEgl* egl, vitrel::Framework* framework,
                                          vitrel::RenderPipeline* pipeline, vitrel::Camera* camera, Items* items) {
  for (auto& item : *items) pipeline->AddRenderer(item.Get());
  pipeline->Layout(camera);
  vitrel::ResourceQueue* queue = framework->GetResourceQueue();
  queue->Flush();
  while (queue->Process(1000)) {
  }
  pipeline->Prepare();
  pipeline->Render();
  std::vector<uint8_t> pixels = egl->ReadPixels();
  items->clear();
  pipeline->Release();
  camera->Release();
  return pixels;
}

// RGBA rows of a square read-back (bottom row first) turned top row first,
// as the reference images store them.
inline std::vector<uint8_t> TopRowFirst(const std::vector<uint8_t>& pixels, int32_t size) {
  const size_t row = static_cast<size_t>(size) * 4;
  std::vector<uint8_t> image(pixels.size());
  for (int32_t y = 0; y < size; ++y) {
    memcpy(image.data() + static_cast<size_t>(size - 1 - y) * row, pixels.data() + static_cast<size_t>(y) * row, row);
  }
  return image;
}

// Compares a square top-row-first image with the reference at
// `reference_path`; on a mismatch the test fails and a diff image is written
// to `diff_path`.
inline void ExpectMatchesReference(const std::vector<uint8_t>& image, int32_t size, const std::string& reference_path,
                                   int channel_tolerance, double max_differing_share, const std::string& diff_path) {
  bool matches = false;
  const devkit::testing::ImageComparison c = devkit::testing::CompareWithReference(
      image, size, size, reference_path, channel_tolerance, max_differing_share, diff_path, &matches);
  EXPECT_TRUE(matches) << c.differing << " of " << c.total << " pixels differ; diff image: " << c.diff_path;
}

}  // namespace gl_image_test

#endif  // MAP_BASE_ITEM_TESTS_GL_IMAGE_TEST_SUPPORT_H_
