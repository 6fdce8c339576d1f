// The sprite effect of the particle frame tests: an effect file with one
// textured sprite emitter, its spark image as PNG bytes, package files in
// memory, and one whole frame drawn through a map particle renderer into a
// render target and compared with its reference image.
#pragma once

#include <math.h>
#include <png.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "devkit/egl/tests/reference_image.h"
#include "particle/render/map_particle_renderer.h"
#include "particle/render/particle_file_source.h"
#include "particle/render/tests/particle_gl_support.h"
#include "particle/runtime/nodes/colour_param.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/framework/tests/resource_queue_drain.h"
#include "render/system/render_target.h"
#include "tools/particle_fixture/effect_file_writer.h"
#include "tools/particle_fixture/sprite_effect_package.h"

namespace particle {
namespace test {

class MemoryFiles : public ParticleFileSource {
 public:
  bool Read(const char16_t* path, std::vector<uint8_t>* bytes) override {
    ++reads;
    auto found = files.find(path);
    if (found == files.end()) return false;
    *bytes = found->second;
    return true;
  }
  std::map<std::u16string, std::vector<uint8_t>> files;
  int reads = 0;
};

// Draws the sprite effect through a renderer at effect frames 0, 30 and 60
// over a dark blue clear into a 256 x 256 target, every queued object run
// in order on the render system, and holds each frame to its reference (at
// most 1 % of the pixels off by more than 8; a diff image on failure).
inline void ExpectSpriteFramesMatch(ParticleGl* gl, const char* suffix) {
  auto files = vitrel::MakeSmart<MemoryFiles>();
  files->files[u"spark.png"] = SparkPng();
  const std::string effect = SpriteEffect(6);
  vitrel::LayoutParameter setupParam;
  vitrel::RefQueue<vitrel::Renderer> setupQueue;
  setupParam.SetQueues(&setupQueue, &setupQueue);
  int64_t now = 10000;
  auto r = createParticleRenderer([&now] { return now; });
  ParticleRendererSettings s;
  s.framework = &gl->framework;
  s.context = &setupParam;
  s.maxInstances = 200;
  s.effectData = reinterpret_cast<const uint8_t*>(effect.data());
  s.effectSize = static_cast<int32_t>(effect.size());
  s.textureFiles = files;
  r->init(s);
  ASSERT_NE(r->getEntity(), nullptr);
  ASSERT_NE(r->getEntity()->GetEffect(), nullptr);
  // Effect space to the screen: 0.2 a unit, camera 10 units back.
  const float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -10, 1};
  const float projection[16] = {0.2f, 0, 0, 0, 0, 0.2f, 0, 0, 0, 0, -0.01f, 0, 0, 0, 0, 1};
  r->setCameraMatrix(camera);
  r->setProjectionMatrix(projection);
  vitrel::RenderDrawParameter draw{gl->rs.Get(), 0, nullptr};
  auto target = vitrel::SmartPtr<vitrel::RenderTarget>::Adopt(gl->rs->CreateRenderTarget());
  ASSERT_NE(target, nullptr);
  vitrel::RenderTargetAttach attach;
  attach.width = kGlSurface;
  attach.height = kGlSurface;
  ASSERT_EQ(target->Create(&attach, 1, 10), 0);
  auto run = [&](vitrel::RefQueue<vitrel::Renderer>& queue) {
    vitrel::queue_test::DrainResourceQueue(gl->framework.GetResourceQueue());
    for (size_t i = 0; i < queue.Size(); ++i) queue.GetAt(i)->Render(&draw);
  };
  ASSERT_TRUE(gl->rs->PushRenderTarget(target.Get()));
  run(setupQueue);
  for (int frame : {0, 30, 60}) {
    vitrel::LayoutParameter param;
    vitrel::RefQueue<vitrel::Renderer> queue;
    param.SetQueues(&queue, &queue);
    r->frame(&param);
    vitrel::Viewport vp;
    vp.width = kGlSurface;
    vp.height = kGlSurface;
    gl->rs->SetViewport(vp);
    gl->rs->Clear(vitrel::kClearColor | vitrel::kClearDepth, vitrel::Vector4f{0.05f, 0.1f, 0.25f, 1.0f}, 0, 1.0f);
    run(queue);
    vitrel::ReadPixelResult pixels;
    ASSERT_TRUE(target->ReadPixels(pixels, 0, 0, kGlSurface, kGlSurface, 0, vitrel::kPixelFormatRGBA8));
    ASSERT_GE(pixels.pixels.size(), static_cast<size_t>(kGlSurface * kGlSurface * 4));
    // Top row first.
    std::vector<uint8_t> top(kGlSurface * kGlSurface * 4);
    for (int y = 0; y < kGlSurface; ++y) {
      memcpy(&top[y * kGlSurface * 4], &pixels.pixels[(kGlSurface - 1 - y) * kGlSurface * 4], kGlSurface * 4);
    }
    const std::string name = "sprite_frame_" + std::to_string(frame);
    bool matches = false;
    const auto result = devkit::testing::CompareWithReference(
        top, kGlSurface, kGlSurface, std::string(PARTICLE_RENDER_TEST_DATA_DIR "/") + name + ".png", 8, 0.01,
        name + suffix + "_diff.png", &matches);
    EXPECT_TRUE(matches) << name << suffix << ": " << result.differing << " of " << result.total
                         << " pixels differ, diff " << result.diff_path;
    EXPECT_GT(r->getEntity()->GetRenderer()->GetDrawCallCount(), 0);
    now += 500;  // 30 effect frames
  }
  gl->rs->PopRenderTarget(target.Get());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace test
}  // namespace particle
