// The 3D point item: its own 3D position and offset, the business record
// and its publishing while drawn in range, display levels, the draw pass
// at the point or (in the ghost-draw state) at the 3D position, and the
// Lottie settings.
#include "overlay/point/map_3d_point_overlay_item.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stddef.h>
#include <string.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lottie/lottie_play_context.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/components/lottie/map_lottie_component.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "qtk/codec/tests/zip_fixtures.h"
#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"

namespace veld {
namespace point3d_test {
namespace {

using point_test::PointTestView;

constexpr int32_t kLayer0 = 10, kLayer1 = 11, kLayer2 = 12;

// Records what the items hand to the business-data facet.
class RecordingBusinessFacet : public CMapBusinessDataOperatorImpl {
 public:
  explicit RecordingBusinessFacet(IMapView* view) : CMapBusinessDataOperatorImpl(view) {}
  bool set(int32_t type, const void* valueIn, void*, IMapBusinessDataObserver*) override {
    if (type == MAP_BUSINESSDATA_ADD_POIFILTER) {
      const auto* r = static_cast<const Point3DBusinessRecord*>(valueIn);
      sent.emplace_back(type, std::string(r->name));
      published.push_back(*r);
    } else {
      sent.emplace_back(type, static_cast<const MsgDataPoiFilterRemove*>(valueIn)->name);
    }
    return true;
  }
  std::vector<std::pair<int32_t, std::string>> sent;
  std::vector<Point3DBusinessRecord> published;
};

class Point3DTestView : public PointTestView {
 public:
  Point3DTestView() : business(vitrel::MakeSmart<RecordingBusinessFacet>(this)) {}
  IInterfaceBase* getInterfaceInner(int32_t id) override {
    if (id != kFacetBusinessData) return PointTestView::getInterfaceInner(id);
    return vitrel::SmartPtr<IInterfaceBase>(business).Detach();
  }
  vitrel::SmartPtr<RecordingBusinessFacet> business;
};

class RecordingPoint3DItem : public MapPoint3DOverlayItem {
 public:
  RecordingPoint3DItem(int32_t code, bool threadSafe) : MapPoint3DOverlayItem(code, threadSafe) {}
  bool drawIcon(IMapView*, vitrel::LayoutParameter*, IconDrawParam* param, void*) override {
    draws.push_back(*param);
    return true;
  }
  std::vector<IconDrawParam> draws;
};

using RecordingPoint3DProxy = MapOverlayItemProxyOf<RecordingPoint3DItem>;

const double kHeight100 = static_cast<double>(static_cast<float>(100.0 * 0.01) * 6.698324f);

// --- state -----------------------------------------------------------------

TEST(MapPoint3DOverlayItemTest, ConstructionCarriesBothTypeBitsAndTheFocusCounter) {
  MapPoint3DOverlayItem item(0, false);
  EXPECT_EQ(kMapOverlayItemTypePoint | kMapOverlayItemTypePoint3D, item.getItemType());
  EXPECT_TRUE(item.ZoomState().isShowInStateMode());
  int32_t* counter = item.getPoint3DItem();
  ASSERT_NE(nullptr, counter);
  EXPECT_EQ(static_cast<void*>(counter), item.HostValues().getUserData());
  *counter += 2;
  EXPECT_EQ(2, item.getFocusCycleCount());
  // The plain point item has no counter.
  MapPointOverlayItem point(0, false);
  EXPECT_EQ(nullptr, point.getPoint3DItem());
}

TEST(MapPoint3DOverlayItemTest, Position3DIsStoredInWorldUnitsWithItsHeightConverted) {
  MapPoint3DOverlayItem item(0, false);
  item.setNeedUpdate(false);
  item.setPosition3D({116.0, 39.0, 100.0}, kOverlayCoordLonLat, true);
  EXPECT_TRUE(item.isNeedUpdate());
  EXPECT_EQ(kOverlayCoordWorld20, item.getPosition3DType());
  double wx = 0.0, wy = 0.0;
  LonLatToPixel20(116.0, 39.0, wx, wy);
  Coord3D<double> world;
  item.getPosition3D(world, kOverlayCoordWorld20);
  EXPECT_DOUBLE_EQ(wx, world.x);
  EXPECT_DOUBLE_EQ(wy, world.y);
  EXPECT_DOUBLE_EQ(kHeight100, world.z);
  // Read back in degrees: the height is not converted back.
  Coord3D<double> geo;
  item.getPosition3D(geo, kOverlayCoordLonLat);
  EXPECT_NEAR(116.0, geo.x, 1e-6);
  EXPECT_NEAR(39.0, geo.y, 1e-6);
  EXPECT_DOUBLE_EQ(kHeight100, geo.z);
  // A screen query on a world position leaves the output alone.
  Coord3D<double> untouched{7.0, 8.0, 9.0};
  item.getPosition3D(untouched, kOverlayCoordScreen);
  EXPECT_EQ(7.0, untouched.x);

  // The invalid marker is stored as given, keeps the height, no refresh.
  item.setNeedUpdate(false);
  item.setPosition3D({-9999999.0, -9999999.0, 7.0}, kOverlayCoordLonLat, true);
  EXPECT_FALSE(item.isNeedUpdate());
  EXPECT_EQ(kOverlayCoordLonLat, item.getPosition3DType());
  Coord3D<double> marker;
  item.getPosition3D(marker, kOverlayCoordWorld20);  // types differ: untouched
  EXPECT_EQ(0.0, marker.x);

  // Other types: the height still goes through the unit conversion (world
  // units are taken as they are); screen positions are kept unchanged.
  struct Case {
    OverlayCoordType type;
    double height;
    double stored;
  } cases[] = {{kOverlayCoordWorld20, 50.0, 50.0}, {kOverlayCoordScreen, 50.0, 50.0}};
  for (const Case& c : cases) {
    item.setPosition3D({10.0, 20.0, c.height}, c.type, false);
    Coord3D<double> out;
    item.getPosition3D(out, c.type);
    EXPECT_EQ(10.0, out.x) << c.type;
    EXPECT_EQ(20.0, out.y) << c.type;
    EXPECT_DOUBLE_EQ(c.stored, out.z) << c.type;
  }
}

// Every position of a point item set in degrees reads back in degrees as
// it was set, however often a host reads it and sets it again: the stored
// level-20 units keep their rounding half, the reading removes it (each
// trip moved the point half a unit south-east before).
TEST(MapPoint3DOverlayItemTest, PositionsSetInDegreesReadBackUnmovedTripAfterTrip) {
  MapPoint3DOverlayItem item(0, false);
  using Set = std::function<void(const Coord3D<double>&)>;
  using Get = std::function<Coord3D<double>()>;
  struct Access {
    const char* name;
    Set set;
    Get get;
  };
  const Access accesses[] = {
      {"position", [&](const Coord3D<double>& p) { item.setPosition(p, kOverlayCoordLonLat, false); },
       [&] {
         Coord3D<double> out;
         item.getPosition(out, kOverlayCoordLonLat);
         return out;
       }},
      {"3D position", [&](const Coord3D<double>& p) { item.setPosition3D(p, kOverlayCoordLonLat, false); },
       [&] {
         Coord3D<double> out;
         item.getPosition3D(out, kOverlayCoordLonLat);
         return out;
       }},
      {"aux position", [&](const Coord3D<double>& p) { item.setAuxPosition3D(p, kOverlayCoordLonLat); },
       [&] {
         Coord3D<double> out;
         item.getAuxPosition3D(out, kOverlayCoordLonLat);
         return out;
       }},
      {"points", [&](const Coord3D<double>& p) { item.points().setPoints({p}, kOverlayCoordLonLat); },
       [&] {
         std::vector<Coord3D<double>> out;
         item.points().getPoints(out, kOverlayCoordLonLat);
         return out.empty() ? Coord3D<double>{} : out.front();
       }},
  };
  constexpr int kTrips = 200;
  // A tenth of a level-20 unit, in degrees of longitude.
  constexpr double kTolerance = 360.0 / 268435456.0 / 10.0;
  const Coord3D<double> start{116.397, 39.908, 0.0};
  for (const Access& access : accesses) {
    SCOPED_TRACE(access.name);
    access.set(start);
    for (int trip = 0; trip < kTrips; ++trip) access.set(access.get());
    const Coord3D<double> last = access.get();
    EXPECT_NEAR(last.x, start.x, kTolerance);
    EXPECT_NEAR(last.y, start.y, kTolerance);
  }
}

TEST(MapPoint3DOverlayItemTest, PositionHookKeepsMetresTimesTheWorldFactorAndItsType) {
  MapPoint3DOverlayItem item(0, false);
  item.setPosition3D({1000.0, 2000.0, 0.0}, kOverlayCoordWorld20, false);
  item.setPositionHook({0.0, 0.0, 100.0}, kOverlayCoordLonLat);
  Coord3D<double> offset;
  OverlayCoordType type = kOverlayCoordScreen;
  item.getPosition3DOffset(offset, type);
  EXPECT_EQ(kOverlayCoordLonLat, type);
  EXPECT_DOUBLE_EQ(static_cast<double>(100.0f * 6.698324f), offset.z);
  // The point item's own offset got the hook as well.
  Coord3D<double> with, without;
  item.setPosition({5000.0, 6000.0, 0.0}, kOverlayCoordWorld20, false);
  item.getPosition(with, kOverlayCoordWorld20, true);
  item.getPosition(without, kOverlayCoordWorld20, false);
  EXPECT_NEAR(static_cast<double>(100.0f * 6.698324f), with.z - without.z, 1e-3);
  // A world offset is added to the 3D position as it is.
  item.setPositionHook({3.0, 4.0, 5.0}, kOverlayCoordWorld20);
  Coord3D<double> p;
  item.getPosition3D(p, kOverlayCoordWorld20);
  EXPECT_DOUBLE_EQ(1003.0, p.x);
  EXPECT_DOUBLE_EQ(2004.0, p.y);
  EXPECT_DOUBLE_EQ(5.0, p.z);
}

TEST(MapPoint3DOverlayItemTest, BusinessRecordHoldsItsFieldsAndABoundedName) {
  MapPoint3DOverlayItem item(0, false);
  item.setPosition({1234.7, 5678.2, 9.9}, kOverlayCoordWorld20, false);
  item.setBusinessRecord("", 1, 2, 3.0f, 4.0f);
  EXPECT_FALSE(item.hasBusinessRecord());

  const std::string name25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  item.setBusinessRecord(name25, 7, 8, 1.5f, 2.5f);
  ASSERT_TRUE(item.hasBusinessRecord());
  Point3DBusinessRecord r;
  item.getBusinessRecord(r);
  EXPECT_EQ(name25.substr(0, 19), std::string(r.name));
  EXPECT_EQ('\0', r.name[19]);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
  auto at = [&](size_t offset, auto value) {
    memcpy(&value, bytes + offset, sizeof(value));
    return value;
  };
  EXPECT_EQ(7, at(48, int32_t()));
  EXPECT_EQ(8, at(44, int32_t()));
  EXPECT_EQ(1.5f, at(52, float()));
  EXPECT_EQ(2.5f, at(56, float()));
  EXPECT_EQ(20.0f, at(28, float()));
  EXPECT_EQ(3.0f, at(32, float()));
  EXPECT_EQ(1234.0, at(64, double()));
  EXPECT_EQ(5678.0, at(72, double()));
  EXPECT_EQ(9.0, at(80, double()));
  EXPECT_EQ(1, bytes[160]);

  // A replacement whose name fills its field is kept terminated.
  Point3DBusinessRecord other;
  memset(&other, 'Z', sizeof(other));
  item.replaceBusinessRecord(other);
  item.getBusinessRecord(r);
  EXPECT_EQ(std::string(19, 'Z'), std::string(r.name));

  // Without a record a replacement is refused.
  MapPoint3DOverlayItem bare(0, false);
  bare.replaceBusinessRecord(other);
  bare.getBusinessRecord(r);
  EXPECT_EQ('\0', r.name[0]);
  EXPECT_FALSE(bare.hasBusinessRecord());
}

TEST(MapPoint3DOverlayItemTest, LottieSettersMakeOnePlayContextAndEmptyDataNothing) {
  MapPoint3DOverlayItem item(0, false);
  const uint8_t byte = 0;
  item.setLottieZipData(&byte, 0);
  item.setLottieZipData(nullptr, 10);
  EXPECT_EQ(nullptr, item.getLottieComponent());
  // Without owner the component is made, but nothing is loaded.
  item.setLottieZipData(&byte, 1);
  ASSERT_NE(nullptr, item.getLottieComponent());
  EXPECT_EQ(nullptr, item.getLottieComponent()->getAnimation());

  item.setLottieRepeatCount(3);
  item.setLottiePlayRange(5, 9);
  item.setLottieStopedFrame(-2);
  orvo::lottie::LottiePlayContext* context = item.getLottiePlayContext();
  EXPECT_EQ(context, item.getLottiePlayContext());
  EXPECT_EQ(3, context->GetState().repeatCount);
  EXPECT_EQ(5, context->playRange[0]);
  EXPECT_EQ(9, context->playRange[1]);
  EXPECT_EQ(-2, context->GetState().stopedFrame);
  MapPoint3DOverlayItem fresh(0, false);
  EXPECT_EQ(-1, fresh.getLottiePlayContext()->GetState().repeatCount);
}

// --- frame -----------------------------------------------------------------

class Point3DFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overlay_ = CreateOverlayByType(kMapOverlayTypeDefault, false);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&view_);
    proxy_ = vitrel::MakeSmart<RecordingPoint3DProxy>(0, false);
    item_ = proxy_->impl();
    item_->setOwner(overlay_->getImpl());
    point_test::AddTexture(view_.textures, kLayer0, 20, 20, kMapOverlayIconAnchorTopLeft);
    point_test::AddTexture(view_.textures, kLayer1, 10, 10, kMapOverlayIconAnchorTopLeft);
    point_test::AddTexture(view_.textures, kLayer2, 6, 6, kMapOverlayIconAnchorTopLeft);
    PointIconParam p;
    p.layers[0].textureId = kLayer0;
    p.layers[1].textureId = kLayer1;
    p.layers[2].textureId = kLayer2;
    item_->iconLayers().setIconParam(p);
    PlaceAt(100, 200);
  }
  void TearDown() override {
    if (item_ != nullptr) item_->setOwner(nullptr);
    overlay_->getImpl()->setMapView(nullptr);
  }
  Coord3D<double> WorldAt(double x, double y) const {
    const point_test::FlatPosture& p = view_.posture;
    return {x + p.cx - p.width / 2, y + p.cy - p.height / 2, 0.0};
  }
  void PlaceAt(double x, double y) { item_->setPosition(WorldAt(x, y), kOverlayCoordWorld20, false); }
  void Frame() {
    item_->draws.clear();
    item_->recalculate(&view_, false);
    item_->Layout(nullptr);
  }
  std::vector<uint32_t> Keys() const {
    std::vector<uint32_t> keys;
    for (const IconDrawParam& d : item_->draws) keys.push_back(static_cast<uint32_t>(d.renderKey.key & 0xFFFFFF));
    return keys;
  }

  Point3DTestView view_;
  MapOverlayWrap overlay_;
  vitrel::SmartPtr<RecordingPoint3DProxy> proxy_;
  RecordingPoint3DItem* item_ = nullptr;
};

TEST_F(Point3DFrameTest, LayersAreDrawnOnceEachWithTheirOwnKeys) {
  Frame();
  EXPECT_EQ((std::vector<uint32_t>{345211, 12333, 32455}), Keys());
  for (const IconDrawParam& d : item_->draws) {
    EXPECT_EQ(2000000, d.renderKey.key >> 32);
    // Billboard type 0: sizes are taken at the icon's depth.
    EXPECT_EQ(0, d.flags);
  }
  // Suppressed and hidden layers are left out.
  item_->iconLayers().setLayer1Suppressed(true);
  item_->iconLayers().setVisible(true, true, false);
  Frame();
  EXPECT_EQ((std::vector<uint32_t>{12333}), Keys());
}

TEST_F(Point3DFrameTest, DisplayLevelsGateTheDrawByZoom) {
  const float maxZoom = view_.posture.getMaxZoomLevel();
  ASSERT_GT(maxZoom, 18.5f);
  struct Case {
    double minLevel, maxLevel;
    float zoom;
    bool drawn;
  } cases[] = {
      {3.0, 18.0, 18.0f, false},  // the maximum is exclusive below the posture's top
      {3.0, 18.0, 17.9f, true},  {5.0, 18.0, 4.0f, false},
      {3.0, 20.0, 18.0f, true},  // the full range is not tested at all
      {3.0, 20.0, 25.0f, true},  {3.0, static_cast<double>(maxZoom), maxZoom, true},  // the top level itself is drawn
  };
  for (const Case& c : cases) {
    item_->setDisplayLevel(c.minLevel, c.maxLevel);
    view_.posture.zoom = c.zoom;
    Frame();
    EXPECT_EQ(c.drawn, !item_->draws.empty()) << c.minLevel << ".." << c.maxLevel << " at " << c.zoom;
  }
}

TEST_F(Point3DFrameTest, BusinessRecordIsPublishedWhenMovedAndWithdrawnOutOfRange) {
  item_->setDisplayLevel(3.0, 20.0);
  item_->setBusinessRecord("station", 1, 2, 0.0f, 0.0f);
  auto& sent = view_.business->sent;
  Frame();
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(MAP_BUSINESSDATA_ADD_POIFILTER, sent[0].first);
  EXPECT_EQ("station", sent[0].second);
  // The icon size of the first drawn layer (layer 1, 10 x 10).
  EXPECT_EQ(10.0f, view_.business->published[0].iconWidth);
  // Not moved: nothing more.
  Frame();
  EXPECT_EQ(1u, sent.size());
  // Moved in range: published again, with the new position in degrees.
  PlaceAt(150, 200);
  Frame();
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(MAP_BUSINESSDATA_ADD_POIFILTER, sent[1].first);
  Coord3D<double> geo;
  item_->getPosition(geo, kOverlayCoordLonLat);
  EXPECT_DOUBLE_EQ(geo.x, view_.business->published[1].x);
  // Out of the record's range (drawn, as the full range is not tested):
  // withdrawn once by its key.
  view_.posture.zoom = 21.0f;
  Frame();
  Frame();
  ASSERT_EQ(3u, sent.size());
  EXPECT_EQ(MAP_BUSINESSDATA_REMOVE_POIFILTER, sent[2].first);
  EXPECT_EQ("station", sent[2].second);
  // Cleared after a withdrawal: nothing to withdraw.
  item_->clearBusinessRecord();
  EXPECT_EQ(3u, sent.size());

  // Back in range with a new record; destruction withdraws it.
  view_.posture.zoom = 15.0f;
  item_->setBusinessRecord("depot", 0, 0, 0.0f, 0.0f);
  Frame();
  ASSERT_EQ(4u, sent.size());
  item_->setOwner(nullptr);
  item_->setOwner(overlay_->getImpl());
  proxy_ = nullptr;
  item_ = nullptr;
  ASSERT_EQ(5u, sent.size());
  EXPECT_EQ(MAP_BUSINESSDATA_REMOVE_POIFILTER, sent[4].first);
  EXPECT_EQ("depot", sent[4].second);
}

TEST_F(Point3DFrameTest, TheGhostDrawStateDrawsAtThe3DPosition) {
  const Coord3D<double> at = WorldAt(300, 300);
  item_->setPosition3D(at, kOverlayCoordWorld20, false);
  Frame();
  ASSERT_FALSE(item_->draws.empty());
  EXPECT_DOUBLE_EQ(WorldAt(100, 200).x, item_->draws[0].position[0]);
  EXPECT_FALSE(item_->wasGhostDrawState());

  view_.ghostDraw = true;
  item_->draws.clear();
  ASSERT_TRUE(item_->recalculate(&view_, true));
  double sx = 0.0, sy = 0.0;
  item_->getScreenPosition(sx, sy);
  EXPECT_DOUBLE_EQ(300.0, sx);
  EXPECT_DOUBLE_EQ(300.0, sy);
  item_->Layout(nullptr);
  ASSERT_FALSE(item_->draws.empty());
  EXPECT_DOUBLE_EQ(at.x, item_->draws[0].position[0]);
  EXPECT_DOUBLE_EQ(at.y, item_->draws[0].position[1]);
  EXPECT_TRUE(item_->wasGhostDrawState());
}

TEST_F(Point3DFrameTest, RecalculateFallsBackToThePointWithoutA3DPosition) {
  // No 3D position: the point item's screen position.
  ASSERT_TRUE(item_->recalculate(&view_, true));
  double sx = 0.0, sy = 0.0;
  item_->getScreenPosition(sx, sy);
  EXPECT_DOUBLE_EQ(100.0, sx);
  EXPECT_DOUBLE_EQ(200.0, sy);
  // Hidden: false.
  item_->setItemVisible(false);
  EXPECT_FALSE(item_->recalculate(&view_, true));
}

TEST_F(Point3DFrameTest, OffScreenItemsAskForTheirMissingTextures) {
  struct Listener : OverlayItemListener {
    void notify(MapOverlayItemProxy*, const OverlayItemListenerData* data, int32_t code, void*) override {
      codes.push_back(code);
      if (code == kItemEventTexturesMissing) {
        ids.resize(data->data.size() / sizeof(int32_t));
        memcpy(ids.data(), data->data.data(), data->data.size());
      }
    }
    std::vector<int32_t> codes;
    std::vector<int32_t> ids;
  } listener;
  OverlayItemListenerParam param;
  param.listener = &listener;
  item_->setItemListener(param);
  Frame();
  // Drawn: the first draw is told once.
  Frame();
  EXPECT_EQ((std::vector<int32_t>{kItemEventFirstDrawn}), listener.codes);

  PointIconParam p;
  p.layers[0].textureId = 40;
  p.layers[1].textureId = 41;
  p.layers[2].textureId = kLayer2;
  item_->iconLayers().setIconParam(p);
  PlaceAt(-1000, -1000);
  Frame();
  ASSERT_EQ(2u, listener.codes.size());
  EXPECT_EQ(kItemEventTexturesMissing, listener.codes[1]);
  EXPECT_EQ((std::vector<int32_t>{41, 40}), listener.ids);
  item_->setItemListener(OverlayItemListenerParam());
}

TEST_F(Point3DFrameTest, LoadedLottieReplacesTheIconsAndHonoursTheStoppedFrame) {
  const std::vector<uint8_t> zip =
      codec_test::BuildZip({{"anim/data.json", R"({"v":"5.7.0","ip":0,"op":60,"fr":30,"w":40,"h":20,"layers":[]})"}});
  // Stopped at the maximum: the whole animation's range, moved to its end.
  item_->setLottieStopedFrame(-2);
  item_->setLottieZipData(zip.data(), static_cast<int32_t>(zip.size()));
  CMapLottieComponent* lottie = item_->getLottieComponent();
  ASSERT_NE(nullptr, lottie);
  ASSERT_NE(nullptr, lottie->getAnimation());
  EXPECT_EQ(1, lottie->getDataRevision());
  const orvo::lottie::LottieState& state = item_->getLottiePlayContext()->GetState();
  EXPECT_EQ(0, state.minFrame);
  EXPECT_EQ(59, state.maxFrame);
  EXPECT_EQ(59, lottie->getAnimation()->GetCurrentFrame());
  EXPECT_EQ(59, state.stopedFrame);
  EXPECT_EQ(0.5f, state.anchorX);
  // A stopped frame beyond the range leaves the animation where it is.
  item_->setLottieFrameRange(0.0f, 30.0f);
  item_->setLottieStopedFrame(45);
  item_->setLottieZipData(zip.data(), static_cast<int32_t>(zip.size()));
  EXPECT_EQ(lottie, item_->getLottieComponent());
  EXPECT_EQ(30, lottie->getAnimation()->GetMaxFrame());
  EXPECT_EQ(0, lottie->getAnimation()->GetCurrentFrame());
  EXPECT_EQ(45, state.stopedFrame);
  EXPECT_TRUE(item_->isAnimating());
  EXPECT_EQ(30, item_->getCustomInt());

  // With layer 2 visible and no item animation running, the animation is
  // laid out at the item's screen point in place of the icons, and taps
  // see its extent.
  ASSERT_TRUE(item_->shouldDrawLottie());
  Frame();
  EXPECT_TRUE(item_->draws.empty());
  EXPECT_EQ(1, lottie->getLayoutCount());
  EXPECT_EQ(100.0f, lottie->getRenderContext().screenX);
  EXPECT_EQ(200.0f, lottie->getRenderContext().screenY);
  item_->recalculate(&view_, false);
  const float* content = item_->getLayerBounds().content;
  EXPECT_EQ(80.0f, content[0]);
  EXPECT_EQ(190.0f, content[1]);
  EXPECT_EQ(120.0f, content[2]);
  EXPECT_EQ(210.0f, content[3]);
  // Layer 2 hidden and layer 0 not suppressed: the icons again.
  item_->iconLayers().setVisible(true, true, false);
  EXPECT_FALSE(item_->shouldDrawLottie());
  Frame();
  EXPECT_FALSE(item_->draws.empty());
}

// --- globe views -----------------------------------------------------------

// The 3D position of the item on a globe view and a plane view: each puts
// the item where its own camera shows the point. Beyond the globe's
// horizon the item has no screen place: the recalculation fails, the
// bounds it showed with before are gone (no overlap with the screen, no
// tap) and the frame draws nothing.
TEST(Point3DGlobeTest, TheScreenPlaceFollowsTheViewsCameraAndEndsAtTheHorizon) {
  struct Map {
    point_test::RigPointView view;
    MapOverlayWrap overlay;
    vitrel::SmartPtr<RecordingPoint3DProxy> proxy;
    float sx = 0.0f, sy = 0.0f;
  };
  Map globe, plane;
  globe.view.ShowGlobe();
  ASSERT_TRUE(globe.view.rig.states()->GetBool(vitrel::kBoolStateGlobe));
  double cx = 0.0, cy = 0.0;
  ASSERT_TRUE(plane.view.rig->getMapCenter(cx, cy));
  const Coord3D<double> at{cx + 6000.0, cy - 4000.0, 0.0};
  for (Map* m : {&globe, &plane}) {
    m->overlay = CreateOverlayByType(kMapOverlayTypeDefault, false);
    ASSERT_TRUE(m->overlay);
    m->overlay->getImpl()->setMapView(&m->view);
    m->proxy = vitrel::MakeSmart<RecordingPoint3DProxy>(0, false);
    m->proxy->impl()->setOwner(m->overlay->getImpl());
    ASSERT_TRUE(point_test::AddTexture(m->view.textures, kLayer0, 20, 20, kMapOverlayIconAnchorCenter));
    PointIconParam p;
    p.layers[0].textureId = kLayer0;
    m->proxy->impl()->iconLayers().setIconParam(p);
    m->proxy->impl()->setPosition(at, kOverlayCoordWorld20, false);
    m->proxy->impl()->setPosition3D(at, kOverlayCoordWorld20, false);
    ASSERT_TRUE(m->view.rig->p20ToScreen3D(at.x, at.y, 0.0, m->sx, m->sy));
  }
  ASSERT_GT(hypot(globe.sx - plane.sx, globe.sy - plane.sy), 14.0) << "the cameras should place the point apart";
  for (Map* m : {&globe, &plane}) {
    SCOPED_TRACE(m == &globe ? "globe" : "plane");
    RecordingPoint3DItem* item = m->proxy->impl();
    ASSERT_TRUE(item->recalculate(&m->view, true));
    double sx = 0.0, sy = 0.0;
    item->getScreenPosition(sx, sy);
    EXPECT_NEAR(m->sx, sx, 1.0);
    EXPECT_NEAR(m->sy, sy, 1.0);
    EXPECT_TRUE(item->isIntersectRect(0.0, 0.0, 800.0, 600.0));
    item->Layout(nullptr);
    EXPECT_EQ(1u, item->draws.size());
  }
  // Half a world east: the far side of the globe.
  RecordingPoint3DItem* item = globe.proxy->impl();
  const Coord3D<double> far{at.x + 134217728.0, at.y, 0.0};
  item->setPosition(far, kOverlayCoordWorld20, false);
  item->setPosition3D(far, kOverlayCoordWorld20, false);
  item->draws.clear();
  EXPECT_FALSE(item->recalculate(&globe.view, true));
  EXPECT_FALSE(item->isIntersectRect(0.0, 0.0, 800.0, 600.0));
  ItemClickResult r;
  EXPECT_FALSE(item->hitTestDefault(globe.sx, globe.sy, 0, r));
  item->Layout(nullptr);
  EXPECT_TRUE(item->draws.empty());
  // Back in front of the horizon it shows again.
  item->setPosition(at, kOverlayCoordWorld20, false);
  item->setPosition3D(at, kOverlayCoordWorld20, false);
  EXPECT_TRUE(item->recalculate(&globe.view, true));
  EXPECT_TRUE(item->isIntersectRect(0.0, 0.0, 800.0, 600.0));
  for (Map* m : {&globe, &plane}) {
    m->proxy->impl()->setOwner(nullptr);
    m->overlay->getImpl()->setMapView(nullptr);
  }
}

}  // namespace
}  // namespace point3d_test
}  // namespace veld
