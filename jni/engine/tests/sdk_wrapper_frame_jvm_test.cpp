// Whole frames of a map made through the SDK map-engine wrapper with a real
// VM, as an app makes it: the engine started with a data folder and the
// map service's hosts on a loopback tile server the test starts (the
// fixture city's tiles, the hill's DEM), the map made by the creation
// native as a wrapper map, the app's Java engine object as its callback,
// the app's Java terrain tile provider downloading the DEM, its sky faces
// as Java bitmaps and its overlay layer's line images. Every frame runs
// through the render native; the provider's answers reach the engine
// through the overlay layer's "finishTileReqTask" call on the GL thread.
// The read-back frame is checked and compared with a checked-in reference.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OrvoCommon/core/gl_overlay_dispatcher.h"
#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/screen/gl_sprite_items.h"
#include "OrvoCommon/screen/gl_sprite_overlay.h"
#include "OrvoCommon/style/gl_overlay_image_cache.h"
#include "OrvoCommon/style/poi_icon_style.h"
#include "OrvoCommon/tile/gl_contour_line_layer.h"
#include "OrvoCommon/tile/gl_tile_overlay.h"
#include "app/geo_conversions.h"
#include "com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer.h"
#include "com_tessarin_base_qx_tarn_GLMapEngine.h"
#include "devkit/egl/egl_headless.h"
#include "devkit/egl/png_writer.h"
#include "devkit/egl/tests/reference_image.h"
#include "devkit/fixture/bmd_encoder.h"
#include "devkit/fixture/fixture_city.h"
#include "devkit/fixture/fixture_city_lonlat.h"
#include "devkit/fixture/fixture_dem.h"
#include "devkit/jvm/test_jvm.h"
#include "devkit/tile_server/host_network_proxy.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "engine/orvo_engine_app.h"
#include "engine/orvo_engine_handle.h"
#include "engine/sdk/orvo_sdk_map_engine.h"
#include "engine/sdk/terrain_map_texture_manager.h"
#include "engine/veld_orvo_engine.h"
#include "jni/engine/library_load.h"
#include "jni/engine/native_engines.h"
#include "jni/engine/tests/sdk_wrapper_jvm_support.h"
#include "map_data/bmd/bmd_constants.h"
#include "map_data/bmd/tile_envelope.h"
#include "network/network_constants.h"
#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"
#include "qtk/grid_key.h"
#include "qtk/tests/temp_dir.h"

namespace orvo_jni {
namespace {

using namespace wrapper_jvm;

constexpr char kTerrainProvider[] = "com/tessarin/base/hostkit/LoopbackTerrainProvider";
constexpr char kLayerClass[] = "com/tessarin/base/hostkit/SolidLineImageLayer";

// The app's map textures the wrapper draws itself (type 4), next to its
// elevation source.
constexpr int32_t kTextureSourceId = 2;
constexpr int32_t kTextureSourceType = 4;
// The fixture city (its seed and its finest tiles) and the data folders of
// the engine's start, as an app names them.
constexpr uint64_t kCitySeed = 23;
constexpr int32_t kCityMaxLevel = 15;
constexpr char kDataPaths[] = "<data>./map/</data>";
// The overlay id the app's answers name (any id of the app's but the
// terrain overlay's).
constexpr char kAnswerOverlayId[] = "app-terrain";
// The app's sky: its colour straight up and at the horizon, 0xRRGGBB; a
// violet blue, redder than it is green, unlike the map style's water.
constexpr jint kSkyZenithRgb = 0x5032C8;
constexpr jint kSkyHorizonRgb = 0xBEAAF0;
constexpr jint kSkyFaceSide = 64;
// The camera over the fixture city's tile.
constexpr float kTiltedZoom = 13.0f;
constexpr float kTiltedPitch = 60.0f;
// The sprites' signature: FNV-1a over the drawn items, bounds in quarter
// pixels.
constexpr uint64_t kSignatureBasis = 1469598103934665603ull;
constexpr uint64_t kSignaturePrime = 1099511628211ull;
constexpr double kSignatureSteps = 4.0;
// The height lines' grey (their colour over the white line image), the
// share of the frame they cover at least, and the rows at the top where the
// sky shows above the far hills.
constexpr int kContourGrey = 0x88;
constexpr int kContourGreyTolerance = 24;
constexpr int kMinContourPixels = 2000;
constexpr int kSkyRows = 8;
// The default day style's park, water and main-road fill, 0xRRGGBB, the
// tolerance of a feature's pixel, and the pixels of each the nearest band's
// map texture shows at least (the city's tile lies near its lower edge:
// its park, river and main roads cover some thousands there).
constexpr uint32_t kParkColour = 0xCDE8C4;
constexpr uint32_t kWaterColour = 0xA8D4F5;
constexpr uint32_t kMainRoadFillColour = 0xFFFFFF;
constexpr int kStyleColourTolerance = 3;
constexpr int kMinCityFeaturePixels = 1000;
// The city's tile coarsest in the fixture lies this many levels above the
// city's own: the served anchor shares as many low bits of column and row
// with the city's tile, so every coarser tile keeps the city in its place.
constexpr int32_t kCoarseLevelBits = bmd::kCityLevel - bmd::kFixtureMinLevel;
// The coarser POI tiles the frame's views ask (their levels) and the level
// their points show from: the views of a zoom-13 frame lie at 12.5, 11.5
// and 9.5.
constexpr int32_t kCoarsePoiMinLevel = 8;
constexpr int32_t kCoarsePoiMaxLevel = bmd::kLonLatAnchorLevel - 1;
constexpr float kCoarsePoiShownFrom = 9.0f;
constexpr double kDegreesAround = 360.0;
constexpr double kHalfTile = 0.5;
// The app's POI icons: a magenta square of this side.
constexpr int32_t kPoiIconSide = 12;
constexpr uint8_t kPoiIconRgba[4] = {255, 0, 255, 255};
// The flat frame over the city: not square, its sides unlike the inner
// view's own; the zoom shows the city's park about 220 pixels wide, the
// camera stands east and south of its middle (shares of its sides); how far the park's edges may stand from where the
// wrapper's camera puts them (the main roads round its block cover its
// edges by half their width); the frames the park's pixels must stay the
// same to count as settled.
constexpr int32_t kFlatWidth = 512;
constexpr int32_t kFlatHeight = 384;
constexpr float kFlatZoom = 12.8f;
constexpr double kFlatCameraEast = 0.3;
constexpr double kFlatCameraSouth = 0.2;
constexpr double kParkEdgeTolerance = 4.0;
constexpr int kSettledFrames = 3;
// The host's clear colour in the flat frame (the map draws none of it).
constexpr uint8_t kHostClearRgba[4] = {255, 0, 255, 255};

// The longitude/latitude tile the city is served under: the one nearest
// the fixture's anchor whose low column and row bits are the city tile's,
// so that the coarser tiles (the levels a zoom-13 frame's views ask) are
// served too.
bmd::LonLatAnchor CoarseLevelsAnchor() {
  const bmd::LonLatAnchor fixture = bmd::CityLonLatAnchor();
  constexpr int32_t kStride = 1 << kCoarseLevelBits;
  const auto nearest = [](int32_t at, int32_t low) {
    const int32_t below = (at & ~(kStride - 1)) | (low & (kStride - 1));
    const int32_t above = below + kStride;
    return at - below <= above - at ? below : above;
  };
  bmd::LonLatAnchor anchor;
  anchor.x = nearest(fixture.x, static_cast<int32_t>(bmd::kCityColumn14));
  anchor.y = nearest(fixture.y, static_cast<int32_t>(bmd::kCityRow14));
  // The tile's centre, as the fixture's anchor has it.
  const double tiles = ldexp(1.0, bmd::kLonLatAnchorLevel);
  anchor.lon = (anchor.x + kHalfTile) * (kDegreesAround / tiles) - kDegreesAround / 2;
  anchor.lat = kDegreesAround / 4 - (anchor.y + kHalfTile) * (kDegreesAround / 2 / tiles);
  return anchor;
}

// The city's points (POIs and area names) of the anchor's POI tile also in
// each coarser POI tile over it, placed where they lie, under styles shown
// from kCoarsePoiShownFrom (the fixture's POI tiles start at the anchor's
// level and show from two levels deeper). False when a tile does not
// decode or encode.
bool AddCoarsePoiTiles(const bmd::LonLatAnchor& anchor, host_network::LoopbackTileSet* pois) {
  auto found = pois->find(qtk::MakeGridKey(bmd::kLonLatAnchorLevel, anchor.x, anchor.y));
  if (found == pois->end()) return false;
  bmd::TileResponse response;
  if (!bmd::DecodeResponse(reinterpret_cast<const uint8_t*>(found->second.data()), found->second.size(), &response) ||
      response.blobs.size() != 1) {
    return false;
  }
  bmd::TileData city;
  if (bmd::DecodeTile(response.blobs[0].main, response.blobs[0].names, &city) != bmd::kResultOk) return false;
  for (int32_t level = kCoarsePoiMinLevel; level <= kCoarsePoiMaxLevel; ++level) {
    const int32_t up = bmd::kLonLatAnchorLevel - level;
    const int32_t x = anchor.x >> up;
    const int32_t y = anchor.y >> up;
    const int64_t left = int64_t{anchor.x - (x << up)} * bmd::kTileExtent;
    const int64_t top = int64_t{anchor.y - (y << up)} * bmd::kTileExtent;
    bmd::TileData tile;
    tile.names = city.names;
    for (bmd::StyleGroup<bmd::PointData> group : city.points) {
      group.style.min_level = kCoarsePoiShownFrom;
      group.style.level = static_cast<uint8_t>(kCoarsePoiShownFrom);
      for (bmd::PointData& point : group.features) {
        point.p.x = static_cast<int32_t>((left + point.p.x) >> up);
        point.p.y = static_cast<int32_t>((top + point.p.y) >> up);
        point.p.alt_x = static_cast<int32_t>((left + point.p.alt_x) >> up);
        point.p.alt_y = static_cast<int32_t>((top + point.p.alt_y) >> up);
      }
      tile.points.push_back(std::move(group));
    }
    bmd::TileResponse coarse;
    coarse.blobs.resize(1);
    coarse.blobs[0].key = qtk::MakeGridKey(level, x, y);
    coarse.blobs[0].data_type = response.blobs[0].data_type;
    coarse.blobs[0].version = response.blobs[0].version;
    std::string bytes;
    if (!bmd::EncodeTile(tile, &coarse.blobs[0].main) || !bmd::EncodeNames(tile.names, &coarse.blobs[0].names) ||
        !bmd::EncodeResponse(coarse, &bytes)) {
      return false;
    }
    (*pois)[coarse.blobs[0].key] = std::move(bytes);
  }
  return true;
}

// The app's icons: every one a magenta square.
class MagentaIcons : public GLHostIconSource {
 public:
  std::shared_ptr<GLOverlayImage> GetIconImage(const std::string&) override {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 4; ++i) pixels.insert(pixels.end(), std::begin(kPoiIconRgba), std::end(kPoiIconRgba));
    return orvo_common::MakeSharedImage(2, 2, pixels);
  }
};

// The app's POI style: for each category of `pois`, its icon at every
// level.
orvo_common::PoiIconStyleTable IconStylesFor(const PoiFeatureList& pois) {
  orvo_common::PoiIconStyleTable styles;
  for (const std::shared_ptr<const PoiFeature>& poi : pois) {
    const uint64_t key = orvo_common::poiCategoryKey(poi->type, poi->subtype);
    if (styles.count(key) != 0) continue;
    auto style = std::make_shared<orvo_common::PoiIconStyleEntry>();
    style->mainKey = poi->type;
    style->subKey = poi->subtype;
    orvo_common::PoiIconStyle icon;
    icon.iconId = 1;
    icon.iconName = "poi";
    icon.iconWidth = icon.iconHeight = kPoiIconSide;
    icon.iconBaseSize = orvo_common::kPoiIconBaseSize;
    style->styles.push_back(icon);
    style->zoomIndex.fill(0);
    styles[key] = style;
  }
  return styles;
}

bool IsPoiIcon(const uint8_t* p) { return std::equal(std::begin(kPoiIconRgba), std::end(kPoiIconRgba), p); }

class SdkWrapperFrameJvmTest : public SdkWrapperJvmTest {
 protected:
  SdkWrapperFrameJvmTest() : SdkWrapperJvmTest(kFrameSide) {}

  void TearDown() override {
    if (layer_ != nullptr) {
      Java_com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer_nativeDestroy(env_, layer_);
    }
    // The map goes on the thread of its context.
    if (map_ != 0) Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeDestroy(env_, nullptr, map_);
    if (provider_ != nullptr) Call(provider_, "close", "()V");
    if (iconsSwapped_) SetGLHostIconSource(previousIcons_);
    network_.reset();
    server_.stop();
    SdkWrapperJvmTest::TearDown();
  }

  // The loopback tile server: the fixture city's base-map and POI tiles in
  // the map service's tile path, and the fixture hill's DEM PNG for every
  // elevation tile.
  void ServeCityAndDem() {
    bmd::LonLatSetOptions levels;
    levels.placedOnly = true;
    levels.maxLevel = kCityMaxLevel;
    host_network::LoopbackTileSet base;
    host_network::LoopbackTileSet pois;
    const bmd::LonLatAnchor anchor = CoarseLevelsAnchor();
    ASSERT_TRUE(bmd::MakeLonLatTileSet(kCitySeed, anchor, bmd::MakeFixtureTileSet, &base, levels));
    ASSERT_TRUE(bmd::MakeLonLatTileSet(kCitySeed, anchor, bmd::MakeFixturePoiTileSet, &pois, levels));
    for (int32_t level = kCoarsePoiMinLevel; level < bmd::kLonLatAnchorLevel; ++level) {
      const int32_t up = bmd::kLonLatAnchorLevel - level;
      ASSERT_EQ(1u, base.count(qtk::MakeGridKey(level, anchor.x >> up, anchor.y >> up))) << "base tile " << level;
    }
    ASSERT_TRUE(AddCoarsePoiTiles(anchor, &pois));
    server_.setTileSet(std::move(base));
    server_.setTileSet(static_cast<int>(bmd::kDataTypePoi), std::move(pois));
    const std::vector<uint8_t> pixels = bmd::MakeFixtureDemPixels(kDemSide);
    std::string png;
    ASSERT_TRUE(devkit::EncodePngRgba(pixels.data(), kDemSide, kDemSide, size_t{kDemSide} * 4,
                                      devkit::PngRowOrder::kTopDown, &png));
    host_network::LoopbackRoute route;
    route.body = png;
    route.contentType = "image/png";
    server_.setRoute(kDemPath, route);
    ASSERT_TRUE(server_.start());
  }

  // The engine starts as an app starts it: its data folder and the map
  // service's hosts on the loopback server; the host's network performs
  // the engine's requests.
  void StartEngine() {
    const std::string root = dataDir_.path();
    const std::string base = server_.baseUrl() + "/";
    auto text = [this](const std::string& value) { return env_->NewStringUTF(value.c_str()); };
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeInitParam(
        env_, nullptr, text(root), text(kDataPaths), text(root + "/cache/"), text(""), text(""), text(base),
        text(server_.baseUrl()), text(base), text(base), text(base), 0, 0, nullptr);
    ASSERT_NE(nullptr, OrvoEngineApp::GetInstance()->getHub());
    ASSERT_NE(nullptr, lbs::network::getOrvoNetworkService());
    lbs::network::NetworkServiceManager* relay = lbs::network::NetworkServiceManager::instance();
    relay->registerRoute(base + lbs::network::kBaseMapTileMarker + "/", lbs::network::getOrvoNetworkService());
    relay->setHost(lbs::network::kHostKeyHttpRender, base);
    network_ = std::make_unique<host_network::InstalledHostNetwork>();
  }

  // The app's Java engine object with its terrain provider and sky faces.
  jobject MakeJavaEngine() {
    jobject engine = NewObject(kRecordingEngine);
    jclass providerClass = env_->FindClass(kTerrainProvider);
    jstring base = env_->NewStringUTF((server_.baseUrl() + kDemPath).c_str());
    provider_ = env_->NewObject(
        providerClass, env_->GetMethodID(providerClass, "<init>", "(Ljava/lang/String;IIIIII)V"), base,
        kElevationSourceId, kElevationSourceType, kTextureSourceId, kTextureSourceType, kSourceMinZoom, kSourceMaxZoom);
    EXPECT_FALSE(env_->ExceptionCheck());
    SetObject(engine, "tileProvider", "Lcom/tessarin/base/qx/tarn/bean/TileProviderInner;", provider_);
    jobject faces = env_->CallStaticObjectMethod(
        providerClass, env_->GetStaticMethodID(providerClass, "skyFaces", "(III)Ljava/util/List;"), kSkyFaceSide,
        kSkyZenithRgb, kSkyHorizonRgb);
    EXPECT_FALSE(env_->ExceptionCheck());
    SetObject(engine, "skyBoxImages", "Ljava/util/List;", faces);
    return engine;
  }

  // The map of the wrapper's kind through the creation native, then the
  // natives an app calls: the Java callback, the contour switch and the
  // view.
  void MakeWrapperMap(jobject javaEngine, bool contours, int32_t width = kFrameSide, int32_t height = kFrameSide) {
    map_ = Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeCreateOrvoInstance(env_, nullptr, kWrapperHolderKind,
                                                                               JNI_FALSE, 1.0f, 1.0f, 160.0f);
    ASSERT_NE(0, map_);
    wrapper_ = dynamic_cast<OrvoSdkMapEngine*>(OrvoEngineHandle::GetEngine(useNativeEngine(map_).handle));
    ASSERT_NE(nullptr, wrapper_);
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeInitOrvoEngineCallback(env_, nullptr, map_, javaEngine);
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeInitContourLineOptions(env_, nullptr, map_,
                                                                            contours ? JNI_TRUE : JNI_FALSE);
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeCreateOrvoEngineWithFrame(env_, nullptr, map_, kEngineId, 0, 0,
                                                                               width, height, width, height, 2);
    // The app's overlay layer on the map, through which its answers go.
    layer_ = NewObject(kLayerClass);
    ASSERT_NE(nullptr, layer_);
    Java_com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer_nativeCreate(env_, layer_, map_);
  }

  // One frame through the render natives, after the app answered the tiles
  // downloaded since the last one (an app without a terrain provider has
  // none to answer).
  void Frame() {
    if (provider_ != nullptr) ASSERT_TRUE(AnswerDownloadedTiles(env_, layer_, provider_, kAnswerOverlayId));
    glViewport(0, 0, kFrameSide, kFrameSide);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeRenderOrvo(env_, nullptr, map_, kEngineId);
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativePostRenderOrvo(env_, nullptr, map_, kEngineId);
  }

  // Whether the scene settled after a frame: every elevation tile asked for
  // was answered, every terrain tile in view shows its own elevation (a
  // tile still on its parent's grid draws and lifts the sprites elsewhere),
  // every height-line tile in view is built, and the frame drew the same
  // sprites as the one before it.
  bool Settled() {
    GLOverlayDispatcher* dispatcher = wrapper_->Dispatcher();
    const uint64_t sprites = SpriteSignature(*dispatcher->Sprites());
    const bool sameSprites = sprites == lastSprites_;
    lastSprites_ = sprites;
    if (IntCall(provider_, "answered") == 0 || IntCall(provider_, "waiting") != 0 || !sameSprites) return false;
    auto* terrain = dynamic_cast<TerrainTileOverlay*>(dispatcher->TerrainOverlay());
    auto* contours = dynamic_cast<ContourLineLayerRenderer*>(dispatcher->ContourLayer());
    if (terrain == nullptr || contours == nullptr) return false;
    const std::vector<std::shared_ptr<GLStandardTile>> tiles = terrain->ActiveTiles();
    const std::vector<std::shared_ptr<GLStandardTile>> lines = contours->ActiveTiles();
    if (tiles.empty() || lines.empty()) return false;
    for (const std::shared_ptr<GLStandardTile>& tile : tiles) {
      if (!tile->IsReady()) return false;
    }
    for (const std::shared_ptr<GLStandardTile>& tile : lines) {
      if (!tile->IsBuilt()) return false;
    }
    return true;
  }
  // What the sprites drew: each item's POI and bounds.
  static uint64_t SpriteSignature(const GLSpriteOverlay& sprites) {
    uint64_t signature = kSignatureBasis;
    auto mix = [&signature](uint64_t v) { signature = (signature ^ v) * kSignaturePrime; };
    for (const GLSpriteItem* item : sprites.DrawnItems()) {
      mix(item->GetFeature() != nullptr ? item->GetFeature()->key : 0);
      const SpriteRect& b = item->GetBounds();
      for (double v : {b.x, b.y, b.width, b.height}) mix(static_cast<uint64_t>(llround(v * kSignatureSteps)));
    }
    return signature;
  }

  // Frames until the scene settled (the downloads and the line builds run
  // on other threads), then a few more; false when it never did.
  bool RenderUntilSettled() {
    bool settled = false;
    for (int frame = 0; frame < kMaxFrames && !settled; ++frame) {
      Frame();
      settled = Settled();
      if (!settled) std::this_thread::yield();
    }
    for (int frame = 0; frame < kFramesAfterSettling; ++frame) Frame();
    return settled;
  }

  // The frame read back, top row first.
  std::vector<uint8_t> ReadFrame() {
    std::vector<uint8_t> bottomUp(size_t{kFrameSide} * kFrameSide * 4);
    glReadPixels(0, 0, kFrameSide, kFrameSide, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<uint8_t> image(bottomUp.size());
    const size_t row = size_t{kFrameSide} * 4;
    for (int y = 0; y < kFrameSide; ++y) {
      std::copy(bottomUp.begin() + static_cast<std::ptrdiff_t>(y * row),
                bottomUp.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                image.begin() + static_cast<std::ptrdiff_t>((kFrameSide - 1 - y) * row));
    }
    return image;
  }

  void ExpectReference(const std::vector<uint8_t>& image, const std::string& name) {
    // The frame itself for a look, where one is asked for.
    if (const char* out = getenv("ORVO_TEST_IMAGE_DIR")) {
      devkit::WritePngRgba((std::string(out) + "/" + name).c_str(), image.data(), kFrameSide, kFrameSide,
                           size_t{kFrameSide} * 4, devkit::PngRowOrder::kTopDown);
    }
    bool matches = false;
    const devkit::testing::ImageComparison result = devkit::testing::CompareWithReference(
        image, kFrameSide, kFrameSide, std::string(JNI_ENGINE_TEST_DATA_DIR) + "/" + name, kChannelTolerance,
        kMaxDifferingShare, std::string(JNI_ENGINE_TEST_OUTPUT_DIR) + "/diff_" + name, &matches);
    EXPECT_TRUE(result.reference_read) << name;
    EXPECT_TRUE(matches) << result.differing << " of " << result.total << " pixels differ; diff " << result.diff_path;
  }

  qtk_test::TempDir dataDir_{"sdk-wrapper-frame"};
  host_network::LoopbackTileServer server_;
  std::unique_ptr<host_network::InstalledHostNetwork> network_;
  jlong map_ = 0;
  OrvoSdkMapEngine* wrapper_ = nullptr;
  jobject provider_ = nullptr;
  jobject layer_ = nullptr;
  uint64_t lastSprites_ = 0;
  // The app's POI styles (the sprites keep a pointer) and the host's icon
  // service the test's icons stood in for.
  orvo_common::PoiIconStyleTable poiStyles_;
  std::shared_ptr<GLHostIconSource> previousIcons_;
  bool iconsSwapped_ = false;
};

// Whether a pixel (RGBA) is the app's sky: bluer than it is red, lighter
// than the horizon's colour less a margin, and no greener than it is red
// (the style's water, light blue too, is greener).
bool IsSky(const uint8_t* p) {
  constexpr int kSkyBlueOverRed = 40;
  constexpr int kSkyMinBlue = 180;
  return p[3] == 255 && p[2] >= kSkyMinBlue && p[2] >= p[0] + kSkyBlueOverRed && p[0] >= p[1];
}

// A pixel of the height lines: grey.
bool IsContour(const uint8_t* p) {
  return p[3] == 255 && p[0] == p[1] && p[1] == p[2] && std::abs(p[0] - kContourGrey) <= kContourGreyTolerance;
}

// The pixels of one of the wrapper's map textures, read through a frame
// buffer of their own (bottom row first); empty when it cannot be read.
std::vector<uint8_t> ReadMapTexture(const GLTexture& texture, int* width, int* height) {
  double w = 0.0, h = 0.0;
  texture.GetSize(&w, &h);
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  if (*width <= 0 || *height <= 0) return {};
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, static_cast<GLuint>(texture.glName()), 0);
  std::vector<uint8_t> pixels;
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    pixels.resize(static_cast<size_t>(*width) * *height * 4);
    glReadPixels(0, 0, *width, *height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  }
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
  glDeleteFramebuffers(1, &framebuffer);
  return pixels;
}

// Whether an RGBA pixel is the style colour 0xRRGGBB within the tolerance.
bool IsStyleColour(const uint8_t* p, uint32_t rgb) {
  const int channels[3] = {static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
                           static_cast<int>(rgb & 0xFF)};
  for (int c = 0; c < 3; ++c) {
    if (std::abs(p[c] - channels[c]) > kStyleColourTolerance) return false;
  }
  return p[3] == 255;
}

// Tilted over the fixture city, an app's whole map: the engine started
// with its data folder and the map service on loopback, the map made by the
// creation native as a wrapper map, the app's Java terrain provider with
// the hill's DEM over loopback, its sky faces and its line images. The
// terrain reaches the frame's lower edge (the ground near the camera rises
// above the plane under it), the height lines of zoom 13 lie over it at
// the wrapper's camera, the sky shows above the far hills and nowhere
// below them.
TEST_F(SdkWrapperFrameJvmTest, TheTiltedFrameDrawsTheAppsTerrainUnderItsSky) {
  ServeCityAndDem();
  StartEngine();
  jobject javaEngine = MakeJavaEngine();
  ASSERT_NE(nullptr, javaEngine);
  MakeWrapperMap(javaEngine, true);
  ASSERT_NE(nullptr, wrapper_);
  orvo_app::MapStateAccessor* state = wrapper_->getCurrentMapState(kEngineId);
  ASSERT_NE(nullptr, state);
  const bmd::LonLatAnchor anchor = CoarseLevelsAnchor();
  const orvo_app::P20Point centre = orvo_app::LonLatToP20(anchor.lat, anchor.lon);
  state->setMapCenter(centre.x, centre.y);
  state->setMapZoomer(kTiltedZoom);
  state->setCameraDegree(kTiltedPitch);
  ASSERT_TRUE(RenderUntilSettled()) << IntCall(provider_, "answered") << " answered, " << IntCall(provider_, "waiting")
                                    << " waiting";
  EXPECT_EQ(0, IntCall(provider_, "failed"));
  GLOverlayDispatcher* dispatcher = wrapper_->Dispatcher();
  EXPECT_NE(nullptr, dispatcher->SkyBox()) << "the sky box of the app's faces";
  auto* contours = dynamic_cast<ContourLineLayerRenderer*>(dispatcher->ContourLayer());
  ASSERT_NE(nullptr, contours);
  EXPECT_EQ(dispatcher->OwnContainer()->GetMapContext(), contours->GetMapContext()) << "the wrapper's camera";
  EXPECT_GT(contours->DrawnTiles(), 0);
  // The inner map asked the map service for the city's tiles.
  size_t cityTiles = 0;
  for (const host_network::LoopbackRequest& request : server_.requests()) {
    cityTiles += request.path.find(lbs::network::kBaseMapTileMarker) != std::string::npos ? 1 : 0;
  }
  EXPECT_GT(cityTiles, 0u) << "the city's tiles over loopback";
  // The nearest band's map texture (the first) shows the city's park,
  // water and main roads in the style's colours, not only the ground.
  ASSERT_FALSE(wrapper_->MapTextureManager()->Textures().empty());
  const struct {
    const char* name;
    uint32_t colour;
  } features[] = {{"park", kParkColour}, {"water", kWaterColour}, {"main road", kMainRoadFillColour}};
  int textureWidth = 0, textureHeight = 0;
  std::vector<uint8_t> drape;
  // The texture is a frame of the inner map, whose city tiles come over
  // their own requests: on a loaded machine they can land a few frames
  // after the terrain has settled, so the frames go on until the texture
  // shows every feature (or the frame budget ends and the checks below say
  // which is missing).
  auto drapeShowsTheCity = [&] {
    drape = ReadMapTexture(*wrapper_->MapTextureManager()->Textures().front(), &textureWidth, &textureHeight);
    for (const auto& feature : features) {
      int pixels = 0;
      for (size_t p = 0; p < drape.size(); p += 4) pixels += IsStyleColour(&drape[p], feature.colour) ? 1 : 0;
      if (pixels < kMinCityFeaturePixels) return false;
    }
    return true;
  };
  for (int frame = 0; frame < kMaxFrames && !drapeShowsTheCity(); ++frame) Frame();
  ASSERT_FALSE(drape.empty()) << "the nearest band's map texture";
  for (const auto& feature : features) {
    int pixels = 0;
    for (size_t p = 0; p < drape.size(); p += 4) pixels += IsStyleColour(&drape[p], feature.colour) ? 1 : 0;
    EXPECT_GE(pixels, kMinCityFeaturePixels)
        << feature.name << " in the " << textureWidth << "x" << textureHeight << " map texture";
  }
  float altitude = 0.0f;
  EXPECT_TRUE(wrapper_->getTerrainElevation(&altitude, centre.x, centre.y, 0));
  EXPECT_GT(altitude, bmd::kFixtureDemBaseMetres / 2) << "the hill under the centre";

  // The city's POIs in the tiles under the nearest band's view, shown at
  // its zoom (the frame's views ask tiles coarser than the fixture's POI
  // tiles).
  const std::vector<TerrainView>& views = wrapper_->MapTextureManager()->TerrainViews();
  ASSERT_FALSE(views.empty());
  PoiFeatureList pois;
  EXPECT_TRUE(wrapper_->getInnerEngine()->QueryPoiFeatures(&pois, views.front().tileKeys)) << "the band's POI tiles";
  EXPECT_FALSE(pois.empty());
  for (const std::shared_ptr<const PoiFeature>& poi : pois) {
    EXPECT_LE(poi->minZoom, floorf(views.front().zoom)) << "a POI shown at the band's zoom";
  }

  // With the app's icons for those POIs' categories the sprites stand on
  // the terrain where their POIs project.
  poiStyles_ = IconStylesFor(pois);
  previousIcons_ = GetGLHostIconSource();
  iconsSwapped_ = true;
  SetGLHostIconSource(std::make_shared<MagentaIcons>());
  dispatcher->Sprites()->SetPoiStyles(&poiStyles_);
  ASSERT_TRUE(RenderUntilSettled()) << "the sprites settle";
  const std::vector<uint8_t> image = ReadFrame();
  const std::vector<GLSpriteItem*>& drawn = dispatcher->Sprites()->DrawnItems();
  EXPECT_FALSE(drawn.empty()) << "sprites of the band's POIs";
  int onScreen = 0;
  int iconsOnTheirPoints = 0;
  for (const GLSpriteItem* item : drawn) {
    const PoiFeature* poi = item->GetFeature().get();
    ASSERT_NE(nullptr, poi);
    float ground = 0.0f;
    ASSERT_TRUE(wrapper_->getTerrainElevation(&ground, poi->x, poi->y, 0)) << poi->name;
    float sx = 0.0f, sy = 0.0f;
    wrapper_->p20ToScreenPoint(poi->x, poi->y, ground, &sx, &sy);
    const SpriteRect& b = item->GetBounds();
    SCOPED_TRACE(poi->name);
    EXPECT_EQ(kPoiIconSide, llround(b.width));
    EXPECT_EQ(kPoiIconSide, llround(b.height));
    // The icon's middle is on its POI's projection.
    EXPECT_NEAR(sx, b.x + b.width / 2, 1.0);
    EXPECT_NEAR(sy, b.y + b.height / 2, 1.0);
    const int cx = static_cast<int>(b.x + b.width / 2);
    const int cy = static_cast<int>(b.y + b.height / 2);
    // Items beyond the frame's sides are laid out too.
    if (cx < 0 || cy < 0 || cx >= kFrameSide || cy >= kFrameSide) continue;
    ++onScreen;
    iconsOnTheirPoints += IsPoiIcon(&image[(static_cast<size_t>(cy) * kFrameSide + cx) * 4]) ? 1 : 0;
  }
  EXPECT_GT(onScreen, 0) << "sprites in the frame";
  EXPECT_EQ(onScreen, iconsOnTheirPoints) << "an icon's pixels at each sprite in the frame";
  int contourPixels = 0;
  int skyBelow = 0;
  int skyOnTop = 0;
  for (int y = 0; y < kFrameSide; ++y) {
    for (int x = 0; x < kFrameSide; ++x) {
      const uint8_t* p = &image[(static_cast<size_t>(y) * kFrameSide + x) * 4];
      contourPixels += IsContour(p) ? 1 : 0;
      if (y >= kFrameSide / 2) skyBelow += IsSky(p) ? 1 : 0;
      if (y < kSkyRows) skyOnTop += IsSky(p) ? 1 : 0;
    }
  }
  EXPECT_GE(contourPixels, kMinContourPixels) << "the height lines";
  EXPECT_EQ(0, skyBelow) << "sky pixels in the lower half, where the terrain lies";
  EXPECT_GT(skyOnTop, kFrameSide * kSkyRows / 2) << "the sky above the far hills";
  ExpectReference(image, "sdk_wrapper_tilted_terrain.png");
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// Where a point of the fixture city (world units of its world-grid tile)
// lies on the map: at the same place of the longitude/latitude tile the
// city's tile is served as (tile contents are tile-relative).
orvo_app::P20Point CityPointOnMap(const bmd::LonLatAnchor& anchor, const bmd::FixtureCity::Point& p) {
  const double span = ldexp(1.0, bmd::kWorldLevelBits - bmd::kCityLevel);
  const double fx = (static_cast<double>(p.x) - double{bmd::kCityColumn14} * span) / span;
  const double fy = (static_cast<double>(p.y) - double{bmd::kCityRow14} * span) / span;
  const double tiles = ldexp(1.0, bmd::kLonLatAnchorLevel);
  const double west = anchor.x * (kDegreesAround / tiles) - kDegreesAround / 2;
  const double north = kDegreesAround / 4 - anchor.y * (kDegreesAround / 2 / tiles);
  const orvo_app::P20Point nw = orvo_app::LonLatToP20(north, west);
  const orvo_app::P20Point se =
      orvo_app::LonLatToP20(north - kDegreesAround / 2 / tiles, west + kDegreesAround / tiles);
  orvo_app::P20Point out;
  out.x = nw.x + fx * (se.x - nw.x);
  out.y = nw.y + fy * (se.y - nw.y);
  return out;
}

// Flat over the fixture city, an app's map without map textures of its
// own, in a frame whose sides are not the inner view's 256: the inner map
// covers the whole frame, and its features stand where the wrapper's
// camera (the one the app's overlays and every camera query use) puts
// them: the city's park, off the frame's centre, lies within a few pixels
// of the rectangle its corners project to.
TEST_F(SdkWrapperFrameJvmTest, TheFlatFrameDrawsTheCityWhereTheWrappersCameraPutsIt) {
  ServeCityAndDem();
  StartEngine();
  jobject javaEngine = NewObject(kRecordingEngine);
  ASSERT_NE(nullptr, javaEngine);
  MakeWrapperMap(javaEngine, false, kFlatWidth, kFlatHeight);
  ASSERT_NE(nullptr, wrapper_);
  const OrvoSize2D size = wrapper_->getViewSize();
  ASSERT_EQ(kFlatWidth, size.width);
  ASSERT_EQ(kFlatHeight, size.height);
  orvo_app::MapStateAccessor* state = wrapper_->getCurrentMapState(kEngineId);
  ASSERT_NE(nullptr, state);
  // The camera east and south of the park's middle.
  const bmd::LonLatAnchor anchor = CoarseLevelsAnchor();
  const bmd::FixtureCity city(kCitySeed);
  const bmd::FixtureCity::Area* park = nullptr;
  for (const bmd::FixtureCity::Area& area : city.areas()) {
    if (area.name == "Central Park") park = &area;
  }
  ASSERT_NE(nullptr, park);
  std::vector<orvo_app::P20Point> ring;
  double west = 1e18, east = -1e18, north = 1e18, south = -1e18;
  for (const bmd::FixtureCity::Point& corner : park->ring) {
    ring.push_back(CityPointOnMap(anchor, corner));
    west = std::min(west, ring.back().x);
    east = std::max(east, ring.back().x);
    north = std::min(north, ring.back().y);
    south = std::max(south, ring.back().y);
  }
  state->setMapCenter((west + east) / 2 + (east - west) * kFlatCameraEast,
                      (north + south) / 2 + (south - north) * kFlatCameraSouth);
  state->setMapZoomer(kFlatZoom);
  state->setCameraDegree(0.0f);

  // Where the park's corners project.
  double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
  for (const orvo_app::P20Point& at : ring) {
    float sx = 0.0f, sy = 0.0f;
    wrapper_->p20ToScreenPoint(at.x, at.y, 0.0, &sx, &sy);
    left = std::min(left, double{sx});
    right = std::max(right, double{sx});
    top = std::min(top, double{sy});
    bottom = std::max(bottom, double{sy});
  }
  SCOPED_TRACE("park projected to x " + std::to_string(left) + ".." + std::to_string(right) + ", y " +
               std::to_string(top) + ".." + std::to_string(bottom));
  ASSERT_GE(left, 0.0);
  ASSERT_LE(right, double{kFlatWidth});
  ASSERT_GE(top, 0.0);
  ASSERT_LE(bottom, double{kFlatHeight});
  ASSERT_GT(std::max(fabs((left + right) / 2 - kFlatWidth / 2), fabs((top + bottom) / 2 - kFlatHeight / 2)),
            kFlatHeight / 8.0)
      << "the park lies off the frame's centre, so that a wrong scale moves it";

  // Frames (the host's frame over its clear colour) until the park's pixels
  // stayed the same a few frames running.
  std::vector<uint8_t> image(size_t{kFlatWidth} * kFlatHeight * 4);
  auto frame = [&] {
    glViewport(0, 0, kFrameSide, kFrameSide);
    glClearColor(kHostClearRgba[0] / 255.0f, kHostClearRgba[1] / 255.0f, kHostClearRgba[2] / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(0, 0, kFlatWidth, kFlatHeight);
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeRenderOrvo(env_, nullptr, map_, kEngineId);
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativePostRenderOrvo(env_, nullptr, map_, kEngineId);
    std::vector<uint8_t> bottomUp(image.size());
    glReadPixels(0, 0, kFlatWidth, kFlatHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    const size_t row = size_t{kFlatWidth} * 4;
    for (int y = 0; y < kFlatHeight; ++y) {
      std::copy(bottomUp.begin() + static_cast<std::ptrdiff_t>(y * row),
                bottomUp.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                image.begin() + static_cast<std::ptrdiff_t>((kFlatHeight - 1 - y) * row));
    }
  };
  struct Box {
    int left = kFlatWidth, right = -1, top = kFlatHeight, bottom = -1, pixels = 0;
    bool operator==(const Box& o) const {
      return left == o.left && right == o.right && top == o.top && bottom == o.bottom && pixels == o.pixels;
    }
  };
  auto parkBox = [&] {
    Box box;
    for (int y = 0; y < kFlatHeight; ++y) {
      for (int x = 0; x < kFlatWidth; ++x) {
        if (!IsStyleColour(&image[(static_cast<size_t>(y) * kFlatWidth + x) * 4], kParkColour)) continue;
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x + 1);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y + 1);
        ++box.pixels;
      }
    }
    return box;
  };
  Box box;
  int same = 0;
  for (int pass = 0; pass < kMaxFrames && same < kSettledFrames; ++pass) {
    frame();
    const Box now = parkBox();
    same = now.pixels > 0 && now == box ? same + 1 : 0;
    box = now;
    if (same < kSettledFrames) std::this_thread::yield();
  }
  if (const char* out = getenv("ORVO_TEST_IMAGE_DIR")) {
    devkit::WritePngRgba((std::string(out) + "/sdk_wrapper_flat_city.png").c_str(), image.data(), kFlatWidth,
                         kFlatHeight, size_t{kFlatWidth} * 4, devkit::PngRowOrder::kTopDown);
  }
  ASSERT_EQ(kSettledFrames, same) << "the park's pixels settle; " << box.pixels << " in the last frame";
  EXPECT_EQ(kSdkProviderModeNone, wrapper_->ProviderMode()) << "the app has no map textures of its own";

  int hostClear = 0;
  for (size_t p = 0; p < image.size(); p += 4)
    hostClear += std::equal(kHostClearRgba, kHostClearRgba + 4, &image[p]) ? 1 : 0;
  EXPECT_EQ(0, hostClear) << "pixels of the host's clear colour: the inner map covers the frame";
  // The park's pixels span the rectangle its corners project to.
  EXPECT_NEAR(left, box.left, kParkEdgeTolerance);
  EXPECT_NEAR(right, box.right, kParkEdgeTolerance);
  EXPECT_NEAR(top, box.top, kParkEdgeTolerance);
  EXPECT_NEAR(bottom, box.bottom, kParkEdgeTolerance);
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

}  // namespace
}  // namespace orvo_jni
