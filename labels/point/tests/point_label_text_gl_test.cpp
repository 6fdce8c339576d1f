// A shown point label draws its name on a headless OpenGL ES 3 context
// (Mesa): the host font loader (FreeType over Debian's fonts) backs the card
// glyph engine, the view offers its card text renderer through its label
// services, and the label's layout pass queues the name's glyph quads. The
// image read back must hold text pixels inside the label's card rectangle
// and none outside it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/font_loader/freetype_font_loader.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/label_base/label_collision_state.h"
#include "glyph/render/glyph_pixel_buffer_creator.h"
#include "labels/card_info/label_style_provider.h"
#include "labels/point/point_label_factory.h"
#include "labels/point/point_label_item.h"
#include "labels/point/tests/point_label_test_support.h"
#include "map_base/poi/point_label_services.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/gles/tests/queue_draw_support.h"
#include "render/math/camera.h"
#include "render/shading/generated_technique.h"
#include "render/system/render_target.h"
#include "techniques/card_label_technique_library.h"

namespace point_label_text_gl_test {

constexpr int32_t kSize = 256;
// The least width a name-and-icon card's name once had (pixels at density
// 1): "Museum" is narrower, and its card no wider than the name.
constexpr float kNameFormerLeastWidth = 92.0f;
constexpr int32_t kTraceId = 31;
constexpr float kZoom = 12.0f;
// A channel differing from the background by more than this is drawn.
constexpr int kDrawnChannelDelta = 24;
// Fewest text pixels a short name leaves in its card.
constexpr int kMinTextPixels = 40;
// Background of the image (RGBA 0-255) and as the clear colour.
constexpr uint8_t kBackground[3] = {51, 102, 204};

using point_label_test::FlatCamera;

class PointLabelTextGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::RegisterHostFontLoader();
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kSize, &rs_));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateCardLabelTechniqueLibrary()));
    target_ = vitrel::gl_test::CreateSquareTarget(rs_.Get(), kSize);
    ASSERT_TRUE(target_);
    ASSERT_TRUE(framework_.Init());
    framework_.SetRenderSystem(rs_.Get());
    vitrel::StateMachine* states = framework_.GetStateMachine();
    states->SetupEntries();
    states->SetFloat(0, 1.0f);  // text scale
    states->SetFloat(1, 1.0f);  // card density
    states->SetFloat(vitrel::kFloatStateZoom, kZoom);
    camera_ = vitrel::MakeSmart<FlatCamera>();
    vitrel::CameraViewport viewport;
    viewport.width = kSize;
    viewport.height = kSize;
    camera_->SetViewport(viewport);
    framework_.GetRenderView()->SetCamera(camera_.Get(), nullptr);

    glyph::GlyphEngineParam param;
    param.harfBuzz = true;
    engine_ = std::make_unique<glyph::GlyphEngine>(param, maco::kCardTextGlyphEngine);
    ASSERT_NE(glyph::GlyphEngine::getContext(maco::kCardTextGlyphEngine), nullptr);
    text_ = zrc::CreateGlyphRenderer(maco::kCardTextGlyphEngine, rs_.Get(), framework_.GetResourceQueue(), kTraceId);
    ASSERT_NE(text_, nullptr);
    services_.cardText = text_.get();
    ASSERT_TRUE(maco::SetPointLabelServices(&framework_, &services_));

    // One card style for every level in states 0 and 5.
    auto holder = vitrel::MakeSmart<maco::LabelStyleHolder>();
    maco::LabelStyleRecord record;
    record.kind = maco::kLabelStyleCardKind;
    record.ownAnchor = 0;
    record.noTilt = 0;
    for (int32_t level = 1; level <= 20; ++level) {
      holder->PutRecord(level, 0, 0, record);
      holder->PutRecord(level, 5, 0, record);
    }
    provider_.PutStyle(maco::StyleKeyOf(10, 20), 3, 0, holder);
  }

  void TearDown() override {
    labels_.clear();
    layout_.reset();
    queue_.Clear();
    blended_.Clear();
    maco::SetPointLabelServices(&framework_, nullptr);
    text_.reset();
    engine_.reset();
    target_.Reset();
    framework_.Uninit();
    if (rs_) rs_->Destroy();
    rs_.Reset();
  }

  ::veld::PointLabelItem* AddLabel(const char* name, double x, double y) {
    vitrel::SmartPtr<::veld::PointLabelItem> item =
        ::veld::PointLabelFactory::Create(&framework_, &provider_, 10, 20, 0, 0, 0, nullptr, 0, 12, -1, -1);
    if (!item) return nullptr;
    item->SetUtf8Text(name, nullptr, false, nullptr);
    item->SetWorldPosition(x, y, 0.0f);
    item->SetDisplayState(1, 0, 0);
    labels_.push_back(item);
    return item.Get();
  }

  // One label frame: the collision preparation (which binds each card),
  // then the layout pass the label scene runs on shown labels; true when
  // every label was laid out.
  bool LayOut() {
    for (auto& label : labels_) label->collision().Prepare(&framework_, false);
    layout_ = std::make_unique<vitrel::LayoutParameter>(&framework_);
    layout_->SetQueues(&queue_, &blended_);
    layout_->BeginFrame();
    bool all = true;
    for (auto& label : labels_) all = label->LayoutWithAlpha(layout_.get(), 1.0f) && all;
    return all;
  }

  // Uploads the glyph atlas (created at once, as the render thread would),
  // draws the queued renderers and reads the image back, top row first.
  std::vector<uint8_t> Draw() {
    text_->uploadTextures();
    framework_.GetResourceQueue()->Flush();
    framework_.GetResourceQueue()->Process(100000);
    return vitrel::gl_test::DrawQueuesTopRowFirst(
        rs_.Get(), target_.Get(), kSize, kSize,
        vitrel::Vector4f{kBackground[0] / 255.0f, kBackground[1] / 255.0f, kBackground[2] / 255.0f, 1.0f},
        {&queue_, &blended_});
  }

  static bool Drawn(const std::vector<uint8_t>& image, int32_t x, int32_t y) {
    return vitrel::gl_test::DiffersFromBackground(image, kSize, x, y, kBackground, kDrawnChannelDelta);
  }

  struct PixelCount {
    int inside = 0;
    int outside = 0;
  };

  // Drawn pixels inside any of `rects` (left, top, right, bottom) and
  // outside all of them.
  static PixelCount Count(const std::vector<uint8_t>& image, const std::vector<std::vector<int32_t>>& rects) {
    PixelCount count;
    for (int32_t y = 0; y < kSize; ++y) {
      for (int32_t x = 0; x < kSize; ++x) {
        if (!Drawn(image, x, y)) continue;
        bool in = false;
        for (const auto& r : rects) in = in || (x >= r[0] && x < r[2] && y >= r[1] && y < r[3]);
        ++(in ? count.inside : count.outside);
      }
    }
    return count;
  }

  std::vector<int32_t> CardRect(::veld::PointLabelItem* item) {
    int32_t rect[4] = {0, 0, 0, 0};
    EXPECT_TRUE(item->screen().GetCardScreenRect(&framework_, rect));
    return {rect[0], rect[1], rect[2], rect[3]};
  }

  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::SmartPtr<vitrel::RenderTarget> target_;
  vitrel::Framework framework_;
  vitrel::SmartPtr<FlatCamera> camera_;
  std::unique_ptr<glyph::GlyphEngine> engine_;
  std::unique_ptr<glyph::RenderRS> text_;
  maco::PointLabelServices services_;
  maco::LabelStyleProvider provider_{7};
  std::vector<vitrel::SmartPtr<::veld::PointLabelItem>> labels_;
  std::unique_ptr<vitrel::LayoutParameter> layout_;
  vitrel::RefQueue<vitrel::Renderer> queue_;
  vitrel::RefQueue<vitrel::Renderer> blended_;
};

// Two labels at their own screen places: each name's glyphs land in its
// own card, nothing is drawn elsewhere.
TEST_F(PointLabelTextGlTest, ShownLabelsDrawTheirNamesInsideTheirCards) {
  ::veld::PointLabelItem* museum = AddLabel("Museum", 80.0, 60.0);
  ::veld::PointLabelItem* park = AddLabel("Park", 150.0, 190.0);
  ASSERT_NE(museum, nullptr);
  ASSERT_NE(park, nullptr);
  ASSERT_TRUE(LayOut());
  EXPECT_GT(queue_.Size() + blended_.Size(), 0u);
  const std::vector<uint8_t> image = Draw();
  const std::vector<int32_t> museumRect = CardRect(museum);
  const std::vector<int32_t> parkRect = CardRect(park);
  EXPECT_GE(Count(image, {museumRect}).inside, kMinTextPixels);
  EXPECT_GE(Count(image, {parkRect}).inside, kMinTextPixels);
  EXPECT_EQ(Count(image, {museumRect, parkRect}).outside, 0);
}

// A view that stops offering its card text renderer gets no more text
// from cards that drew with it before.
TEST_F(PointLabelTextGlTest, CardsDrawNoTextOnceTheViewWithdrawsItsRenderer) {
  ASSERT_NE(AddLabel("Museum", 128.0, 128.0), nullptr);
  ASSERT_TRUE(LayOut());
  EXPECT_GT(Count(Draw(), {}).outside, 0);
  queue_.Clear();
  blended_.Clear();
  services_.cardText = nullptr;
  ASSERT_TRUE(LayOut());
  EXPECT_EQ(queue_.Size() + blended_.Size(), 0u);
  EXPECT_EQ(Count(Draw(), {}).outside, 0);
}

// A laid-out card is drawn where its collision rectangle stands: at any
// card scale and pixel ratio the card's screen rectangle is its collision
// rectangle, as wide as the card at that scale, and the name lands inside;
// the room the label registered with before its first layout is the same.
TEST_F(PointLabelTextGlTest, CardsDrawWhereTheirCollisionRectanglesStand) {
  struct Case {
    float cardScale;
    float density;
  };
  const Case cases[] = {{1.0f, 1.0f}, {1.5f, 1.0f}, {2.0f, 2.0f}, {1.5f, 3.0f}};
  // The name's width at card scale 1, from the first case.
  float nameWidth = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "card scale " << c.cardScale << ", density " << c.density);
    labels_.clear();
    queue_.Clear();
    blended_.Clear();
    framework_.GetStateMachine()->SetFloat(0, c.cardScale);
    framework_.GetStateMachine()->SetFloat(1, c.density);
    ::veld::PointLabelItem* museum = AddLabel("Museum", 100.0, 120.0);
    ASSERT_NE(museum, nullptr);
    // The room the collision pass is given when the label registers, before
    // its card was ever laid out: the card is built and measured then.
    museum->collision().Prepare(&framework_, false);
    std::vector<veld::LabelCollisionShape> registered;
    ASSERT_TRUE(museum->GetCollisionShapes(&framework_, &registered));
    ASSERT_EQ(registered.size(), 1u);
    ASSERT_EQ(registered[0].boxes.size(), 1u);
    ASSERT_TRUE(LayOut());
    std::vector<veld::CardCollisionRect> after;
    ASSERT_TRUE(museum->collision().CollectRects(&framework_, &after, false, false));
    ASSERT_EQ(after.size(), 1u);
    // The registered room is the laid-out card's.
    const veld::LabelCollisionBox& room = registered[0].boxes[0];
    EXPECT_NEAR(room.left, after[0].left, 0.01f);
    EXPECT_NEAR(room.top, after[0].top, 0.01f);
    EXPECT_NEAR(room.right, after[0].right, 0.01f);
    EXPECT_NEAR(room.bottom, after[0].bottom, 0.01f);
    // A POI without an icon: the card is its name alone, as wide as the
    // name with its halo's room at the card scale (no least width).
    const float width = (after[0].right - after[0].left) / c.cardScale;
    if (nameWidth == 0.0f) nameWidth = width;
    EXPECT_NEAR(width, nameWidth, 1.0f);
    EXPECT_LT(width, kNameFormerLeastWidth);
    const std::vector<int32_t> drawnRect = CardRect(museum);
    EXPECT_NEAR(drawnRect[0], after[0].left, 1.0f);
    EXPECT_NEAR(drawnRect[1], after[0].top, 1.0f);
    EXPECT_NEAR(drawnRect[2], after[0].right, 1.0f);
    EXPECT_NEAR(drawnRect[3], after[0].bottom, 1.0f);
    const std::vector<int32_t> collided = {
        static_cast<int32_t>(std::floor(after[0].left)), static_cast<int32_t>(std::floor(after[0].top)),
        static_cast<int32_t>(std::ceil(after[0].right)), static_cast<int32_t>(std::ceil(after[0].bottom))};
    const PixelCount count = Count(Draw(), {collided});
    EXPECT_GE(count.inside, kMinTextPixels);
    EXPECT_EQ(count.outside, 0);
  }
}

}  // namespace point_label_text_gl_test
