// A solid 3D turn arrow over the fixture city, drawn by a map view through
// its real pipeline at a pitch of 60 degrees. The arrow's mesh comes from
// the 3D arrow mesh builder: a U-turn that the builder splits into two
// lines at its sharp reversal, with the rounded head, the halo border, the
// glow bands and the bottom edge ribbons. A layout node of the test, placed
// in the layout tree after the buildings, hands its parts to the arrow
// painter in the solid look each frame: the top through the colour
// gradient, the walls, edges and ribbons in plain colours, the halo and
// the glow with their vertex colours, every part depth tested.
//
// The frame is compared with a checked-in reference (channel tolerance 8,
// at most 1 % of the pixels differing; a diff image is written next to the
// test binary on failure; with ENGINE_UPDATE_REFERENCE_IMAGES set the frame
// replaces the reference). Independently of the reference, the top of the
// arrow's head and of its second line's body show the top colour where the
// view's conversion puts them: the top faces up and survives the gradient
// part's back-face culling in the view's projection.
//
// The surface has depth and stencil as a device's window surface has. At
// the view's pipeline level the buildings test depth without writing it,
// so nothing drawn after them is hidden by them: the arrow lies on the
// streets in front of the buildings, where none stands between it and the
// camera.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_modules/framework/view_framework/city/tests/city_pitched_frame_support.h"
#include "map_modules/framework/view_framework/city/tests/city_reference_support.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "overlay/arrow/arrow_mesh_builder.h"
#include "overlay/arrow/arrow_mesh_parts.h"
#include "overlay/arrow/arrow_painter.h"
#include "render/framework/layout/layout_node.h"
#include "render/framework/layout/layout_pass.h"

// A namespace of its own: the view tests build as one unity source.
namespace city_turn_arrow {
namespace {

using cityview::CityView;

using namespace cityview::pitched_frame;

// The test node's id and order in the layout tree's map group (the
// buildings are drawn in it): after the buildings (318 to 338), before the
// overlays' build end (339).
constexpr int32_t kArrowNodeId = 7171;
constexpr float kArrowNodeOrder = 338.5f;

// The arrow in world units (level 20) around its origin: a U-turn whose
// reversal the builder splits into a second line.
constexpr double kArrowPoints[][2] = {{-2200, 200}, {450, 200}, {-550, -200}, {-1700, -450}};
constexpr float kArrowWidth = 300.0f;
constexpr float kArrowHeight = 100.0f;
constexpr float kArrowHeadRounding = 0.1f;
constexpr float kArrowBorder = 60.0f;
constexpr float kArrowBand = 18.0f;
constexpr double kArrowEdgeOffset = 8.0;
constexpr float kArrowRibbon = 10.0f;

// The solid look's colours (r, g, b, a).
constexpr float kTopColour[4] = {0.16f, 0.55f, 1.0f, 1.0f};
constexpr float kWallColour[4] = {0.05f, 0.25f, 0.6f, 1.0f};
constexpr float kHaloColour[4] = {1.0f, 1.0f, 1.0f, 0.8f};
constexpr float kGlowColour[4] = {0.6f, 0.85f, 1.0f, 0.7f};
constexpr float kEdgeColour[4] = {0.9f, 0.95f, 1.0f, 1.0f};
constexpr float kRibbonColour[4] = {0.02f, 0.12f, 0.35f, 1.0f};
// The top fades in from the tail over the first part of each side.
constexpr float kTopGradient[4] = {0.0f, 0.3f, 0.6f, 0.0f};
// Draw-order tokens of the parts, in drawing order.
constexpr int64_t kFirstToken = 201480;

// The head's top shows the top colour within this much per channel (the
// gradient is full there: the head carries progress 1).
constexpr int kTopTolerance = 24;
// Share of the second line's body, from its start, at which its top is
// probed (short of the head).
constexpr double kBodyProbeShare = 0.5;

using ArrowNode = cityview::FunctionLayoutNode;

using PartOperation = void (*)(const veld::IMapView*, vitrel::LayoutParameter*, const veld::ArrowPartMesh&,
                               const veld::ArrowPartStyle&);

struct PartDraw {
  int32_t part;
  PartOperation operation;
  const float* colour;
  bool indexed;
};

// The solid look, in drawing order. The parts test depth without writing
// it, so the order makes the arrow hide itself: the halo on the ground,
// the walls (back faces culled: the near ones), the ribbons and lines at
// their feet, the glow bands over them, the corner lines, then the top,
// which covers whatever of the far side lies behind it, and the edges
// round the top last.
const PartDraw kSolidLook[] = {
    {veld::kArrowPartHalo, veld::ArrowPainter::LayoutVertexColorPart, kHaloColour, true},
    {veld::kArrowPartWalls, veld::ArrowPainter::LayoutColorPart, kWallColour, true},
    {veld::kArrowPartEdgeRibbons, veld::ArrowPainter::LayoutColorPart, kRibbonColour, true},
    {veld::kArrowPartBottomEdges, veld::ArrowPainter::LayoutColorPart, kEdgeColour, false},
    {veld::kArrowPartGlow, veld::ArrowPainter::LayoutVertexColorPart, kGlowColour, true},
    {veld::kArrowPartCornerLines, veld::ArrowPainter::LayoutColorPart, kEdgeColour, false},
    {veld::kArrowPartTop, veld::ArrowPainter::LayoutGradientPart, kTopColour, true},
    {veld::kArrowPartTopEdges, veld::ArrowPainter::LayoutColorPart, kEdgeColour, false},
    {veld::kArrowPartHeadEdges, veld::ArrowPainter::LayoutColorPart, kEdgeColour, false},
};

class CityTurnArrowTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenCity(view_)); }
  void TearDown() override {
    if (node_ != nullptr) view_.render()->GetLayoutTree()->RemoveNode(node_.Get());
    node_.Reset();
    view_.Close();
  }

  // Builds the arrow around the view's centre.
  bool BuildArrow() {
    veld::Arrow3DMeshParams params;
    params.line_width = kArrowWidth;
    params.height = kArrowHeight;
    params.head_rounding = kArrowHeadRounding;
    params.border_width = kArrowBorder;
    params.band_height = kArrowBand;
    params.edge_offset = kArrowEdgeOffset;
    params.ribbon_width = kArrowRibbon;
    params.progress_on = true;
    builder_->setArrowParams(params);
    builder_->setSplitSharpTurns(true);
    builder_->reset();
    origin_ = view_.camera()->param().center;
    builder_->setOrigin(origin_.x, origin_.y);
    builder_->beginLine(false, kArrowPoints[0][0], kArrowPoints[0][1], 0);
    for (size_t i = 1; i < sizeof kArrowPoints / sizeof kArrowPoints[0]; ++i) {
      builder_->addPoint(kArrowPoints[i][0], kArrowPoints[i][1], 0);
    }
    return builder_->build();
  }

  // The painter's calls for every part of the solid look.
  void LayOutArrow(vitrel::LayoutParameter* lp) {
    // The camera's view-projection maps positions relative to the view's
    // centre; the arrow's are relative to its origin.
    maco::MapCoreCamera* camera = view_.camera()->getRenderCamera();
    if (camera == nullptr) return;
    camera->UpdateMatrices();
    const vitrel::Vector3d centre = view_.camera()->param().center;
    const vitrel::Matrix4x4f shift =
        vitrel::Matrix4x4f::Translation(origin_.x - centre.x, origin_.y - centre.y, origin_.z - centre.z);
    vitrel::Matrix4x4f mvp;
    vitrel::Matrix4x4f::Multiply(mvp, shift, camera->GetViewProjMatrix());
    int64_t token = kFirstToken;
    for (const PartDraw& draw : kSolidLook) {
      veld::ArrowPartMesh mesh = veld::BuiltArrowPartMesh(*builder_, draw.part);
      if (mesh.vertexCount == 0) continue;
      mesh.token = vitrel::CommandToken(token++);
      veld::ArrowPartStyle style;
      style.indexed = draw.indexed;
      style.depthTested = true;
      style.width = 1.0f;
      memcpy(style.color, draw.colour, sizeof style.color);
      memcpy(style.matrix, mvp.m, sizeof style.matrix);
      memcpy(style.gradient, kTopGradient, sizeof style.gradient);
      draw.operation(nullptr, lp, mesh, style);
      ++laidOut_;
    }
  }

  // Puts the arrow node into the layout tree's map group.
  bool InsertNode() {
    return AddMapGroupNode(view_, &node_, kArrowNodeId, kArrowNodeOrder,
                           [this](vitrel::LayoutParameter* lp) { LayOutArrow(lp); });
  }

  CityView view_;
  std::unique_ptr<veld::IArrow3DMeshBuilder> builder_ = veld::IArrow3DMeshBuilder::create();
  vitrel::Vector3d origin_;
  vitrel::SmartPtr<ArrowNode> node_;
  int laidOut_ = 0;
};

TEST_F(CityTurnArrowTest, ASolidTurnArrowStandsAmongTheBuildingsAtPitchSixty) {
  CZvMapCameraControl* camera = cityview::LookAtAnchorPitched(view_, kZoom, kPitch);
  ASSERT_FLOAT_EQ(kPitch, camera->param().pitch);
  view_.Frame(true);
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [this] { return cityview::BuildingsSettled(view_); }));
  ASSERT_TRUE(BuildArrow());
  ASSERT_TRUE(InsertNode());
  const std::vector<uint8_t> image = cityview::DrawCalmFrames(view_);
  ASSERT_EQ(image.size(), static_cast<size_t>(kSide) * kSide * 4);
  ASSERT_GT(laidOut_, 0) << "the arrow node was not laid out";

  cityview::ExpectMatchesReference(image, kSide, "city_turn_arrow_pitch60", kChannelTolerance, kMaxDifferingShare);

  // The head's top: the middle of the head's box at the arrow's height; the
  // second line's top half-way along its first segment.
  double box[4] = {};
  const double origin[3] = {origin_.x, origin_.y, 0.0};
  builder_->getHeadBounds(origin, box);
  const double bodyX = kArrowPoints[1][0] + (kArrowPoints[2][0] - kArrowPoints[1][0]) * kBodyProbeShare;
  const double bodyY = kArrowPoints[1][1] + (kArrowPoints[2][1] - kArrowPoints[1][1]) * kBodyProbeShare;
  const struct {
    const char* name;
    vitrel::Vector3d world;
  } probes[] = {
      {"head", vitrel::Vector3d((box[0] + box[2]) / 2, (box[1] + box[3]) / 2, kArrowHeight)},
      {"second line", vitrel::Vector3d(origin_.x + bodyX, origin_.y + bodyY, kArrowHeight)},
  };
  for (const auto& probe : probes) {
    SCOPED_TRACE(probe.name);
    vitrel::Vector3f at;
    ASSERT_TRUE(camera->worldToScreen(probe.world, at));
    ASSERT_TRUE(at.x >= 0 && at.y >= 0 && at.x < kSide && at.y < kSide);
    const uint8_t* pixel = &image[(static_cast<size_t>(at.y) * kSide + static_cast<size_t>(at.x)) * 4];
    for (int c = 0; c < 3; ++c) {
      EXPECT_TRUE(fabsf(kTopColour[c] * 255.0f - pixel[c]) <= kTopTolerance)
          << "channel " << c << " is " << static_cast<int>(pixel[c]) << " at (" << at.x << ", " << at.y << ")";
    }
  }
}

}  // namespace
}  // namespace city_turn_arrow
