// Host polylines and a flat turn arrow over the fixture city, drawn by the
// view's real pipeline at zoom 16.5 without pitch: a textured line with a
// border under its fill, a plain line, a line whose points jump a world
// width (the antimeridian: its second half lies on the next copy of the
// world) and a flat turn arrow. The polyline overlay lays its lines out in
// its two passes, the arrow overlay the arrow in its normal look, both from
// a layout node of the test placed in the layout tree after the buildings.
// The overlays see the view through a map view stand-in whose posture
// answers from the view's camera, and find their textures in its overlay
// texture cache.
//
// The frame is compared with a checked-in reference (channel tolerance 8,
// at most 1 % of the pixels differing; a diff image is written next to the
// test binary on failure; with ENGINE_UPDATE_REFERENCE_IMAGES set the frame
// replaces the reference). Independently of the reference, every line shows
// its colour at the projected midpoint of each of its segments.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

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
#include "overlay/arrow/map_arrow_overlay_item.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "overlay/line/map_polyline_overlay.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/layout/layout_node.h"

// A namespace of its own: the view tests build as one unity source.
namespace city_polylines {
namespace {

using cityview::CityView;

using namespace cityview::pitched_frame;

// A segment's midpoint shows its line's colour within this much.
constexpr int kLineTolerance = 10;
constexpr double kWorldWidth = 268435456.0;

// The test node's place in the layout tree's map group: after the
// buildings, before the overlays' build end.
constexpr int32_t kLineNodeId = 7272;
constexpr float kLineNodeOrder = 338.6f;

// Overlay texture ids.
constexpr int32_t kWhiteTexture = 11;
constexpr int32_t kBorderTexture = 12;
constexpr int32_t kArrowTexture = 13;
constexpr int32_t kLineBorderTexture = 14;
constexpr int32_t kTextureSide = 32;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr uint32_t kClearWhite = 0x00FFFFFFu;
// Transparent texels on either side of the arrow's fill texture body, and
// how much narrower its head is than the border's.
constexpr int32_t kArrowFillEdge = 3;
constexpr double kArrowHeadInset = 0.1;

// Line colours (ARGB) and widths (pixels).
constexpr uint32_t kTexturedColour = 0xFF2E7DF7u;
constexpr uint32_t kTexturedBorder = 0xFF123A80u;
constexpr uint32_t kPlainColour = 0xFFE0452Bu;
constexpr uint32_t kWrappedColour = 0xFF2BA84Au;
constexpr uint32_t kArrowColour = 0xFFF5B700u;
constexpr uint32_t kArrowBorder = 0xFF7A4A00u;
constexpr int32_t kTexturedWidth = 14;
// The border line's whole width: 4 pixels on either side of the fill.
constexpr int32_t kTexturedBorderWidth = 22;
constexpr int32_t kPlainWidth = 9;
constexpr int32_t kArrowWidth = 26;

// The lines in world units around the view's centre.
constexpr double kTexturedLine[][2] = {{-2600, -1700}, {-400, -1300}, {2600, -1500}};
constexpr double kPlainLine[][2] = {{-2600, 1300}, {0, 800}, {2600, 1200}};
// The third point lies a world width east: the same place on the next copy.
constexpr double kWrappedLine[][2] = {{-2600, 2200}, {-200, 2000}, {2600 + kWorldWidth, 2300}};
constexpr double kArrowPath[][2] = {{-1800, -200}, {-300, -200}, {600, 500}};

using LineView = city_overlay::OverlayView;

uint32_t ChannelOf(uint32_t argb, int shift) { return (argb >> shift) & 0xFFu; }

// The arrow textures: the body in the left half (opaque but for `edge`
// texels on either side), the head in the right half: a triangle from its
// base (v 0) to its tip (v 1), narrowed by `inset` on both sides.
uint32_t ArrowTexel(int32_t x, int32_t y, double inset, int32_t edge) {
  const int32_t half = kTextureSide / 2;
  if (x < half) return (x < edge || x >= half - edge) ? kClearWhite : kOpaqueWhite;
  const double u = (x - half + 0.5) / half;
  const double v = (y + 0.5) / kTextureSide;
  return fabs(u - 0.5) <= 0.5 * (1.0 - v) - inset ? kOpaqueWhite : kClearWhite;
}

class CityPolylinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenCity(view_));
    lineView_ = std::make_unique<LineView>(view_.render());
    AimPosture(*lineView_, view_, 0.0f);
  }
  void TearDown() override {
    if (node_ != nullptr) view_.render()->GetLayoutTree()->RemoveNode(node_.Get());
    node_.Reset();
    for (veld::MapOverlayWrap* o : {&lines_, &arrows_}) {
      if (*o) {
        (*o)->clearAll();
        (*o)->setMapView(nullptr);
      }
      o->Reset();
    }
    if (lineView_) lineView_->textures->textures.clear();
    lineView_.reset();
    view_.Close();
  }

  // A PNG texture of kTextureSide x kTextureSide texels, handed over to
  // the GPU.
  void AddTexture(int32_t id, const std::function<uint32_t(int32_t x, int32_t y)>& texel) {
    std::vector<uint8_t> rgba;
    for (int32_t y = 0; y < kTextureSide; ++y) {
      for (int32_t x = 0; x < kTextureSide; ++x) {
        const uint32_t c = texel(x, y);
        rgba.insert(rgba.end(), {static_cast<uint8_t>(ChannelOf(c, 16)), static_cast<uint8_t>(ChannelOf(c, 8)),
                                 static_cast<uint8_t>(ChannelOf(c, 0)), static_cast<uint8_t>(ChannelOf(c, 24))});
      }
    }
    std::string png;
    ASSERT_TRUE(devkit::EncodePngRgba(rgba.data(), kTextureSide, kTextureSide, kTextureSide * 4,
                                      devkit::PngRowOrder::kTopDown, &png));
    AddPngTexture(view_, *lineView_, id, png);
  }

  veld::MapPolylineOverlayItem* AddLine(const double (*points)[2], int32_t count, uint32_t colour, uint32_t border,
                                        int32_t width, int32_t borderWidth, int32_t borderTexture) {
    veld::MapOverlayItemWrap item = veld::CreateOverlayItemByType(veld::kMapOverlayItemTypePlainPolyline, 0, false);
    auto* line = static_cast<veld::MapPolylineOverlayItem*>(item->getImpl());
    std::vector<veld::Coord3D<double>> world;
    for (int32_t i = 0; i < count; ++i) world.push_back({centre_.x + points[i][0], centre_.y + points[i][1], 0.0});
    line->setPoints(world.data(), count, veld::kOverlayCoordWorld20);
    line->setWidths(width, borderWidth);
    line->setColors(static_cast<int32_t>(colour), static_cast<int32_t>(border));
    veld::PolylineTexturePair textures;
    textures.lineTextureId = kWhiteTexture;
    textures.borderTextureId = borderTexture;
    line->Textures().setLineTextures(textures);
    line->Options().setFillColorFlag(true);
    veld::PolylineTextureLayout layout;
    layout.uA = 0.0f;
    layout.vA = 0.0f;
    layout.uB = 1.0f;
    layout.vB = 1.0f;
    layout.repeatLength = 32.0f;
    line->setTextureLayout(layout);
    line->Textures().setTextured(borderTexture != veld::kPolylineNoTexture);
    lines_->addItemInner(item);
    return line;
  }

  void BuildOverlays() {
    centre_ = view_.camera()->param().center;
    AddTexture(kWhiteTexture, [](int32_t, int32_t) { return kOpaqueWhite; });
    AddTexture(kLineBorderTexture, [](int32_t, int32_t) { return kOpaqueWhite; });
    AddTexture(kBorderTexture, [](int32_t x, int32_t y) { return ArrowTexel(x, y, 0.0, 0); });
    // The arrow's fill leaves its edges to the border pass.
    AddTexture(kArrowTexture, [](int32_t x, int32_t y) { return ArrowTexel(x, y, kArrowHeadInset, kArrowFillEdge); });
    lines_ = veld::CreateOverlayByType(veld::kMapOverlayTypePolyline, false);
    lines_->setMapView(lineView_.get());
    AddLine(kTexturedLine, 3, kTexturedColour, kTexturedBorder, kTexturedWidth, kTexturedBorderWidth,
            kLineBorderTexture);
    AddLine(kPlainLine, 3, kPlainColour, 0, kPlainWidth, 0, veld::kPolylineNoTexture);
    AddLine(kWrappedLine, 3, kWrappedColour, 0, kPlainWidth, 0, veld::kPolylineNoTexture);

    arrows_ = veld::CreateOverlayByType(veld::kMapOverlayTypeArrow, false);
    arrows_->setMapView(lineView_.get());
    veld::MapOverlayItemWrap item = veld::CreateOverlayItemByType(veld::kMapOverlayItemTypePlainArrow, 0, false);
    arrow_ = static_cast<veld::MapArrowOverlayItem*>(item->getImpl());
    std::vector<veld::Coord3D<double>> path;
    for (const auto& p : kArrowPath) path.push_back({centre_.x + p[0], centre_.y + p[1], 0.0});
    arrow_->setPoints(path.data(), static_cast<int32_t>(path.size()), veld::kOverlayCoordWorld20);
    arrow_->setWidths(kArrowWidth, 0);
    arrow_->setColors(static_cast<int32_t>(kArrowColour), static_cast<int32_t>(kArrowBorder));
    veld::PolylineTexturePair textures;
    textures.lineTextureId = kArrowTexture;
    textures.borderTextureId = kBorderTexture;
    arrow_->Textures().setLineTextures(textures);
    // The body from the textures' left half, the head from their right.
    veld::PolylineTextureLayout layout;
    layout.uB = 0.5f;
    layout.vB = 1.0f;
    layout.repeatLength = 32.0f;
    arrow_->setTextureLayout(layout);
    arrow_->solidStyle().setHeadTexRect({0.5f, 0.0f, 1.0f, 1.0f});
    arrows_->addItemInner(item);
  }

  bool InsertNode() {
    return AddMapGroupNode(view_, &node_, kLineNodeId, kLineNodeOrder, [this](vitrel::LayoutParameter* lp) {
      lines_->getImpl()->Layout(lp);
      arrows_->getImpl()->Layout(lp);
      ++laidOut_;
    });
  }

  // Whether the frame shows `colour` at the projected midpoint of every
  // segment of the line (`points` relative to the centre).
  void ExpectColourAtMidpoints(const std::vector<uint8_t>& image, const char* name, const double (*points)[2],
                               int32_t count, uint32_t colour) {
    SCOPED_TRACE(name);
    for (int32_t i = 0; i + 1 < count; ++i) {
      double bx = points[i + 1][0];
      // A point a world further east is drawn on the copy nearest the first.
      if (bx - points[i][0] > kWorldWidth / 2) bx -= kWorldWidth;
      const vitrel::Vector3d mid(centre_.x + (points[i][0] + bx) / 2, centre_.y + (points[i][1] + points[i + 1][1]) / 2,
                                 0.0);
      vitrel::Vector3f at;
      ASSERT_TRUE(view_.camera()->worldToScreen(mid, at));
      ASSERT_TRUE(at.x >= 0 && at.y >= 0 && at.x < kSide && at.y < kSide) << "segment " << i;
      const uint8_t* pixel = &image[(static_cast<size_t>(at.y) * kSide + static_cast<size_t>(at.x)) * 4];
      for (int c = 0; c < 3; ++c) {
        const int want = static_cast<int>(ChannelOf(colour, 16 - 8 * c));
        EXPECT_LE(abs(want - pixel[c]), kLineTolerance)
            << "segment " << i << " channel " << c << " is " << static_cast<int>(pixel[c]) << " at (" << at.x << ", "
            << at.y << ")";
      }
    }
  }

  CityView view_;
  std::unique_ptr<LineView> lineView_;
  veld::MapOverlayWrap lines_;
  veld::MapOverlayWrap arrows_;
  veld::MapArrowOverlayItem* arrow_ = nullptr;
  vitrel::Vector3d centre_;
  vitrel::SmartPtr<cityview::FunctionLayoutNode> node_;
  int laidOut_ = 0;
};

TEST_F(CityPolylinesTest, LinesAndAFlatTurnArrowOverTheCity) {
  cityview::LookAtAnchorPitched(view_, kZoom, 0.0f);
  view_.Frame(true);
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [this] { return cityview::BuildingsSettled(view_); }));
  BuildOverlays();
  ASSERT_TRUE(InsertNode());
  const std::vector<uint8_t> image = cityview::DrawCalmFrames(view_);
  ASSERT_EQ(image.size(), static_cast<size_t>(kSide) * kSide * 4);
  ASSERT_GT(laidOut_, 0) << "the line node was not laid out";
  EXPECT_EQ(arrow_->getRecalculateStatus(), veld::kArrowMeshNormal);

  cityview::ExpectMatchesReference(image, kSide, "city_polylines", kChannelTolerance, kMaxDifferingShare);

  ExpectColourAtMidpoints(image, "textured line", kTexturedLine, 3, kTexturedColour);
  ExpectColourAtMidpoints(image, "plain line", kPlainLine, 3, kPlainColour);
  ExpectColourAtMidpoints(image, "line across the antimeridian", kWrappedLine, 3, kWrappedColour);
  // The arrow's first segment, short of the head.
  ExpectColourAtMidpoints(image, "turn arrow", kArrowPath, 2, kArrowColour);
}

}  // namespace
}  // namespace city_polylines
