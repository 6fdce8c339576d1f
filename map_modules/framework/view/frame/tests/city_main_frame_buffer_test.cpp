// The fixture city's buildings at a pitch of 60 degrees drawn by the view's
// pipeline into a map view's main frame buffer, which the view's Blend then
// copies onto the surface: the frame on the surface matches the reference
// of the same frame drawn straight onto the surface (the view framework's
// buildings test, same tolerance and reference). The buffer takes the
// surface's depth and stencil bits and samples as the device reads them
// from its configuration (here the surface of that test, which has none).
#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <stdint.h>

#include <chrono>
#include <thread>
#include <vector>

#include "map_base/buildings/building_plugin.h"
#include "map_modules/framework/view/frame/map_view_frame_buffers.h"
#include "map_modules/framework/view/frame/map_view_frame_step.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view_framework/city/tests/city_reference_support.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/system/render_target.h"

namespace {

using cityview::CityView;

constexpr int32_t kCityFboSide = 512;
constexpr auto kCityFboBound = std::chrono::seconds(240);
constexpr auto kCityFboPause = std::chrono::milliseconds(1);
constexpr int kCityFboCalmFrames = 4;
constexpr float kCityFboZoom = 16.5f;
constexpr float kCityFboPitch = 60.0f;
constexpr int32_t kCityFboLevel = 15;
constexpr int kCityFboChannelTolerance = 8;
constexpr double kCityFboMaxDifferingShare = 0.01;
// The camera table of the buildings reference (one row per level: steepest
// pitch, field of view, horizon distance).
constexpr int32_t kCityFboCameraLevels = 21;
constexpr float kCityFboMaxPitch = 65.0f;
constexpr float kCityFboFieldOfView = 60.0f;
constexpr float kCityFboHorizonFar = 40.0f;

// A map view over the city view's render framework: its frame step draws
// into the main frame buffer and copies it onto the surface.
class CityFboMapView : public veld::CMapView {
 public:
  explicit CityFboMapView(vitrel::Framework* env) : CMapView(0), m_env(env) {}
  vitrel::Framework* GetMapEnv() const override { return m_env; }
  void RequireMapRender(int32_t) override {}

 private:
  vitrel::Framework* m_env;
};

class CityMainFrameBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_.SetMaxTileLevel(kCityFboLevel);
    ASSERT_TRUE(view_.Open(kCityFboSide, kCityFboSide, 2, true)) << view_.error();
    view_.states()->SetBool(maco::kBoolStateShowBuilding, true);
    float table[kCityFboCameraLevels][3] = {};
    for (auto& row : table) {
      row[0] = kCityFboMaxPitch;
      row[1] = kCityFboFieldOfView;
      row[2] = kCityFboHorizonFar;
    }
    vitrel::Value cameras;
    ASSERT_TRUE(cameras.SetBytes(table, sizeof table, vitrel::kValueBytes));
    view_.states()->SetValue(vitrel::kValueStateCamerasPortrait, cameras);

    map_ = vitrel::MakeSmart<CityFboMapView>(view_.render());
    veld::MapViewportParam viewport;
    viewport.width = kCityFboSide;
    viewport.height = kCityFboSide;
    viewport.screenWidth = kCityFboSide;
    viewport.screenHeight = kCityFboSide;
    // The density the city view already draws with, so that the viewport
    // changes nothing else.
    map_->parts().viewportState.setMapViewportInner(&viewport, view_.states()->GetFloat(vitrel::kFloatStateDensity));
    // What the device reads from its surface's configuration.
    GLint depth = 0;
    GLint stencil = 0;
    GLint samples = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    glGetIntegerv(GL_SAMPLES, &samples);
    map_->parts().frameStep.setSurfaceBuffers(depth, stencil, samples, false);
    map_->parts().frameStep.setMainFrameBufferEnabled(true);
  }
  void TearDown() override {
    map_ = nullptr;
    view_.Close();
  }

  // The render thread's whole frame through the view's main frame buffer.
  void DrawThroughView() {
    map_->deviceSide().bindRenderTarget();
    view_.DrawFrame();
    map_->deviceSide().unbindRenderTarget();
    ASSERT_EQ(0, map_->deviceSide().Blend());
  }

  CityView view_;
  vitrel::SmartPtr<CityFboMapView> map_;
};

TEST_F(CityMainFrameBufferTest, TheBuildingsFrameThroughTheMainFrameBufferMatchesTheSurfacesReference) {
  const cityview::Anchor& anchor = view_.anchor();
  view_.Look(anchor.lon, anchor.lat, kCityFboZoom);
  CZvMapCameraControl* camera = view_.camera();
  camera->setPitch(kCityFboPitch);
  camera->recalculate();
  view_.Frame(true);
  const auto end = std::chrono::steady_clock::now() + kCityFboBound;
  bool settled = false;
  while (!settled && std::chrono::steady_clock::now() < end) {
    view_.Frame(false);
    DrawThroughView();
    settled = cityview::BuildingsSettled(view_);
    if (!settled) std::this_thread::sleep_for(kCityFboPause);
  }
  ASSERT_TRUE(settled);
  for (int i = 0; i < kCityFboCalmFrames; ++i) {
    view_.Frame(false);
    DrawThroughView();
  }
  // The frame was drawn into the view's own buffer, not onto the surface.
  vitrel::RenderTarget* buffer = map_->parts().frameStep.getMainFrameBuffer();
  ASSERT_NE(nullptr, buffer);
  EXPECT_TRUE(buffer->IsValid());
  const std::vector<uint8_t> image = view_.ReadSurface();
  ASSERT_EQ(image.size(), static_cast<size_t>(kCityFboSide) * kCityFboSide * 4);
  cityview::ExpectMatchesReference(image, kCityFboSide, "city_buildings_pitch60", kCityFboChannelTolerance,
                                   kCityFboMaxDifferingShare);
}

}  // namespace
