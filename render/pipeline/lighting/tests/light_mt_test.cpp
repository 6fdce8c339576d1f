// Lights crossing from the logic thread to the render thread: every record
// the render thread takes is one whole published frame, while the logic
// thread keeps changing, adding and removing lights.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "render/math/camera.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_parameter.h"

namespace vitrel {
namespace {

constexpr int kLightMtFrames = 400;

TEST(LightHandOffMtTest, RenderThreadSeesWholeFramesInOrder) {
  SmartPtr<PipelineContext> context = SmartPtr<PipelineContext>::Adopt(new PipelineContext(nullptr, true));
  context->Settings().frame_flags = 0x10 | 0x40 | 0x80;
  SmartPtr<DirectionalLightObj> sun = MakeSmart<DirectionalLightObj>(false);
  sun->SetId(1);
  context->GetDirectionalLights()->Add(sun.Get());
  Camera camera;
  camera.LookAt(Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0));
  camera.UpdateMatrices();

  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<int> backwards{0};
  std::atomic<int> seen{0};
  std::atomic<int> last_seen{0};

  std::thread render([&] {
    RenderParameter parameter;
    float last = 0.0f;
    while (!done.load()) {
      context->Prepare(&parameter);
      const LightRecord& r = sun->RenderRecord();
      // Colour channels and intensity word carry the same frame number.
      if (r.color[0] != r.color[1] || r.color[1] != r.color[2]) torn.fetch_add(1);
      if (r.color[0] < last) backwards.fetch_add(1);
      if (r.color[0] != last) seen.fetch_add(1);
      last = r.color[0];
      last_seen.store(static_cast<int>(last));
      const FakeLightValues& fake = context->GetFakeLightParameters()->GetRenderValues();
      if (fake.values[12] != fake.values[13]) torn.fetch_add(1);
      std::this_thread::yield();
    }
  });

  std::vector<SmartPtr<LightObj>> content;
  for (int frame = 1; frame <= kLightMtFrames; ++frame) {
    const float stamp = static_cast<float>(frame);
    sun->SetColor(stamp, stamp, stamp);
    FakeLightValues& fake = context->GetFakeLightParameters()->Values();
    fake.values[12] = fake.values[13] = stamp;
    // Map content adds a light every frame and removes the oldest.
    SmartPtr<LightObj> light = MakeSmart<LightObj>(kLightPoint);
    light->SetId(NextLightId());
    light->SetWorldPosition(frame % 7, 0, 50);
    light->SetRange(5.0f);
    context->GetContentLights()->Add(light.Get());
    content.push_back(light);
    if (content.size() > 4) {
      context->GetContentLights()->Remove(content.front().Get());
      content.erase(content.begin());
    }
    context->Layout(&camera);
    context->Publish();
    context->EndLayout();
    if (frame % 16 == 0) std::this_thread::yield();
  }
  // Let the render thread take the last frame.
  for (int i = 0; i < 2000 && last_seen.load() != kLightMtFrames; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  done.store(true);
  render.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(backwards.load(), 0);
  EXPECT_GT(seen.load(), 0);
  EXPECT_EQ(sun->RenderRecord().color[0], static_cast<float>(kLightMtFrames));
}

}  // namespace
}  // namespace vitrel
