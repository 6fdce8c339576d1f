// A 3D point, an indicative arrow ribbon and a radar-wave point over the
// fixture city, drawn by a map view through its real pipeline at a pitch
// of 60 degrees. A layout node of the test, placed in the layout tree
// after the buildings, lays the three out each frame through an overlay
// whose map view answers from the city view's own camera: the 3D point
// stands at its height (the view is in the ghost-draw state, where a 3D
// point is drawn at its 3D position), the arrow ribbon lies along a street
// from west to east, and the radar sweep, centred on its own 3D position
// on the crossing street south of the ribbon, opens northwards.
//
// The frame is compared with a checked-in reference (channel tolerance 8,
// at most 1 % of the pixels differing; a diff image is written next to the
// test binary on failure; with ENGINE_UPDATE_REFERENCE_IMAGES set the frame
// replaces the reference). Independently of the reference, the pixels at
// the screen positions the camera gives for the three show their colours.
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
#include "overlay/arrow/indicative/map_indicative_arrow_component.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/navi/map_radar_wave_overlay_item.h"
#include "overlay/point/map_3d_point_overlay_item.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "qtk/geo_converter.h"
#include "render/framework/layout/layout_node.h"
#include "render/framework/layout/layout_pass.h"
#include "render/system/render_manager.h"
#include "render/system/texture.h"
#include "render/system/texture_desc.h"

// A namespace of its own: the view tests build as one unity source.
namespace city_point_kinds {
namespace {

using cityview::CityView;

using namespace cityview::pitched_frame;

// The test node's id and order in the layout tree's map group: after the
// buildings (318 to 338), before the overlays' build end.
constexpr int32_t kItemsNodeId = 7172;
constexpr float kItemsNodeOrder = 338.5f;

// Texture ids in the view's overlay texture cache.
constexpr int32_t kPointIcon = 61;
constexpr int32_t kRadarBase = 62;
constexpr int32_t kRadarHighlight = 63;

// The 3D point: world units (level 20) from the view's centre, its height
// in world units, its icon's side in pixels and colour.
constexpr double kPointOffset[2] = {-700.0, 900.0};
constexpr double kPointHeight = 300.0;
constexpr int32_t kPointSide = 28;
constexpr uint8_t kPointColour[4] = {230, 60, 40, 255};

// The radar point: world units from the view's centre; the item's size in
// density-independent pixels (the view's screen scale is 1), the sector's
// opening and margin in degrees, the object's direction (north, up the
// screen). The base image is a disc; the highlight is one colour, so the
// running sweep, which turns the highlight's coordinate, leaves the frame
// unchanged. Inside the sector the technique adds the two.
constexpr double kRadarOffset[2] = {0.0, 1800.0};
constexpr int32_t kRadarSide = 96;
constexpr int32_t kRadarTexels = 32;
constexpr float kRadarAngle = 60.0f;
constexpr float kRadarMargin = 0.0f;
constexpr double kRadarDirection = 0.0;
constexpr uint8_t kRadarBaseColour[4] = {30, 150, 80, 255};
constexpr uint8_t kRadarHighlightColour[4] = {90, 60, 20, 255};
constexpr uint8_t kRadarSectorColour[4] = {120, 210, 100, 255};
// The radar is probed this many pixels above its centre, inside the sector.
constexpr float kRadarProbeRise = 24.0f;

// The arrow: world units from the view's centre, tail to head.
constexpr double kArrowStart[2] = {-1200.0, -200.0};
constexpr double kArrowEnd[2] = {1000.0, -200.0};
constexpr float kArrowCap = 1.0f;
constexpr float kArrowCapShare = 0.25f;
// The arrow technique takes the width scale in world units: 200 is about
// 18 pixels at the view's zoom.
constexpr int32_t kArrowWidth = 200;
constexpr uint8_t kArrowTexels[3][4] = {{20, 60, 200, 255}, {40, 140, 255, 255}, {250, 170, 30, 255}};

// A drawn probe shows its colour within this much per channel.
constexpr int kProbeTolerance = 24;

// A cache texture backed by a render texture of the view's render system.
class BackedTexture : public veld::point_test::UploadedTexture {
 public:
  vitrel::SmartPtr<vitrel::Texture> GetTexture() override { return render; }
  vitrel::SmartPtr<vitrel::Texture> render;
};

// A posture that answers from the city view's camera.
class CameraPosture : public veld::point_test::FlatPosture {
 public:
  explicit CameraPosture(CityView* view) : view_(view) {}
  CZvMapCameraControl* camera() const { return view_->camera(); }
  bool worldToScreen(double x, double y, double z, float& sx, float& sy) const override {
    vitrel::Vector3f at;
    if (!camera()->worldToScreen(vitrel::Vector3d(x, y, z), at)) return false;
    sx = at.x;
    sy = at.y;
    return true;
  }
  bool p20ToScreen3D(double x, double y, double z, float& sx, float& sy) const override {
    return worldToScreen(x, y, z, sx, sy);
  }
  bool screenToP20(double sx, double sy, double& x, double& y) const override {
    vitrel::Vector3d world;
    if (!camera()->screenToWorld(static_cast<float>(sx), static_cast<float>(sy), world)) return false;
    x = world.x;
    y = world.y;
    return true;
  }
  bool getMapCenter(double& x, double& y) const override {
    const vitrel::Vector3d c = camera()->param().center;
    x = c.x;
    y = c.y;
    return true;
  }
  bool getMapCenter(double& x, double& y, double& z) const override {
    const vitrel::Vector3d c = camera()->param().center;
    x = c.x;
    y = c.y;
    z = c.z;
    return true;
  }
  // The ground under the whole screen lies within this box around the
  // centre at the test's zoom and pitch.
  bool getMapBound(double& x, double& y, double& w, double& h, bool) const override {
    const vitrel::Vector3d c = camera()->param().center;
    x = c.x - kBoundHalf;
    y = c.y - kBoundHalf;
    w = h = 2 * kBoundHalf;
    return true;
  }
  float getZoomLevel() const override { return camera()->param().zoomLevel; }
  float getPitchAngle() const override { return camera()->param().pitch; }
  float getPixelUnitLength(float pixels) const override { return pixels / camera()->getPixelsPerUnit(); }
  float getPixelUnitLengthAtRow(float pixels, float row) const override {
    return static_cast<float>(pixels * camera()->getUnitsPerPixelAtRow(row));
  }
  void getViewProjectionMatrix(float out[16]) override {
    maco::MapCoreCamera* render = camera()->getRenderCamera();
    if (render == nullptr) return;
    render->UpdateMatrices();
    memcpy(out, render->GetViewProjMatrix().m, sizeof(float) * 16);
  }

 private:
  static constexpr double kBoundHalf = 20000.0;
  CityView* view_;
};

class CameraView : public veld::point_test::PointTestView {
 public:
  explicit CameraView(CityView* view) : camera(view) {}
  veld::IMapViewPosture* getPosture() const override { return const_cast<CameraPosture*>(&camera); }
  float getScreenScale() const override { return 1.0f; }
  CameraPosture camera;
};

using ItemsNode = cityview::FunctionLayoutNode;

class CityPointKindsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenCity(view_));
    mapView_.camera.width = mapView_.camera.height = kSide;
    mapView_.ghostDraw = true;
    overlay_ = veld::CreateOverlayByType(veld::kMapOverlayTypeDefault, false);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&mapView_);
  }
  void TearDown() override {
    if (node_ != nullptr) view_.render()->GetLayoutTree()->RemoveNode(node_.Get());
    node_.Reset();
    if (point_) point_->impl()->setOwner(nullptr);
    if (radar_) radar_->impl()->setOwner(nullptr);
    point_.Reset();
    radar_.Reset();
    arrow_.reset();
    arrowData_ = nullptr;
    if (overlay_) overlay_->getImpl()->setMapView(nullptr);
    mapView_.textures->textures.clear();
    view_.Close();
  }

  vitrel::SmartPtr<vitrel::Texture> RenderTexture(int32_t w, int32_t h, const std::vector<uint8_t>& texels) {
    vitrel::SmartPtr<vitrel::Texture> t =
        vitrel::SmartPtr<vitrel::Texture>::Adopt(view_.renderSystem()->CreateTexture());
    if (!t) return t;
    if (t->Create(vitrel::TextureDesc(w, h, vitrel::kFormatCodeRGBA8), texels.data()) != 0) return nullptr;
    vitrel::SamplerDesc sampler;
    sampler.filter = 8;
    sampler.wrap_s = sampler.wrap_t = 3;
    t->SetSamplerState(view_.renderSystem()->GetRenderManager()->GetSamplerState(sampler));
    return t;
  }
  // A side x side texture of one colour under `id`, centre-anchored; with
  // `disc`, transparent outside the inscribed circle.
  bool AddTexture(int32_t id, int32_t side, const uint8_t colour[4], bool disc = false) {
    std::vector<uint8_t> texels;
    const double r = side / 2.0;
    for (int32_t y = 0; y < side; ++y) {
      for (int32_t x = 0; x < side; ++x) {
        const bool inside = !disc || hypot(x + 0.5 - r, y + 0.5 - r) <= r;
        const uint8_t clear[4] = {0, 0, 0, 0};
        const uint8_t* texel = inside ? colour : clear;
        texels.insert(texels.end(), texel, texel + 4);
      }
    }
    auto texture = vitrel::MakeSmart<BackedTexture>();
    veld::OverlayTextureParam param;
    param.resID = id;
    param.iconType = veld::kOverlayIconRawData;
    param.dataBuffer = texels.data();
    param.dataSize = static_cast<int32_t>(texels.size());
    param.width = side;
    param.height = side;
    param.anchorType = veld::kMapOverlayIconAnchorCenter;
    texture->setResID(id, false);
    texture->setTextureParam(param, true);
    texture->render = RenderTexture(side, side, texels);
    if (!texture->render) return false;
    mapView_.textures->textures[id] = texture;
    return true;
  }

  bool BuildItems() {
    const vitrel::Vector3d c = view_.camera()->param().center;
    if (!AddTexture(kPointIcon, kPointSide, kPointColour) ||
        !AddTexture(kRadarBase, kRadarTexels, kRadarBaseColour, true) ||
        !AddTexture(kRadarHighlight, 4, kRadarHighlightColour)) {
      return false;
    }
    // The 3D point: on the ground at its position, at its height in 3D.
    point_ = vitrel::MakeSmart<veld::MapPoint3DOverlayItemProxy>(0, false);
    point_->impl()->setOwner(overlay_->getImpl());
    const veld::Coord3D<double> at{c.x + kPointOffset[0], c.y + kPointOffset[1], 0.0};
    point_->impl()->setPosition(at, veld::kOverlayCoordWorld20, false);
    point_->impl()->setPosition3D({at.x, at.y, kPointHeight}, veld::kOverlayCoordWorld20, false);
    veld::PointIconParam icons;
    icons.layers[0].textureId = kPointIcon;
    point_->impl()->iconLayers().setIconParam(icons);

    // The radar point, its 3D position at its own place on the ground.
    radar_ = vitrel::MakeSmart<veld::MapNaviPointRadarWaveOverlayItemProxy>(0, false);
    veld::MapNaviPointRadarWaveOverlayItem* radar = radar_->impl();
    radar->setOwner(overlay_->getImpl());
    const veld::Coord3D<double> radarAt{c.x + kRadarOffset[0], c.y + kRadarOffset[1], 0.0};
    radar->setPosition(radarAt, veld::kOverlayCoordWorld20, false);
    radar->setPosition3D(radarAt, veld::kOverlayCoordWorld20, false);
    veld::NaviV2xsItemData data;
    data.resID = kRadarBase;
    data.resHLID = kRadarHighlight;
    data.width = data.height = kRadarSide;
    data.angle = kRadarAngle;
    data.sweepMargin = kRadarMargin;
    radar->setAttributeData(data);
    radar->updateDirectionAngle(kRadarDirection);

    // The arrow ribbon from its three-piece texture.
    double lonLat[2][2];
    const double ends[2][2] = {{c.x + kArrowStart[0], c.y + kArrowStart[1]}, {c.x + kArrowEnd[0], c.y + kArrowEnd[1]}};
    for (int i = 0; i < 2; ++i) veld::Pixel20ToLonLat(ends[i][0], ends[i][1], true, lonLat[i][0], lonLat[i][1]);
    veld::IndicativeArrowParam p;
    p.start[0] = lonLat[0][0];
    p.start[1] = lonLat[0][1];
    p.end[0] = lonLat[1][0];
    p.end[1] = lonLat[1][1];
    const float tail[4] = {0.0f, 0.0f, 1.0f / 3, 1.0f};
    const float body[4] = {1.0f / 3, 0.0f, 2.0f / 3, 1.0f};
    const float head[4] = {2.0f / 3, 0.0f, 1.0f, 1.0f};
    memcpy(p.tailRect, tail, sizeof tail);
    memcpy(p.bodyRect, body, sizeof body);
    memcpy(p.headRect, head, sizeof head);
    p.capLength = kArrowCap;
    p.maxCapShare = kArrowCapShare;
    p.maxWidth = kArrowWidth;
    arrowData_ = vitrel::MakeSmart<veld::IndicativeArrowData>();
    arrowData_->setParam(p);
    std::vector<uint8_t> stripes;
    for (const auto& texel : kArrowTexels) stripes.insert(stripes.end(), texel, texel + 4);
    arrowData_->renderTexture = RenderTexture(3, 1, stripes);
    if (!arrowData_->renderTexture) return false;
    arrow_ = veld::MapIndicativeArrowComponent::Create(arrowData_, &mapView_);
    return arrow_ != nullptr;
  }

  void LayOutItems(vitrel::LayoutParameter* lp) {
    if (arrow_->isVisible(&mapView_)) {
      arrow_->layout(lp);
      ++arrowLaidOut_;
    }
    radar_->impl()->recalculate(&mapView_, true);
    radar_->impl()->Layout(lp);
    if (point_->impl()->recalculate(&mapView_, true)) ++pointPlaced_;
    point_->impl()->Layout(lp);
  }

  bool InsertNode() {
    return AddMapGroupNode(view_, &node_, kItemsNodeId, kItemsNodeOrder,
                           [this](vitrel::LayoutParameter* lp) { LayOutItems(lp); });
  }

  CityView view_;
  CameraView mapView_{&view_};
  veld::MapOverlayWrap overlay_;
  vitrel::SmartPtr<veld::MapPoint3DOverlayItemProxy> point_;
  vitrel::SmartPtr<veld::MapNaviPointRadarWaveOverlayItemProxy> radar_;
  vitrel::SmartPtr<veld::IndicativeArrowData> arrowData_;
  std::shared_ptr<veld::MapIndicativeArrowComponent> arrow_;
  vitrel::SmartPtr<ItemsNode> node_;
  int arrowLaidOut_ = 0;
  int pointPlaced_ = 0;
};

TEST_F(CityPointKindsTest, PointArrowAndRadarSweepStandInTheCityAtPitchSixty) {
  CZvMapCameraControl* camera = cityview::LookAtAnchorPitched(view_, kZoom, kPitch);
  ASSERT_FLOAT_EQ(kPitch, camera->param().pitch);
  view_.Frame(true);
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [this] { return cityview::BuildingsSettled(view_); }));
  ASSERT_TRUE(BuildItems());
  ASSERT_TRUE(InsertNode());
  const std::vector<uint8_t> image = cityview::DrawCalmFrames(view_);
  ASSERT_EQ(image.size(), static_cast<size_t>(kSide) * kSide * 4);
  ASSERT_GT(arrowLaidOut_, 0) << "the arrow was not laid out";
  ASSERT_GT(pointPlaced_, 0) << "the 3D point was not placed";

  cityview::ExpectMatchesReference(image, kSide, "city_point_kinds_pitch60", kChannelTolerance, kMaxDifferingShare);

  // The point's icon at its height, the radar's sector above its centre
  // (the sector points along the object's direction, up the screen), the
  // arrow's body half-way along.
  const vitrel::Vector3d c = camera->param().center;
  const struct {
    const char* name;
    vitrel::Vector3d world;
    float rise;
    const uint8_t* colour;
  } probes[] = {
      {"3D point", vitrel::Vector3d(c.x + kPointOffset[0], c.y + kPointOffset[1], kPointHeight), 0.0f, kPointColour},
      {"radar sector", vitrel::Vector3d(c.x + kRadarOffset[0], c.y + kRadarOffset[1], 0.0), kRadarProbeRise,
       kRadarSectorColour},
      {"arrow body", vitrel::Vector3d(c.x + (kArrowStart[0] + kArrowEnd[0]) / 2, c.y + kArrowStart[1], 0.0), 0.0f,
       kArrowTexels[1]},
  };
  for (const auto& probe : probes) {
    SCOPED_TRACE(probe.name);
    vitrel::Vector3f at;
    ASSERT_TRUE(camera->worldToScreen(probe.world, at));
    at.y -= probe.rise;
    ASSERT_TRUE(at.x >= 0 && at.y >= 0 && at.x < kSide && at.y < kSide);
    const uint8_t* pixel = &image[(static_cast<size_t>(at.y) * kSide + static_cast<size_t>(at.x)) * 4];
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_LE(abs(static_cast<int>(probe.colour[ch]) - pixel[ch]), kProbeTolerance)
          << "channel " << ch << " is " << static_cast<int>(pixel[ch]) << " at (" << at.x << ", " << at.y << ")";
    }
  }
}

}  // namespace
}  // namespace city_point_kinds
