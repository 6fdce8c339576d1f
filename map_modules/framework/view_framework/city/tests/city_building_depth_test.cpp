// Buildings hide what is drawn behind them in a tilted view of the fixture
// city: a map view draws the city at a pitch of 60 degrees through its real
// pipeline, on a surface with a device window's depth and stencil, and a
// layout node placed after the buildings lays a long flat arrow top across
// the blocks ahead of the camera through the arrow painter.
//
// Three frames of one camera: the city alone, the arrow drawn over
// everything (no depth test) and the arrow depth tested. Where the untested
// arrow shows, the tested one must either show the same arrow (nothing
// stands in front of it) or give way to the city's own pixel (a building
// stands between it and the camera). Both must happen: a good share of the
// arrow lies on open streets, and a good share of it behind the walls and
// roofs of the blocks in front.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "map_base/core/camera/map_core_camera.h"
#include "map_modules/framework/view_framework/city/tests/city_pitched_frame_support.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "overlay/arrow/arrow_mesh_builder.h"
#include "overlay/arrow/arrow_mesh_parts.h"
#include "overlay/arrow/arrow_painter.h"
#include "render/framework/layout/layout_node.h"

// A namespace of its own: the view tests build as one unity source.
namespace city_building_depth {
namespace {

using cityview::CityView;

using namespace cityview::pitched_frame;

// The test node's id and order in the map group: after the buildings (318
// to 338), before the overlays' build end (339).
constexpr int32_t kDepthNodeId = 7181;
constexpr float kDepthNodeOrder = 338.5f;

// The arrow in world units (level 20) around the view's centre: a straight
// line across the view, ahead of the camera, low over the ground: it
// crosses the streets and runs through and behind the blocks beside them.
constexpr double kLinePoints[][2] = {{-6000, 1200}, {6000, 1200}};
constexpr float kLineWidth = 700.0f;
constexpr float kLineHeight = 20.0f;
constexpr float kLineColour[4] = {1.0f, 0.0f, 1.0f, 1.0f};
constexpr int64_t kLineToken = 201480;

// A pixel "is" another within this much per channel.
constexpr int kSameTolerance = 6;
// At least this many pixels carry the untested arrow.
constexpr size_t kMinArrowPixels = 2000;
// Shares of the arrow's pixels that must be hidden by the city and shown.
constexpr double kMinHiddenShare = 0.2;
constexpr double kMinShownShare = 0.3;

bool Same(const uint8_t* a, const uint8_t* b) {
  for (int c = 0; c < 3; ++c) {
    if (abs(static_cast<int>(a[c]) - static_cast<int>(b[c])) > kSameTolerance) return false;
  }
  return true;
}

class CityBuildingDepthTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenCity(view_)); }
  void TearDown() override {
    if (node_ != nullptr) view_.render()->GetLayoutTree()->RemoveNode(node_.Get());
    node_.Reset();
    view_.Close();
  }

  bool BuildLine() {
    veld::Arrow3DMeshParams params;
    params.line_width = kLineWidth;
    params.height = kLineHeight;
    builder_->setArrowParams(params);
    builder_->reset();
    origin_ = view_.camera()->param().center;
    builder_->setOrigin(origin_.x, origin_.y);
    builder_->beginLine(false, kLinePoints[0][0], kLinePoints[0][1], 0);
    builder_->addPoint(kLinePoints[1][0], kLinePoints[1][1], 0);
    return builder_->build();
  }

  void LayOutLine(vitrel::LayoutParameter* lp) {
    if (!show_) return;
    maco::MapCoreCamera* camera = view_.camera()->getRenderCamera();
    if (camera == nullptr) return;
    camera->UpdateMatrices();
    const vitrel::Vector3d centre = view_.camera()->param().center;
    const vitrel::Matrix4x4f shift =
        vitrel::Matrix4x4f::Translation(origin_.x - centre.x, origin_.y - centre.y, origin_.z - centre.z);
    vitrel::Matrix4x4f mvp;
    vitrel::Matrix4x4f::Multiply(mvp, shift, camera->GetViewProjMatrix());
    veld::ArrowPartMesh mesh = veld::BuiltArrowPartMesh(*builder_, veld::kArrowPartTop);
    if (mesh.vertexCount == 0) return;
    mesh.token = vitrel::CommandToken(kLineToken);
    veld::ArrowPartStyle style;
    style.indexed = true;
    style.depthTested = depthTested_;
    style.width = 1.0f;
    memcpy(style.color, kLineColour, sizeof style.color);
    memcpy(style.matrix, mvp.m, sizeof style.matrix);
    veld::ArrowPainter::LayoutColorPart(nullptr, lp, mesh, style);
    ++laidOut_;
  }

  std::vector<uint8_t> Draw(bool show, bool depthTested) {
    show_ = show;
    depthTested_ = depthTested;
    return cityview::DrawCalmFrames(view_);
  }

  CityView view_;
  std::unique_ptr<veld::IArrow3DMeshBuilder> builder_ = veld::IArrow3DMeshBuilder::create();
  vitrel::Vector3d origin_;
  vitrel::SmartPtr<cityview::FunctionLayoutNode> node_;
  bool show_ = false;
  bool depthTested_ = false;
  int laidOut_ = 0;
};

TEST_F(CityBuildingDepthTest, BuildingsInFrontHideADepthTestedArrowAndAnUntestedOneDrawsOverThem) {
  CZvMapCameraControl* camera = cityview::LookAtAnchorPitched(view_, kZoom, kPitch);
  ASSERT_FLOAT_EQ(kPitch, camera->param().pitch);
  view_.Frame(true);
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [this] { return cityview::BuildingsSettled(view_); }));
  ASSERT_TRUE(BuildLine());
  ASSERT_TRUE(AddMapGroupNode(view_, &node_, kDepthNodeId, kDepthNodeOrder,
                              [this](vitrel::LayoutParameter* lp) { LayOutLine(lp); }));

  const std::vector<uint8_t> city = Draw(false, false);
  const std::vector<uint8_t> over = Draw(true, false);
  const std::vector<uint8_t> tested = Draw(true, true);
  const size_t bytes = static_cast<size_t>(kSide) * kSide * 4;
  ASSERT_EQ(city.size(), bytes);
  ASSERT_EQ(over.size(), bytes);
  ASSERT_EQ(tested.size(), bytes);
  ASSERT_GT(laidOut_, 0) << "the line node was not laid out";

  size_t arrow = 0;
  size_t hidden = 0;
  size_t shown = 0;
  for (size_t at = 0; at < bytes; at += 4) {
    if (Same(&over[at], &city[at])) continue;  // not on the arrow, or the arrow's colour is the city's
    ++arrow;
    if (Same(&tested[at], &over[at])) {
      ++shown;
    } else if (Same(&tested[at], &city[at])) {
      ++hidden;
    }
  }
  ASSERT_GE(arrow, kMinArrowPixels) << "the untested arrow drew over too little of the frame";
  const double hiddenShare = static_cast<double>(hidden) / static_cast<double>(arrow);
  const double shownShare = static_cast<double>(shown) / static_cast<double>(arrow);
  EXPECT_GE(hiddenShare, kMinHiddenShare)
      << "buildings in front hide too little of the arrow: " << hidden << " of " << arrow;
  EXPECT_GE(shownShare, kMinShownShare) << "the arrow shows on too few streets: " << shown << " of " << arrow;
}

}  // namespace
}  // namespace city_building_depth
