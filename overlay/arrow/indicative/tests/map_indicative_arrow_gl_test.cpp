// The indicative arrow's ribbon drawn by a real pipeline frame on a
// headless OpenGL ES 3 context: tail, body and head each from their own
// rectangle of the texture, the width from the width scale, nothing
// beyond the ends.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "overlay/arrow/indicative/map_indicative_arrow_component.h"
#include "overlay/core/tests/overlay_frame_test_support.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "qtk/geo_converter.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"
#include "render/system/render_manager.h"
#include "render/system/texture.h"
#include "render/system/texture_desc.h"
#include "techniques/renderer_technique_library.h"

namespace veld {
namespace {

// Holds one headless context, one render system and one arrow. A test fills data_ and component_,
// and Frame then draws that component alone into an image of kSize by kSize pixels.
class IndicativeArrowGlTest : public ::testing::Test {
 protected:
  static constexpr int32_t kSize = 96;

  void SetUp() override {
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kSize, &rs_));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
    framework_.SetRenderSystem(rs_.Get());
    view_.posture.width = view_.posture.height = kSize;
  }
  // The component and the data go first, as they hold the mesh buffers and the texture of the
  // render system that is destroyed below. rs_ is checked because TearDown also runs after a
  // failed assertion in SetUp.
  void TearDown() override {
    component_.reset();
    data_ = nullptr;
    framework_.SetRenderSystem(nullptr);
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
  }

  // Three texels side by side: red, green, blue (nearest, clamped).
  vitrel::SmartPtr<vitrel::Texture> Stripes() {
    const uint8_t texels[12] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
    return frame_test::NearestTexture(rs_.Get(), texels, 3, 1);
  }

  // Lays the component out into a local queue and renders that queue. Both queue slots point to
  // the same queue, so the count of 1 shows that the arrow queued exactly one renderer, whichever
  // slot it chose.
  std::vector<uint8_t> Frame() {
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter layout(&framework_);
    layout.BeginFrame();
    layout.SetQueues(&queue, &queue);
    component_->layout(&layout);
    layout.SetQueues(nullptr, nullptr);
    EXPECT_EQ(1u, queue.Size());
    return frame_test::RenderTopDown(framework_, rs_.Get(), egl_, kSize, queue);
  }
  static std::vector<int> Pixel(const std::vector<uint8_t>& image, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4;
    // Coordinates past the end of the data give -1 in each channel, which no real pixel can equal,
    // so the comparison fails instead of reading beyond the image.
    if (at + 3 >= image.size()) return {-1, -1, -1, -1};
    return {image[at], image[at + 1], image[at + 2], image[at + 3]};
  }

  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  point_test::PointTestView view_;
  vitrel::SmartPtr<IndicativeArrowData> data_;
  std::shared_ptr<MapIndicativeArrowComponent> component_;
};

TEST_F(IndicativeArrowGlTest, RibbonShowsTailBodyAndHeadAtItsWidth) {
  // An arrow due east, 56 world units (pixels of the flat camera) long.
  const double lon = 116.40, lat = 39.90;
  // Degrees of longitude per world unit: the full circle is 2^28 units wide, so 56 units are about
  // 0.000075 degrees.
  const double perUnit = 360.0 / 268435456.0;
  IndicativeArrowParam p;
  p.start[0] = lon;
  p.start[1] = lat;
  p.end[0] = lon + 56.0 * perUnit;
  p.end[1] = lat;
  // Each rectangle spans one third of the width, which is one texel of the stripes, so the colour
  // of a pixel tells which piece drew it.
  const float tail[4] = {0.0f, 0.0f, 1.0f / 3, 1.0f};
  const float body[4] = {1.0f / 3, 0.0f, 2.0f / 3, 1.0f};
  const float head[4] = {2.0f / 3, 0.0f, 1.0f, 1.0f};
  memcpy(p.tailRect, tail, sizeof tail);
  memcpy(p.bodyRect, body, sizeof body);
  memcpy(p.headRect, head, sizeof head);
  // Caps one width long; the width min(20 x 1, 56 x 0.5 / 1) = 20.
  p.capLength = 1.0f;
  // The share alone would allow 56 x 0.5 / 1 = 28, so here the limit of 20 decides the width.
  p.maxCapShare = 0.5f;
  p.maxWidth = 20;
  data_ = vitrel::MakeSmart<IndicativeArrowData>();
  data_->setParam(p);
  data_->renderTexture = Stripes();
  ASSERT_TRUE(data_->renderTexture);
  component_ = MapIndicativeArrowComponent::Create(data_, &view_);
  ASSERT_TRUE(component_);
  const double length = component_->getLength();
  ASSERT_NEAR(56.0, length, 1.0);
  // The start at screen (20, 48).
  view_.posture.cx = component_->getStartWorld()[0] + 28.0;
  // With the camera 28 units east of the start and the screen centre at 48, the arrow runs from
  // about x = 20 to x = 76 along y = 48.
  view_.posture.cy = component_->getStartWorld()[1];
  ASSERT_TRUE(component_->isVisible(&view_));

  const std::vector<uint8_t> image = Frame();
  const int x0 = 20, y = 48;
  const int l = static_cast<int>(length);
  // Each cap is 1 x 20 = 20 pixels long: the tail covers 20 to 40, the body 40 to 56 and the head
  // 56 to 76. The samples at 28, 48 and 68 keep clear of the seams, where a rounded length could
  // change the colour.
  EXPECT_EQ((std::vector<int>{255, 0, 0, 255}), Pixel(image, x0 + 8, y)) << "tail";
  EXPECT_EQ((std::vector<int>{0, 255, 0, 255}), Pixel(image, x0 + l / 2, y)) << "body";
  EXPECT_EQ((std::vector<int>{0, 0, 255, 255}), Pixel(image, x0 + l - 8, y)) << "head";
  // Half the width is 10 pixels, so an offset of 8 is inside the ribbon and 13 is outside it, on
  // both sides.
  EXPECT_EQ((std::vector<int>{0, 255, 0, 255}), Pixel(image, x0 + l / 2, y - 8)) << "within half the width";
  EXPECT_EQ((std::vector<int>{0, 255, 0, 255}), Pixel(image, x0 + l / 2, y + 8));
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), Pixel(image, x0 + l / 2, y - 13)) << "beyond the width";
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), Pixel(image, x0 + l / 2, y + 13));
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), Pixel(image, x0 - 4, y)) << "before the start";
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), Pixel(image, x0 + l + 4, y)) << "past the end";

  // The next frame draws from the uploaded buffers again.
  EXPECT_TRUE(component_->getMesh().isUploaded());
  EXPECT_EQ((std::vector<int>{0, 255, 0, 255}), Pixel(Frame(), x0 + l / 2, y));
}

}  // namespace
}  // namespace veld
