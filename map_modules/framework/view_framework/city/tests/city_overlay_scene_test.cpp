// The overlay scene of a drawing map view: an engine overlay that covers
// the whole frame with one colour is queued by the view's overlay scene at
// the insertion point its layer names. At layer 20 ("overlay_polygon_end",
// before the buildings of the layout tree) the fixture city's buildings are
// drawn over it; at layer 1000 ("overlay_label_end", after them) it is drawn
// over the buildings. Checked on read-back pixels: a known building's roof
// keeps its style hue in the first frame and shows the overlay's colour in
// the second.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "devkit/model_fixture/model_container_writer.h"
#include "devkit/model_fixture/skinned_gltf.h"
#include "map_base/buildings/building_grid.h"
#include "map_base/buildings/building_plugin.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/core/param/custom_model_api.h"
#include "map_base/models/model_constants.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "model/model_names.h"
#include "overlay/core/i_map_overlay_scene_interface.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/render/icon_quad.h"
#include "qtk/geo_converter.h"
#include "qtk/lock.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/system/render_manager.h"

// A namespace of its own: the view tests build as one unity source.
namespace city_overlay_scene {
namespace {

using cityview::CityView;

constexpr int32_t kSide = 512;
constexpr float kZoom = 16.5f;
constexpr float kPitch = 60.0f;
constexpr int32_t kLevel = 15;
constexpr double kWorldPerDecimetre = 0.6698324;
// The overlay's colour and how near a pixel must be to count as it.
constexpr uint8_t kCover[3] = {255, 0, 255};
constexpr int kCoverTolerance = 6;
constexpr double kChromaTolerance = 0.04;

// An overlay that draws one opaque quad over the whole frame.
class CoverOverlay : public veld::MapBaseOverlay {
 public:
  CoverOverlay() : veld::MapBaseOverlay(veld::kMapOverlayTypeDefault, true) {}
  void Layout(vitrel::LayoutParameter* param) override {
    if (texture == nullptr || param == nullptr) return;
    if (veld::DrawStretchedImage(param, vitrel::CommandToken(), kSide, kSide, 2, 2, 1.0f, texture, false)) ++laidOut;
  }
  vitrel::Texture* texture = nullptr;
  int laidOut = 0;
};

// An overlay that lays one model object out, as a model overlay item does.
class ModelOverlay : public veld::MapBaseOverlay {
 public:
  ModelOverlay() : veld::MapBaseOverlay(veld::kMapOverlayTypeDefault, true) {}
  void Layout(vitrel::LayoutParameter* param) override {
    if (model != nullptr && param != nullptr && model->Layout(param)) ++laidOut;
  }
  maco::ModelApi* model = nullptr;
  int laidOut = 0;
};

// The skinned fixture's colour (its material's base colour) and how near a
// lit pixel's share of each channel must be to it; the model's scale (the
// bar is 0.5 x 1.8 x 0.5 units) and the least number of its pixels.
constexpr uint32_t kModelColour = 0xCC6633;
constexpr double kModelChromaTolerance = 0.06;
constexpr float kModelScale = 1500.0f;
constexpr size_t kModelMinPixels = 100;
// The model covers a small part of the frame: a frame mostly in its colour
// means a later draw read the model's vertex data.
constexpr double kModelMaxShare = 0.1;

bool IsCover(const uint8_t* pixel) {
  for (int c = 0; c < 3; ++c)
    if (abs(static_cast<int>(pixel[c]) - kCover[c]) > kCoverTolerance) return false;
  return true;
}

bool SameHue(const uint8_t* pixel, uint32_t argb, double tolerance = kChromaTolerance) {
  const double colour[3] = {static_cast<double>((argb >> 16) & 0xFF), static_cast<double>((argb >> 8) & 0xFF),
                            static_cast<double>(argb & 0xFF)};
  const double ps = static_cast<double>(pixel[0]) + pixel[1] + pixel[2];
  const double cs = colour[0] + colour[1] + colour[2];
  if (ps <= 0.0 || cs <= 0.0) return false;
  for (int c = 0; c < 3; ++c)
    if (fabs(pixel[c] / ps - colour[c] / cs) > tolerance) return false;
  return true;
}

class CityOverlaySceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_.SetMaxTileLevel(kLevel);
    ASSERT_TRUE(view_.Open(kSide, kSide, 2, true)) << view_.error();
    view_.states()->SetBool(maco::kBoolStateShowBuilding, true);
    ASSERT_TRUE(cityview::SetDeviceCameraTable(view_));
  }
  void TearDown() override {
    if (scene_ != nullptr) scene_->initOverlayScene(nullptr, nullptr, nullptr);
    model_overlay_.Reset();
    model_.reset();
    overlays_.clear();
    store_.clear();
    if (texture_ != nullptr) texture_->Release();
    view_.Close();
  }

  // The view's overlay scene, found as the overlays facet finds it.
  void FindOverlayScene() {
    vitrel::SmartPtr<vitrel::ComponentHost> host =
        view_.view()->GetMapCoreRegistrations()->GetComponentTable()->Find(veld::GetOverlayComponentId());
    scene_ =
        vitrel::QueryComponentAs<veld::IMapOverlaySceneInterface>(host.Get(), veld::IMapOverlaySceneInterface::kKey)
            .Get();
  }

  CityView view_;
  std::unique_ptr<maco::ModelApi> model_;
  vitrel::SmartPtr<ModelOverlay> model_overlay_;
  veld::IMapOverlaySceneInterface* scene_ = nullptr;
  qtk::Mutex mutex_;
  veld::MapOverlayWrapArray overlays_;
  veld::MapOverlayWrapArray store_;
  vitrel::Texture* texture_ = nullptr;
};

TEST_F(CityOverlaySceneTest, BuildingsHideAnOverlayAtLayerTwentyAndLayerThousandIsDrawnOverThem) {
  const cityview::Anchor& anchor = view_.anchor();
  CZvMapCameraControl* camera = cityview::LookAtAnchorPitched(view_, kZoom, kPitch);
  view_.Frame(true);
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [this] { return cityview::BuildingsSettled(view_); }));
  const std::vector<uint8_t> plain = cityview::DrawCalmFrames(view_);
  ASSERT_EQ(plain.size(), static_cast<size_t>(kSide) * kSide * 4);

  // The roof centre of the rectangular building lowest in the frame.
  const bmd::FixtureCity city(cityview::kCitySeed);
  const uint32_t roofColour = maco::DefaultBuildingStyleTable().default_record.colors[1].argb;
  double bestY = -1.0;
  vitrel::Vector3f roofAt;
  for (const bmd::FixtureCity::Building& building : city.buildings()) {
    if (building.footprint.size() != 4) continue;
    double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
    for (const bmd::FixtureCity::Point& p : building.footprint) {
      lo[0] = std::min(lo[0], static_cast<double>(p.x));
      lo[1] = std::min(lo[1], static_cast<double>(p.y));
      hi[0] = std::max(hi[0], static_cast<double>(p.x));
      hi[1] = std::max(hi[1], static_cast<double>(p.y));
    }
    vitrel::Vector3d world;
    if (!cityview::CityPointInView(anchor, (lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, &world)) continue;
    world.z = building.height_dm * kWorldPerDecimetre;
    vitrel::Vector3f roof;
    if (!camera->worldToScreen(world, roof)) continue;
    if (roof.x < 0 || roof.x >= kSide || roof.y <= bestY || roof.y >= kSide) continue;
    bestY = roof.y;
    roofAt = roof;
  }
  ASSERT_GE(bestY, 0.0) << "no building of the city stands in the frame";
  const auto pixel = [](const std::vector<uint8_t>& image, const vitrel::Vector3f& at) {
    return &image[(static_cast<size_t>(at.y) * kSide + static_cast<size_t>(at.x)) * 4];
  };
  ASSERT_TRUE(SameHue(pixel(plain, roofAt), roofColour));

  FindOverlayScene();
  ASSERT_NE(scene_, nullptr);
  texture_ = view_.renderSystem()->CreateTexture();
  ASSERT_NE(texture_, nullptr);
  std::vector<uint8_t> texels;
  for (int i = 0; i < 4; ++i) texels.insert(texels.end(), {kCover[0], kCover[1], kCover[2], 255});
  ASSERT_EQ(texture_->Create(vitrel::TextureDesc(2, 2, vitrel::kFormatCodeRGBA8), texels.data()), 0);
  // Nearest texels without mipmaps, clamped.
  vitrel::SamplerDesc sampler;
  sampler.filter = 8;
  sampler.wrap_s = sampler.wrap_t = 3;
  texture_->SetSamplerState(view_.renderSystem()->GetRenderManager()->GetSamplerState(sampler));
  auto impl = vitrel::MakeSmart<CoverOverlay>();
  impl->texture = texture_;
  impl->Attributes().setOverlayPriority(20, 0);
  veld::MapOverlayWrap overlay =
      vitrel::MakeSmart<veld::MapOverlayProxy>(vitrel::SmartPtr<CoverOverlay>(impl).Detach());
  overlays_.push_back(overlay);
  store_.push_back(overlay);
  scene_->initOverlayScene(&mutex_, &overlays_, &store_);

  const std::vector<uint8_t> under = cityview::DrawCalmFrames(view_);
  ASSERT_GT(impl->laidOut, 0);
  size_t covered = 0;
  for (size_t i = 0; i + 3 < under.size(); i += 4) covered += IsCover(&under[i]) ? 1 : 0;
  size_t changed = 0;
  for (size_t i = 0; i + 3 < under.size(); i += 4) changed += memcmp(&under[i], &plain[i], 3) != 0 ? 1 : 0;
  EXPECT_GT(covered, under.size() / 4 / 20) << "the overlay was not drawn at layer 20; " << changed << " changed";
  EXPECT_TRUE(SameHue(pixel(under, roofAt), roofColour)) << "the building did not hide the overlay";
  EXPECT_FALSE(IsCover(pixel(under, roofAt)));

  impl->Attributes().setOverlayPriority(1000, 0);
  const std::vector<uint8_t> over = cityview::DrawCalmFrames(view_);
  EXPECT_TRUE(IsCover(pixel(over, roofAt))) << "the overlay was not drawn over the building";
}

TEST_F(CityOverlaySceneTest, AModelObjectOfTheCustomSceneIsDrawnWhereItStands) {
  CZvMapCameraControl* camera = cityview::LookAtAnchorPitched(view_, kZoom, kPitch);
  view_.Frame(true);
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [this] { return cityview::BuildingsSettled(view_); }));
  const std::vector<uint8_t> plain = cityview::DrawCalmFrames(view_);
  ASSERT_EQ(plain.size(), static_cast<size_t>(kSide) * kSide * 4);

  // The skinned bar in a model container, standing at the camera's centre.
  vitrel::SmartPtr<maco::ModelApiFactory> factory = maco::FindModelApiFactory(view_.render());
  ASSERT_TRUE(factory) << "the view's custom scene serves no model objects";
  model_ = factory->CreateModelApi();
  ASSERT_NE(model_, nullptr);
  const std::string gltf = model_fixture::MakeSkinnedGltf(model_fixture::SkinnedGltfForm::kPlain);
  model_fixture::DatSegmentSpec segment;
  segment.name = md::kSegmentGltf;
  segment.payload.assign(gltf.begin(), gltf.end());
  std::vector<uint8_t> container = model_fixture::MakeDat({segment});
  vitrel::DataBlock block(vitrel::kDataBlockBorrow);
  block.SetData(container.data(), static_cast<uint32_t>(container.size()), vitrel::kDataBlockBorrow);
  ASSERT_TRUE(model_->SetData("city_skinned_bar", block));
  const vitrel::Vector3d at = camera->param().center;
  model_->SetCoordMode(maco::kModelCoordWorld, vitrel::Vector3d(0.0, 0.0, 0.0));
  model_->SetPosition(vitrel::Vector3d(at.x, at.y, 0.0));
  model_->SetScale(vitrel::Vector3f{kModelScale, kModelScale, kModelScale});

  FindOverlayScene();
  ASSERT_NE(scene_, nullptr);
  model_overlay_ = vitrel::MakeSmart<ModelOverlay>();
  model_overlay_->model = model_.get();
  model_overlay_->Attributes().setOverlayPriority(1000, 0);
  veld::MapOverlayWrap overlay =
      vitrel::MakeSmart<veld::MapOverlayProxy>(vitrel::SmartPtr<ModelOverlay>(model_overlay_).Detach());
  overlays_.push_back(overlay);
  store_.push_back(overlay);
  scene_->initOverlayScene(&mutex_, &overlays_, &store_);

  // Parsed by the view's parse task, made on the render thread, laid out.
  ASSERT_TRUE(
      cityview::RunFramesUntil(view_, [this] { return model_->IsResourceReady() && model_overlay_->laidOut > 0; }))
      << "ready " << model_->IsResourceReady() << ", laid out " << model_overlay_->laidOut;
  const std::vector<uint8_t> shown = cityview::DrawCalmFrames(view_);
  ASSERT_EQ(shown.size(), plain.size());
  size_t model_pixels = 0;
  for (size_t i = 0; i + 3 < shown.size(); i += 4) {
    if (memcmp(&shown[i], &plain[i], 3) != 0 && SameHue(&shown[i], kModelColour, kModelChromaTolerance)) {
      ++model_pixels;
    }
  }
  vitrel::Vector3f centre;
  ASSERT_TRUE(camera->worldToScreen(vitrel::Vector3d(at.x, at.y, 0.0), centre));
  ASSERT_TRUE(centre.x >= 0 && centre.y >= 0 && centre.x < kSide && centre.y < kSide);
  const size_t probe = (static_cast<size_t>(centre.y) * kSide + static_cast<size_t>(centre.x)) * 4;
  EXPECT_GE(model_pixels, kModelMinPixels) << "the model's colour is not in the frame";
  EXPECT_LT(static_cast<double>(model_pixels), kModelMaxShare * kSide * kSide)
      << "the frame is in the model's colour: " << model_pixels << " pixels";
  EXPECT_TRUE(SameHue(&shown[probe], kModelColour, kModelChromaTolerance))
      << "at the model's place: " << static_cast<int>(shown[probe]) << "," << static_cast<int>(shown[probe + 1]) << ","
      << static_cast<int>(shown[probe + 2]);
}

// The skinned bar placed by longitude and latitude (the model's lon/lat
// mode, its scale in metres) stands at the map point they name: the view's
// camera shows the bar's colour at the screen point of that point's world
// position, first at the city's anchor, then after each move (a new
// position, which the entity takes as its render parameters) at the new
// point, and the point it left shows the map again.
TEST_F(CityOverlaySceneTest, AModelPlacedByLonLatStandsAtItsMapPointAndFollowsItsMoves) {
  CZvMapCameraControl* camera = cityview::LookAtAnchorPitched(view_, kZoom, kPitch);
  view_.Frame(true);
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [this] { return cityview::BuildingsSettled(view_); }));
  const std::vector<uint8_t> plain = cityview::DrawCalmFrames(view_);
  ASSERT_EQ(plain.size(), static_cast<size_t>(kSide) * kSide * 4);

  vitrel::SmartPtr<maco::ModelApiFactory> factory = maco::FindModelApiFactory(view_.render());
  ASSERT_TRUE(factory) << "the view's custom scene serves no model objects";
  model_ = factory->CreateModelApi();
  ASSERT_NE(model_, nullptr);
  const std::string gltf = model_fixture::MakeSkinnedGltf(model_fixture::SkinnedGltfForm::kPlain);
  model_fixture::DatSegmentSpec segment;
  segment.name = md::kSegmentGltf;
  segment.payload.assign(gltf.begin(), gltf.end());
  std::vector<uint8_t> container = model_fixture::MakeDat({segment});
  vitrel::DataBlock block(vitrel::kDataBlockBorrow);
  block.SetData(container.data(), static_cast<uint32_t>(container.size()), vitrel::kDataBlockBorrow);
  ASSERT_TRUE(model_->SetData("city_lonlat_bar", block));
  model_->SetCoordMode(maco::kModelCoordLonLat, vitrel::Vector3d(0.0, 0.0, 0.0));
  // Metres: the same size on the screen as the world-unit bar.
  const float metres = static_cast<float>(kModelScale / maco::kModelWorldUnitsPerMetre);
  model_->SetScale(vitrel::Vector3f{metres, metres, metres});

  FindOverlayScene();
  ASSERT_NE(scene_, nullptr);
  model_overlay_ = vitrel::MakeSmart<ModelOverlay>();
  model_overlay_->model = model_.get();
  model_overlay_->Attributes().setOverlayPriority(1000, 0);
  veld::MapOverlayWrap overlay =
      vitrel::MakeSmart<veld::MapOverlayProxy>(vitrel::SmartPtr<ModelOverlay>(model_overlay_).Detach());
  overlays_.push_back(overlay);
  store_.push_back(overlay);
  scene_->initOverlayScene(&mutex_, &overlays_, &store_);

  const cityview::Anchor& anchor = view_.anchor();
  // Degrees from the anchor: each place some 100 pixels from the others.
  const struct {
    const char* what;
    double east;
    double north;
  } places[] = {
      {"at the anchor", 0.0, 0.0},
      {"moved east", 0.0016, 0.0},
      {"moved west and north", -0.0014, 0.0006},
  };
  bool first = true;
  size_t left = 0;  // the probe of the place the model left
  for (const auto& place : places) {
    SCOPED_TRACE(place.what);
    const double lon = anchor.lon + place.east;
    const double lat = anchor.lat + place.north;
    model_->SetPosition(vitrel::Vector3d(lon, lat, 0.0));
    if (first) {
      ASSERT_TRUE(
          cityview::RunFramesUntil(view_, [this] { return model_->IsResourceReady() && model_overlay_->laidOut > 0; }))
          << "ready " << model_->IsResourceReady() << ", laid out " << model_overlay_->laidOut;
    }
    const std::vector<uint8_t> shown = cityview::DrawCalmFrames(view_);
    ASSERT_EQ(shown.size(), plain.size());
    double x = 0.0;
    double y = 0.0;
    veld::LonLatToPixel20(lon, lat, x, y);
    vitrel::Vector3f screen;
    ASSERT_TRUE(camera->worldToScreen(vitrel::Vector3d(x, y, 0.0), screen));
    ASSERT_TRUE(screen.x >= 0 && screen.y >= 0 && screen.x < kSide && screen.y < kSide) << screen.x << ", " << screen.y;
    const size_t probe = (static_cast<size_t>(screen.y) * kSide + static_cast<size_t>(screen.x)) * 4;
    EXPECT_TRUE(SameHue(&shown[probe], kModelColour, kModelChromaTolerance))
        << "at " << screen.x << ", " << screen.y << ": " << static_cast<int>(shown[probe]) << ","
        << static_cast<int>(shown[probe + 1]) << "," << static_cast<int>(shown[probe + 2]);
    if (!first) {
      EXPECT_EQ(0, memcmp(&shown[left], &plain[left], 3)) << "the place the model left shows the map again";
    }
    first = false;
    left = probe;
  }
}

}  // namespace
}  // namespace city_overlay_scene
