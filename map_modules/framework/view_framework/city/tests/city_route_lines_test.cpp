// Route line items in a polyline overlay over the fixture city, drawn by
// the view's real pipeline at zoom 16.5 and a pitch of 60 degrees:
//   - a flat traffic route near the camera whose points carry status codes (green, then
//     yellow, then red) with the car at half its length, so that the part
//     before the car is drawn in the passed colour and the part behind it
//     in the status colours of the palette, each with a dark border;
//   - a 3D route line at height (the overlay's 3D colour route) in the
//     palette's blue, occlusion-transparent: it is drawn once depth tested
//     and once more as a translucent copy where buildings may hide it;
//     behind the block on the right the buildings, which write depth, hide
//     its solid pass and only the copy shows over the roof.
// The overlay lays the items out in its two passes from a layout node of
// the test placed in the layout tree after the buildings. The overlays see
// the view through a map view stand-in whose posture answers from the
// view's camera and which hands them the view's framework (the items'
// GPU buffers go through its resource queue).
//
// The frame is compared with a checked-in reference (channel tolerance 8,
// at most 1 % of the pixels differing; a diff image is written next to the
// test binary on failure; with ENGINE_UPDATE_REFERENCE_IMAGES set the frame
// replaces the reference). Independently of the reference, the flat route
// shows the passed colour before the car and the status colours behind it.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devkit/egl/png_writer.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view_framework/city/tests/city_overlay_view_support.h"
#include "map_modules/framework/view_framework/city/tests/city_pitched_frame_support.h"
#include "map_modules/framework/view_framework/city/tests/city_reference_support.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "overlay/line/map_polyline_overlay.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/route/items/map_route_overlay_item.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/layout/layout_node.h"

// A namespace of its own: the view tests build as one unity source.
namespace city_route_lines {
namespace {

using cityview::CityView;

using namespace cityview::pitched_frame;

// A segment's midpoint shows its colour within this much.
constexpr int kRouteTolerance = 12;
// Behind a building the 3D route's solid colour is gone by more than this
// in some channel.
constexpr int kHiddenRouteDifference = 48;

// The test node's place in the layout tree's map group: after the
// buildings, before the overlays' build end.
constexpr int32_t kRouteNodeId = 7373;
constexpr float kRouteNodeOrder = 338.7f;

constexpr int32_t kWhiteTexture = 21;
constexpr int32_t kTextureSide = 16;

// The palette (ARGB): look keys 0 to 4; the side palette is a dark grey for
// every key.
constexpr uint32_t kPalette[] = {0xFFFFFFFFu, 0xFF2BA84Au, 0xFFF5B700u, 0xFFE0452Bu, 0xFF2E7DF7u};
constexpr int32_t kPaletteSize = 5;
constexpr uint32_t kSideColour = 0xFF303030u;
constexpr int32_t kGreen = 1;
constexpr int32_t kYellow = 2;
constexpr int32_t kRed = 3;
constexpr int32_t kBlue = 4;
constexpr uint32_t kPassedFill = 0xFF9A9A9Au;
constexpr uint32_t kPassedBorder = 0xFF505050u;

// The flat route in world units around the view's centre, with its status
// codes: the car is at half its length, on point 4.
// It runs along the open street between the two blocks nearest to the
// camera, whose buildings stand in front of the ground on either side.
constexpr double kFlatRoute[][2] = {{-448, 2400}, {-336, 2400}, {-224, 2400}, {-112, 2400}, {0, 2400},
                                    {112, 2400},  {224, 2400},  {336, 2400},  {448, 2400}};
constexpr int32_t kFlatStatus[] = {kGreen, kGreen, kGreen, kGreen, kGreen, kYellow, kYellow, kRed, kRed};
constexpr int32_t kFlatCount = 9;
constexpr int32_t kFlatWidth = 14;
constexpr int32_t kFlatBorderWidth = 20;

// The 3D route: across the view further away, at a height, among the
// buildings.
constexpr double kHighRoute[][2] = {{-1800, 500}, {-300, 200}, {1800, 400}};
constexpr double kHighRouteHeight = 120.0;
constexpr int32_t kHighCount = 3;
constexpr int32_t kHighWidth = 10;
constexpr int32_t kHighBorderWidth = 14;

// The map view stand-in, which also hands the overlays the view's state
// machine.
class RouteView : public city_overlay::OverlayView {
 public:
  using OverlayView::OverlayView;
  vitrel::StateMachine* getStateMachine() override { return GetMapEnv()->GetStateMachine(); }
};

uint32_t Channel(uint32_t argb, int shift) { return (argb >> shift) & 0xFFu; }

void Rgba(uint32_t argb, float out[4]) {
  out[0] = static_cast<float>(Channel(argb, 16)) / 255.0f;
  out[1] = static_cast<float>(Channel(argb, 8)) / 255.0f;
  out[2] = static_cast<float>(Channel(argb, 0)) / 255.0f;
  out[3] = static_cast<float>(Channel(argb, 24)) / 255.0f;
}

class CityRouteLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenCity(view_));
    routeView_ = std::make_unique<RouteView>(view_.render());
    // The pitched view's far edge lies near the horizon: the bound starts a
    // quarter down the screen.
    AimPosture(*routeView_, view_, static_cast<float>(kSide) / 4);
  }
  void TearDown() override {
    if (node_ != nullptr) view_.render()->GetLayoutTree()->RemoveNode(node_.Get());
    node_.Reset();
    if (routes_) {
      routes_->clearAll();
      routes_->setMapView(nullptr);
    }
    routes_.Reset();
    if (routeView_) routeView_->textures->textures.clear();
    routeView_.reset();
    view_.Close();
  }

  void AddWhiteTexture() {
    std::vector<uint8_t> rgba(static_cast<size_t>(kTextureSide) * kTextureSide * 4, 255);
    std::string png;
    ASSERT_TRUE(devkit::EncodePngRgba(rgba.data(), kTextureSide, kTextureSide, kTextureSide * 4,
                                      devkit::PngRowOrder::kTopDown, &png));
    AddPngTexture(view_, *routeView_, kWhiteTexture, png);
  }

  // A status route item with the test's palette, textures and passed
  // colours.
  veld::MapRouteOverlayItem* AddRouteItem(int32_t width, int32_t borderWidth) {
    auto proxy = vitrel::MakeSmart<veld::MapRouteOverlayItemProxy>(0, false, false);
    veld::MapRouteOverlayItem* item = proxy->impl();
    std::vector<float> fill(kPaletteSize * 4);
    std::vector<float> side(kPaletteSize * 4);
    for (int32_t i = 0; i < kPaletteSize; ++i) {
      Rgba(kPalette[i], &fill[static_cast<size_t>(i) * 4]);
      Rgba(kSideColour, &side[static_cast<size_t>(i) * 4]);
    }
    item->colors().setPalette(fill.data(), side.data(), fill.data(), side.data(), kPaletteSize);
    item->setWidths(width, borderWidth);
    veld::PolylineTexturePair textures;
    textures.lineTextureId = kWhiteTexture;
    textures.borderTextureId = kWhiteTexture;
    item->Textures().setLineTextures(textures);
    veld::PolylineTextureLayout layout;
    layout.uB = 1.0f;
    layout.vB = 1.0f;
    layout.repeatLength = 32.0f;
    item->setTextureLayout(layout);
    item->setPassedColors(kPassedFill, kPassedBorder);
    routes_->addItemInner(veld::MapOverlayItemWrap(proxy.Get()));
    return item;
  }

  std::vector<veld::Coord3D<double>> World(const double (*points)[2], int32_t count, double z) const {
    std::vector<veld::Coord3D<double>> out;
    for (int32_t i = 0; i < count; ++i) out.push_back({centre_.x + points[i][0], centre_.y + points[i][1], z});
    return out;
  }
  static std::vector<float> Along(const std::vector<veld::Coord3D<double>>& points) {
    std::vector<float> out;
    double d = 0.0;
    for (size_t i = 0; i < points.size(); ++i) {
      if (i > 0) d += hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
      out.push_back(static_cast<float>(d));
    }
    return out;
  }

  void BuildRoutes() {
    centre_ = view_.camera()->param().center;
    AddWhiteTexture();
    routes_ = veld::CreateOverlayByType(veld::kMapOverlayTypePolyline, false);
    routes_->setMapView(routeView_.get());

    // The flat traffic route: per-point statuses, the fill colour flag off
    // (the statuses' colours as they are), the car at half its length.
    flat_ = AddRouteItem(kFlatWidth, kFlatBorderWidth);
    const std::vector<veld::Coord3D<double>> flat = World(kFlatRoute, kFlatCount, 0.0);
    const std::vector<float> flatAlong = Along(flat);
    flat_->Points().setPointsTotalNum(kFlatCount);
    flat_->setPoints(flat.data(), kFlatCount, veld::kOverlayCoordWorld20);
    flat_->set2DPointDistance(flatAlong.data(), kFlatCount);
    flat_->colors().setStatus(kFlatStatus, kFlatCount);
    flat_->Options().setFlagB(false);
    flat_->setSplit2DPosition(flatAlong.back() / 2);

    // The 3D route at height, in the palette's blue, with its occluded copy.
    high_ = AddRouteItem(kHighWidth, kHighBorderWidth);
    const std::vector<veld::Coord3D<double>> high = World(kHighRoute, kHighCount, kHighRouteHeight);
    const std::vector<float> highAlong = Along(high);
    high_->Points().setPointsTotalNum(kHighCount);
    high_->setPoints(high.data(), kHighCount, veld::kOverlayCoordWorld20);
    high_->Points().setPoints3DTotalNum(kHighCount);
    high_->setPoints3D(high.data(), kHighCount, veld::kOverlayCoordWorld20);
    high_->set3DPointDistance(highAlong.data(), kHighCount);
    high_->set3DColorRoute(true);
    high_->colors().setColorIndex(kBlue);
    high_->Options().setFillColorFlag(true);
    high_->Avoidance().setAvoidanceOnTop(true);  // selected: the selected palettes
    high_->Options().setFlagB(true);
  }

  bool InsertNode() {
    return AddMapGroupNode(view_, &node_, kRouteNodeId, kRouteNodeOrder, [this](vitrel::LayoutParameter* lp) {
      routes_->getImpl()->Layout(lp);
      ++laidOut_;
      highDraws_ = high_->LineQueues().getQueues(false) != nullptr ? high_->LineQueues().getQueues(false)->Count() : 0;
    });
  }

  // The frame shows `colour` at the projected midpoint of segment i of the
  // flat route.
  void ExpectColourAtMidpoint(const std::vector<uint8_t>& image, const char* name, int32_t i, uint32_t colour) {
    SCOPED_TRACE(name);
    const vitrel::Vector3d mid(centre_.x + (kFlatRoute[i][0] + kFlatRoute[i + 1][0]) / 2,
                               centre_.y + (kFlatRoute[i][1] + kFlatRoute[i + 1][1]) / 2, 0.0);
    vitrel::Vector3f at;
    ASSERT_TRUE(view_.camera()->worldToScreen(mid, at));
    ASSERT_TRUE(at.x >= 0 && at.y >= 0 && at.x < kSide && at.y < kSide) << "segment " << i;
    const uint8_t* pixel = &image[(static_cast<size_t>(at.y) * kSide + static_cast<size_t>(at.x)) * 4];
    for (int c = 0; c < 3; ++c) {
      const int want = static_cast<int>(Channel(colour, 16 - 8 * c));
      EXPECT_LE(abs(want - pixel[c]), kRouteTolerance)
          << "segment " << i << " channel " << c << " is " << static_cast<int>(pixel[c]) << " at (" << at.x << ", "
          << at.y << ")";
    }
  }

  // The frame's pixel under the point of the 3D route a `share` of the way
  // along its segment i (null when it projects off the frame).
  const uint8_t* HighRoutePixel(const std::vector<uint8_t>& image, int32_t i, double share) {
    const vitrel::Vector3d at(centre_.x + kHighRoute[i][0] + (kHighRoute[i + 1][0] - kHighRoute[i][0]) * share,
                              centre_.y + kHighRoute[i][1] + (kHighRoute[i + 1][1] - kHighRoute[i][1]) * share,
                              kHighRouteHeight);
    vitrel::Vector3f screen;
    if (!view_.camera()->worldToScreen(at, screen)) return nullptr;
    if (screen.x < 0 || screen.y < 0 || screen.x >= kSide || screen.y >= kSide) return nullptr;
    return &image[(static_cast<size_t>(screen.y) * kSide + static_cast<size_t>(screen.x)) * 4];
  }

  CityView view_;
  std::unique_ptr<RouteView> routeView_;
  veld::MapOverlayWrap routes_;
  veld::MapRouteOverlayItem* flat_ = nullptr;
  veld::MapRouteOverlayItem* high_ = nullptr;
  vitrel::Vector3d centre_;
  vitrel::SmartPtr<cityview::FunctionLayoutNode> node_;
  int laidOut_ = 0;
  uint32_t highDraws_ = 0;
};

TEST_F(CityRouteLinesTest, StatusRouteWithItsPassedPartAndAThreeDLineAtPitchSixty) {
  CZvMapCameraControl* camera = cityview::LookAtAnchorPitched(view_, kZoom, kPitch);
  ASSERT_FLOAT_EQ(kPitch, camera->param().pitch);
  view_.Frame(true);
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [this] { return cityview::BuildingsSettled(view_); }));
  BuildRoutes();
  ASSERT_TRUE(InsertNode());
  const std::vector<uint8_t> image = cityview::DrawCalmFrames(view_);
  ASSERT_EQ(image.size(), static_cast<size_t>(kSide) * kSide * 4);
  ASSERT_GT(laidOut_, 0) << "the route node was not laid out";
  EXPECT_TRUE(flat_->meshBuffers().present);
  EXPECT_TRUE(high_->isShow3D());
  // The 3D line and its translucent copy.
  EXPECT_EQ(highDraws_, 2u);

  cityview::ExpectMatchesReference(image, kSide, "city_route_lines_pitch60", kChannelTolerance, kMaxDifferingShare);

  // Before the car the passed colour, behind it the statuses' colours.
  ExpectColourAtMidpoint(image, "passed", 1, kPassedFill);
  ExpectColourAtMidpoint(image, "passed near the car", 3, kPassedFill);
  ExpectColourAtMidpoint(image, "yellow", 5, kPalette[kYellow]);
  ExpectColourAtMidpoint(image, "red", 7, kPalette[kRed]);

  // The 3D route in its solid colour where nothing stands in front of it;
  // behind the block on the right its depth-tested pass gives way to the
  // block, over whose roof only its translucent copy shows.
  const struct {
    const char* name;
    int32_t segment;
    double share;
    bool solid;
  } highProbes[] = {
      {"3D route in the open, first segment", 0, 0.5, true},
      {"3D route in the open, second segment", 1, 0.3, true},
      {"3D route behind the block on the right", 1, 0.8, false},
  };
  for (const auto& probe : highProbes) {
    SCOPED_TRACE(probe.name);
    const uint8_t* pixel = HighRoutePixel(image, probe.segment, probe.share);
    ASSERT_NE(pixel, nullptr);
    int worst = 0;
    for (int c = 0; c < 3; ++c) {
      worst = std::max(worst, abs(static_cast<int>(Channel(kPalette[kBlue], 16 - 8 * c)) - pixel[c]));
    }
    if (probe.solid) {
      EXPECT_LE(worst, kRouteTolerance) << "the route's solid colour is missing";
    } else {
      EXPECT_GT(worst, kHiddenRouteDifference) << "the route's solid colour shows through the building";
    }
  }
}

}  // namespace
}  // namespace city_route_lines
