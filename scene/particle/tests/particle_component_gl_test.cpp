// The particle component draws a sprite effect from a zip package (the
// effect in a folder of the archive, its spark image beside it) on a
// headless GL context: the package's image reaches the GPU through the
// component's files, the sprites land where the configured screen camera
// puts them, and a pitch outside the configured range draws nothing.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "particle/render/tests/particle_effect_fixture.h"
#include "particle/render/tests/particle_gl_support.h"
#include "qtk/codec/tests/zip_fixtures.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/framework/tests/resource_queue_drain.h"
#include "render/system/render_target.h"
#include "scene/particle/map_particle_component.h"

namespace veld {
namespace {

using ::particle::test::Gl;
using ::particle::test::kGlSurface;
using ::particle::test::ParticleGl;
using ::particle::test::ParticleGlEnvironment;

const ::testing::Environment* const kGlEnvironment =
    ::testing::AddGlobalTestEnvironment(std::make_unique<ParticleGlEnvironment>().release());

std::vector<uint8_t> SpritePackage(const std::string& config) {
  const std::string effect = ::particle::test::SpriteEffect(6);
  const std::vector<uint8_t> png = ::particle::test::SparkPng();
  return codec_test::BuildZip({{"fx/sprite.efk", effect},
                               {"fx/spark.png", std::string(png.begin(), png.end())},
                               {"fx/config.json", config},
                               {"__MACOSX/fx/._sprite.efk", "not an effect"}});
}

// Pixels of `rgba` whose red channel stands out of the dark blue clear.
int SparkPixels(const std::vector<uint8_t>& rgba) {
  int n = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    if (rgba[i] > 100) ++n;
  }
  return n;
}

class ParticleComponentGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gl_ = Gl();
    ASSERT_NE(gl_, nullptr);
    target_ = vitrel::SmartPtr<vitrel::RenderTarget>::Adopt(gl_->rs->CreateRenderTarget());
    ASSERT_NE(target_, nullptr);
    vitrel::RenderTargetAttach attach;
    attach.width = kGlSurface;
    attach.height = kGlSurface;
    ASSERT_EQ(target_->Create(&attach, 1, 10), 0);
    component_.setRendererFactory([this] { return ::particle::createParticleRenderer([this] { return now_; }); });
  }

  // One layout pass of the component, its queue run on the render system
  // into the target; the pixels read back.
  std::vector<uint8_t> DrawFrame() {
    vitrel::LayoutParameter param(&gl_->framework);
    vitrel::RefQueue<vitrel::Renderer> queue;
    param.SetQueues(&queue, &queue);
    component_.update(&param);
    vitrel::RenderDrawParameter draw{gl_->rs.Get(), 0, nullptr};
    EXPECT_TRUE(gl_->rs->PushRenderTarget(target_.Get()));
    vitrel::Viewport vp;
    vp.width = kGlSurface;
    vp.height = kGlSurface;
    gl_->rs->SetViewport(vp);
    gl_->rs->Clear(vitrel::kClearColor | vitrel::kClearDepth, vitrel::Vector4f{0.05f, 0.1f, 0.25f, 1.0f}, 0, 1.0f);
    vitrel::queue_test::DrainResourceQueue(gl_->framework.GetResourceQueue());
    for (size_t i = 0; i < queue.Size(); ++i) queue.GetAt(i)->Render(&draw);
    vitrel::ReadPixelResult pixels;
    EXPECT_TRUE(target_->ReadPixels(pixels, 0, 0, kGlSurface, kGlSurface, 0, vitrel::kPixelFormatRGBA8));
    gl_->rs->PopRenderTarget(target_.Get());
    return pixels.pixels;
  }

  ParticleGl* gl_ = nullptr;
  vitrel::SmartPtr<vitrel::RenderTarget> target_;
  int64_t now_ = 10000;
  CMapParticleComponent component_;
};

TEST_F(ParticleComponentGlTest, APackagedSpriteEffectDrawsThroughTheScreenCamera) {
  // An orthographic screen camera 10 units wide, looking down -z at the
  // sprites' box around (1, 2, 3).
  const std::vector<uint8_t> zip = SpritePackage(
      R"({"maxParticleCount": 200, "maxPitchAngle": 60, "isPerspective": false, "geoLocation": false,
          "orthoParam": {"left": -5, "right": 5, "bottom": -5, "top": 5, "zn": 1, "zf": 100},
          "cameraPosition": {"x": 1, "y": 2, "z": 20}, "cameraTarget": {"x": 1, "y": 2, "z": 0},
          "cameraUp": {"x": 0, "y": 1, "z": 0}})");
  ASSERT_TRUE(component_.setZipData(zip.data(), static_cast<uint32_t>(zip.size())));
  {
    const std::string effect = ::particle::test::SpriteEffect(6);
    const std::vector<uint8_t>* member = component_.getEffect().find("fx/sprite.efk");
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(std::string(member->begin(), member->end()), effect);
    EXPECT_EQ(component_.getEffect().members.size(), 3u) << "the resource fork is no member";
  }
  std::vector<uint8_t> pixels = DrawFrame();
  ASSERT_NE(component_.getRenderer(), nullptr);
  EXPECT_EQ(component_.getRenderer()->getSettings().mode, 0) << "screen mode";
  ASSERT_NE(component_.getRenderer()->getEntity(), nullptr);
  ASSERT_NE(component_.getRenderer()->getEntity()->GetEffect(), nullptr);
  ASSERT_GE(pixels.size(), static_cast<size_t>(kGlSurface * kGlSurface * 4));
  now_ += 500;  // 30 effect frames: the first sprites have flown out
  pixels = DrawFrame();
  const int drawn = SparkPixels(pixels);
  EXPECT_GT(component_.getRenderer()->getEntity()->GetRenderer()->GetDrawCallCount(), 0);
  EXPECT_GT(drawn, 50) << "the sprites drew";
  EXPECT_LT(drawn, kGlSurface * kGlSurface / 2);
  // The sprites stay in the middle of the target: the box of +-2 units
  // around the camera's axis is +-0.4 of the half width.
  int outside = 0;
  for (int y = 0; y < kGlSurface; ++y) {
    for (int x = 0; x < kGlSurface; ++x) {
      const bool middle = x > kGlSurface / 4 && x < kGlSurface * 3 / 4 && y > kGlSurface / 4 && y < kGlSurface * 3 / 4;
      if (!middle && pixels[(y * kGlSurface + x) * 4] > 100) ++outside;
    }
  }
  EXPECT_LT(outside, drawn / 10);

  // Above the configured pitch nothing is laid out.
  vitrel::StateMachine* states = gl_->framework.GetStateMachine();
  ASSERT_NE(states, nullptr);
  states->SetupEntries();
  states->SetFloat(vitrel::kFloatStateCameraPitch, 70.0f);
  now_ += 16;
  EXPECT_EQ(SparkPixels(DrawFrame()), 0);
  states->SetFloat(vitrel::kFloatStateCameraPitch, 0.0f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace veld
