// A twisted turn arrow over the fixture city, made as app code makes one:
// an arrow overlay (type 4) holding a twisted arrow item (item type
// 0x10000000) from the item factory, a JSON style of zoom levels, the
// manoeuvre's anchor point and the test's own flow-light PNG as the
// marker's overlay texture. The view draws it through its real pipeline at
// zoom 16.5 and a pitch of 60 degrees; the overlay lays the item out from a
// layout node of the test placed after the buildings, and the item hands
// its three meshes to the gradient-arrow painter. The fade-in gradient
// stands at half its time (the wall clock is the test's).
//
// The frame is compared with a checked-in reference (channel tolerance 8,
// at most 1 % of the pixels differing; a diff image is written next to the
// test binary on failure; with ENGINE_UPDATE_REFERENCE_IMAGES set the frame
// replaces the reference). Independently of the reference, the frame differs
// from the city without the arrow along the arrow's line, and the right
// turn is twisted: across the cross street the ribbon covers fewer rows than
// it would lying flat.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_clock.h"
#include "devkit/egl/png_writer.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_modules/framework/view_framework/city/tests/city_overlay_view_support.h"
#include "map_modules/framework/view_framework/city/tests/city_pitched_frame_support.h"
#include "map_modules/framework/view_framework/city/tests/city_reference_support.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "overlay/arrow/map_arrow_overlay.h"
#include "overlay/arrow/map_twist_arrow_overlay_item.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/layout/layout_node.h"

// A namespace of its own: the view tests build as one unity source.
namespace city_twist_arrow {
namespace {

using cityview::CityView;

using namespace cityview::pitched_frame;

// The test node's place in the layout tree's map group: after the
// buildings, before the overlays' build end.
constexpr int32_t kArrowNodeId = 7474;
constexpr float kArrowNodeOrder = 338.6f;

// The flow-light texture: its marker among the view's overlay textures and
// its side in texels.
constexpr int32_t kFlowMarker = 31;
constexpr int32_t kFlowSide = 64;

// The manoeuvre, in world units around the view's centre (the junction of
// the two streets through it): up the street from the camera towards the
// junction, a right turn there, and on along the cross street.
constexpr double kTurn[][2] = {{0, 2400}, {0, 1100}, {0, 0}, {700, 0}, {1600, 0}};
constexpr int32_t kTurnCount = 5;
constexpr int32_t kAnchorIndex = 2;

// Zoom styles of the arrow: 18 pixels wide around the view's level.
constexpr char kStyle[] =
    R"([{"type":0,"width":18,"headWidthRate":1.6,"headAngle":80,"height":0.5,"purfleWidthRatio":0.3,)"
    R"("gradientStartRatioBeforeAnchorPoint":0.6,"gradientEndRatioAfterAnchorPoint":0.8,"level":[14]},)"
    R"({"type":0,"width":22,"headWidthRate":1.6,"headAngle":80,"height":0.5,"purfleWidthRatio":0.3,)"
    R"("gradientStartRatioBeforeAnchorPoint":0.6,"gradientEndRatioAfterAnchorPoint":0.8,"level":[18]}])";

// The fade-in gradient: its duration and the time the frame is drawn at.
constexpr int32_t kGradientMs = 1000;
constexpr int64_t kClockStartMicros = 1700000000000000;
constexpr int64_t kHalfGradientMicros = 500000;

// Share of the pixels along the line that must differ from the frame
// without the arrow.
constexpr double kMinChangedShare = 0.5;
constexpr int kChangedTolerance = 24;

// The twist probe: a column through the arrow on the cross street, this far
// east of the junction (world units), scanned this many rows either side;
// the twisted ribbon covers at most this many of them (20 twisted, 25
// laid flat).
constexpr double kTwistProbeX = 1000.0;
constexpr int32_t kTwistProbeRows = 40;
constexpr int kTwistedMaxRows = 22;

// The test's clock, installed as the application's wall clock.
class FixedClock : public orvo_app::IClockProvider {
 public:
  int64_t monotonicMicros() override { return wall; }
  int64_t wallClockMicros() override { return wall; }
  int64_t wall = kClockStartMicros;
};

// The flow light: a blue body whose brightness runs along u, brighter in
// the middle of v, opaque.
std::string FlowLightPng() {
  std::vector<uint8_t> rgba(static_cast<size_t>(kFlowSide) * kFlowSide * 4);
  for (int32_t y = 0; y < kFlowSide; ++y) {
    for (int32_t x = 0; x < kFlowSide; ++x) {
      const double v = (y + 0.5) / kFlowSide;
      const double u = (x + 0.5) / kFlowSide;
      const double band = 1.0 - fabs(v - 0.5) * 1.6;
      uint8_t* p = &rgba[(static_cast<size_t>(y) * kFlowSide + x) * 4];
      p[0] = static_cast<uint8_t>(40 + 120 * band * u);
      p[1] = static_cast<uint8_t>(120 + 100 * band);
      p[2] = 255;
      p[3] = 255;
    }
  }
  std::string png;
  devkit::EncodePngRgba(rgba.data(), kFlowSide, kFlowSide, kFlowSide * 4, devkit::PngRowOrder::kTopDown, &png);
  return png;
}

class ArrowView : public city_overlay::OverlayView {
 public:
  using OverlayView::OverlayView;
  vitrel::StateMachine* getStateMachine() override { return GetMapEnv()->GetStateMachine(); }
};

class CityTwistArrowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orvo_app::SetClockProvider(&clock_, orvo_app::kClockProvidesWallClock);
    ASSERT_NO_FATAL_FAILURE(OpenCity(view_));
    arrowView_ = std::make_unique<ArrowView>(view_.render());
    AimPosture(*arrowView_, view_, static_cast<float>(kSide) / 4);
  }
  void TearDown() override {
    if (node_ != nullptr) view_.render()->GetLayoutTree()->RemoveNode(node_.Get());
    node_.Reset();
    if (arrows_) {
      arrows_->clearAll();
      arrows_->setMapView(nullptr);
    }
    arrows_.Reset();
    if (arrowView_) arrowView_->textures->textures.clear();
    arrowView_.reset();
    view_.Close();
    orvo_app::SetClockProvider(nullptr, 0);
  }

  void AddFlowLight() {
    const std::string png = FlowLightPng();
    ASSERT_FALSE(png.empty());
    AddPngTexture(view_, *arrowView_, kFlowMarker, png);
  }

  // The app's steps: the overlay, the item from the factory, its style,
  // line, anchor, flow light and gradient.
  void BuildArrow() {
    centre_ = view_.camera()->param().center;
    AddFlowLight();
    arrows_ = veld::CreateOverlayByType(veld::kMapOverlayTypeArrow, false);
    arrows_->setMapView(arrowView_.get());
    veld::MapOverlayItemWrap made = veld::CreateOverlayItemByType(veld::kMapOverlayItemTypeTwistArrow, 0, false);
    auto* proxy = dynamic_cast<veld::MapTwistArrowOverlayItemProxy*>(made.Get());
    ASSERT_NE(proxy, nullptr);
    item_ = proxy->impl();
    std::vector<veld::Coord3D<double>> points;
    for (const auto& p : kTurn) points.push_back({centre_.x + p[0], centre_.y + p[1], 0.0});
    proxy->setArrowStyleParam(reinterpret_cast<const uint8_t*>(kStyle), sizeof kStyle - 1);
    proxy->setPoints3D(points.data(), kTurnCount, veld::kOverlayCoordWorld20);
    proxy->setAnchorPoint(points[kAnchorIndex], veld::kOverlayCoordWorld20);
    proxy->setFlowLightMarker(kFlowMarker);
    proxy->startGradient(kGradientMs);
    clock_.wall += kHalfGradientMicros;
    arrows_->addItemInner(made);
  }

  bool InsertNode() {
    return AddMapGroupNode(view_, &node_, kArrowNodeId, kArrowNodeOrder, [this](vitrel::LayoutParameter* lp) {
      if (!arrows_) return;
      arrows_->getImpl()->Layout(lp);
      ++laidOut_;
    });
  }

  FixedClock clock_;
  CityView view_;
  std::unique_ptr<ArrowView> arrowView_;
  veld::MapOverlayWrap arrows_;
  veld::MapTwistArrowOverlayItem* item_ = nullptr;
  vitrel::Vector3d centre_;
  vitrel::SmartPtr<cityview::FunctionLayoutNode> node_;
  int laidOut_ = 0;
};

TEST_F(CityTwistArrowTest, ATwistedTurnArrowThroughAJunctionAtPitchSixty) {
  CZvMapCameraControl* camera = cityview::LookAtAnchorPitched(view_, kZoom, kPitch);
  ASSERT_FLOAT_EQ(kPitch, camera->param().pitch);
  view_.Frame(true);
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [this] { return cityview::BuildingsSettled(view_); }));
  ASSERT_TRUE(InsertNode());
  const std::vector<uint8_t> city = cityview::DrawCalmFrames(view_);
  ASSERT_EQ(city.size(), static_cast<size_t>(kSide) * kSide * 4);

  BuildArrow();
  ASSERT_NE(item_, nullptr);
  const std::vector<uint8_t> image = cityview::DrawCalmFrames(view_);
  ASSERT_EQ(image.size(), static_cast<size_t>(kSide) * kSide * 4);
  ASSERT_GT(laidOut_, 0) << "the arrow node was not laid out";
  EXPECT_EQ(item_->getBuildState(), veld::kTwistBuildDone);
  EXPECT_FLOAT_EQ(item_->getGradientProgress(), 0.5f);

  cityview::ExpectMatchesReference(image, kSide, "city_twist_arrow_pitch60", kChannelTolerance, kMaxDifferingShare);

  // Along the line between its first point and the anchor the arrow covers
  // the city.
  int probes = 0;
  int changed = 0;
  for (int32_t i = 0; i + 1 <= kAnchorIndex; ++i) {
    for (double t = 0.1; t < 1.0; t += 0.1) {
      const vitrel::Vector3d at(centre_.x + kTurn[i][0] + (kTurn[i + 1][0] - kTurn[i][0]) * t,
                                centre_.y + kTurn[i][1] + (kTurn[i + 1][1] - kTurn[i][1]) * t, 0.0);
      vitrel::Vector3f s;
      if (!camera->worldToScreen(at, s) || s.x < 0 || s.y < 0 || s.x >= kSide || s.y >= kSide) continue;
      const size_t o = (static_cast<size_t>(s.y) * kSide + static_cast<size_t>(s.x)) * 4;
      ++probes;
      int diff = 0;
      for (int c = 0; c < 3; ++c) diff = std::max(diff, abs(image[o + c] - city[o + c]));
      changed += diff > kChangedTolerance ? 1 : 0;
    }
  }
  ASSERT_GT(probes, 0);
  EXPECT_GE(changed, probes * kMinChangedShare) << changed << " of " << probes << " probes show the arrow";

  // A right-angled turn twists: after the junction the ribbon rolls about
  // its axis by half the camera elevation, so across the cross street it
  // covers fewer screen rows than the same ribbon laid flat.
  const vitrel::Vector3d after(centre_.x + kTwistProbeX, centre_.y, 0.0);
  vitrel::Vector3f s;
  ASSERT_TRUE(camera->worldToScreen(after, s));
  ASSERT_TRUE(s.x >= 0 && s.x < kSide && s.y >= kTwistProbeRows && s.y + kTwistProbeRows < kSide);
  int covered = 0;
  for (int32_t row = static_cast<int32_t>(s.y) - kTwistProbeRows; row <= static_cast<int32_t>(s.y) + kTwistProbeRows;
       ++row) {
    const size_t o = (static_cast<size_t>(row) * kSide + static_cast<size_t>(s.x)) * 4;
    int diff = 0;
    for (int c = 0; c < 3; ++c) diff = std::max(diff, abs(image[o + c] - city[o + c]));
    covered += diff > kChangedTolerance ? 1 : 0;
  }
  EXPECT_GT(covered, 0) << "the arrow crosses the cross street";
  EXPECT_LE(covered, kTwistedMaxRows) << covered << " rows: the ribbon after the junction lies flat";
}

}  // namespace
}  // namespace city_twist_arrow
