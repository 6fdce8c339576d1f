// The map view's device hooks: which device messages reach the view's
// handler, the first frame marking every view of the device, the viewport
// with its scale (refusals, no-ops, the render-target flag), the naked-eye
// eye viewports and the render-system viewport arithmetic.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/load_services.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/business/messages/map_message.h"
#include "map_modules/config/zv_inner_map_env.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/posture/map_posture_operator.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_config.h"
#include "map_modules/framework/view/map_view_device_message.h"
#include "map_modules/framework/view/map_view_viewport.h"
#include "map_modules/framework/view/tests/map_test_view.h"
#include "map_modules/framework/view/tests/plain_map_view_fixture.h"
#include "map_modules/framework/view_framework/controllers/zv_lod_controler.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/pipeline/base_view.h"

namespace veld {
namespace {

// The device side of a few views: the first frame marks each of them.
class FakeDeviceLink : public IMapViewDeviceLink {
 public:
  void forEachDeviceView(const std::function<void(IMapViewOwner*)>& visit) override {
    for (CMapView* view : views) visit(view);
  }
  void markFirstFrameSeen() override { seen = true; }
  bool isFirstFrameSeen() const override { return seen; }
  std::vector<CMapView*> views;
  bool seen = false;
};

MapViewportParam Viewport(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sw, int32_t sh) {
  MapViewportParam v;
  v.x = x;
  v.y = y;
  v.width = w;
  v.height = h;
  v.screenWidth = sw;
  v.screenHeight = sh;
  return v;
}

std::shared_ptr<MapViewMessage> DeviceMessage(int32_t opcode, int32_t engineId) {
  return std::make_shared<MapDeviceMessage>(opcode, engineId);
}

class MapViewDeviceHooksTest : public maptest::PlainMapViewTest {
 protected:
  void SetUp() override {
    param_.width = 400;
    param_.height = 300;
    param_.screenWidth = 400;
    param_.screenHeight = 300;
    attr_.viewportDensity = 1.0f;
    ASSERT_TRUE(MakeView(7));
  }
  void TearDown() override { ReleaseView(); }
};

TEST_F(MapViewDeviceHooksTest, OnlyTheViewsOwnFirstFrameMarksEveryViewOfTheDevice) {
  vitrel::SmartPtr<CMapView> peer = vitrel::SmartPtr<CMapView>::Adopt(new CMapView(8));
  FakeDeviceLink link;
  link.views = {view_.Get(), peer.Get()};
  view_->parts().deviceHooks.setDeviceLink(&link);

  const struct {
    int32_t opcode;
    int32_t engineId;
    bool taken;
  } ignored[] = {
      {40, 7, false},                              // above the device range
      {-1, 7, false},                              // below it
      {kDeviceOpcodeSmartMapFirst, 7, false},      // the smart-map service's
      {kDeviceOpcodeReserved35, 7, true},          // reaches the handler, no action
      {kDeviceOpcodeFirstFrameComplete, 9, true},  // another engine's first frame
  };
  for (const auto& c : ignored) {
    EXPECT_EQ(c.taken, view_->deviceSide().onDeviceMessage(DeviceMessage(c.opcode, c.engineId))) << c.opcode;
    EXPECT_FALSE(view_->deviceSide().getFirstFrameFlag()) << c.opcode;
    EXPECT_FALSE(peer->deviceSide().getFirstFrameFlag()) << c.opcode;
  }
  EXPECT_FALSE(view_->deviceSide().onDeviceMessage(nullptr));
  // A message that carries no engine id is not a device message.
  EXPECT_FALSE(view_->deviceSide().onDeviceMessage(std::make_shared<MapViewMessage>(kDeviceOpcodeFirstFrameComplete)));
  EXPECT_FALSE(view_->deviceSide().getFirstFrameFlag());

  EXPECT_TRUE(view_->deviceSide().onDeviceMessage(DeviceMessage(kDeviceOpcodeFirstFrameComplete, 7)));
  EXPECT_TRUE(view_->deviceSide().getFirstFrameFlag());
  EXPECT_TRUE(view_->parts().deviceHooks.getLabelAnimationFlag());
  EXPECT_TRUE(peer->deviceSide().getFirstFrameFlag());
  view_->parts().deviceHooks.setDeviceLink(nullptr);
}

TEST_F(MapViewDeviceHooksTest, ActivityMessagesWriteTheAppActivityState) {
  EXPECT_TRUE(view_->deviceSide().onDeviceMessage(DeviceMessage(kDeviceOpcodeDidBecomeInActive, 7)));
  EXPECT_EQ(kViewAppActivityInactive, states()->GetInt(vitrel::kIntStateCacheMode));
  // The device's pause and resume use the same handler.
  view_->deviceSide().onMessage(kDeviceOpcodeDidBecomeInActive, 8, 0);
  EXPECT_EQ(kViewAppActivityInactive, states()->GetInt(vitrel::kIntStateCacheMode));
}

// Load services with a data access manager of the test's.
class HooksLoadServices : public maco::LoadServices {
 public:
  explicit HooksLoadServices(DataAccessMgr* access) : access_(access) {}
  DataAccessMgr* GetDataAccessMgr() override { return access_; }
  void RequireRender(int32_t) override {}

 private:
  DataAccessMgr* access_;
};

// Notes what the view tells its immersion interface, in order.
class HooksImmersive : public IMapImmersive {
 public:
  void setImmersiveGesture(const MapImmersiveGesture&) override {}
  bool query() override { return false; }
  void release() override {}
  void didBecomeActive() override { calls.push_back("active"); }
  void didBecomeInactive() override { calls.push_back("inactive"); }
  std::vector<std::string> calls;
};

TEST(MapViewDeviceHooksEnvTest, ActivityChangesOfTheViewsEngineReachTheImmersionInterface) {
  MapViewResourceManager resources;
  vitrel::SmartPtr<MapBaseViewImpl> base =
      maptest::MakeTestView(maptest::SameThreadViewInit(12, 0, 64, 48), &resources);
  CMapView& view = base->getMapView();
  ASSERT_NE(nullptr, view.getInnerMapEnv());
  // Without an interface the messages still do their state work; the
  // glyph caches are written once the view has glyph databases.
  maptest::MapLogCapture log;
  EXPECT_TRUE(view.deviceSide().onDeviceMessage(DeviceMessage(kDeviceOpcodeDidBecomeInActive, 12)));
  EXPECT_FALSE(log.Contains("trigger glyph savetodb"));
  maco::LoadServices* previous = maco::GetLoadServices(view.GetMapEnv());
  vitrel::SmartPtr<DataAccessMgr> access =
      vitrel::MakeSmart<DataAccessMgr>(static_cast<veld::DataManagerImp*>(nullptr));
  HooksLoadServices services(access.Get());
  ASSERT_TRUE(maco::SetLoadServices(view.GetMapEnv(), &services));
  access->OpenGlyphDB("hooks-test");
  ASSERT_NE(nullptr, access->GetNormalGlyphDB());
  EXPECT_TRUE(view.deviceSide().onDeviceMessage(DeviceMessage(kDeviceOpcodeDidBecomeInActive, 12)));
  EXPECT_TRUE(log.Contains("EMessageOpcodeDidBecomeInActive trigger glyph savetodb 2"));
  maco::SetLoadServices(view.GetMapEnv(), previous);
  HooksImmersive immersive;
  view.getInnerMapEnv()->setImmersive(&immersive);
  EXPECT_TRUE(view.deviceSide().onDeviceMessage(DeviceMessage(kDeviceOpcodeDidBecomeActive, 12)));
  EXPECT_TRUE(view.deviceSide().onDeviceMessage(DeviceMessage(kDeviceOpcodeDidBecomeInActive, 12)));
  // Another engine's messages and the other opcodes tell it nothing.
  EXPECT_TRUE(view.deviceSide().onDeviceMessage(DeviceMessage(kDeviceOpcodeDidBecomeActive, 13)));
  EXPECT_TRUE(view.deviceSide().onDeviceMessage(DeviceMessage(kDeviceOpcodeReserved39, 12)));
  EXPECT_EQ((std::vector<std::string>{"active", "inactive"}), immersive.calls);
  view.getInnerMapEnv()->setImmersive(nullptr);
  base = nullptr;
}

TEST(MapViewDeviceHooksEnvTest, ConfigurationMessagesApplyTheirRecordAndActivationAsksForTheMultiNames) {
  MapViewResourceManager resources;
  vitrel::SmartPtr<MapBaseViewImpl> base =
      maptest::MakeTestView(maptest::SameThreadViewInit(12, 0, 64, 48), &resources);
  CMapView& view = base->getMapView();
  MapViewConfig* config = view.parts().resources.getViewConfig();
  ASSERT_NE(nullptr, config);
  // The view's configuration with a data service that notes the queries.
  std::vector<MapConfigQuery> queries;
  MapViewConfigHost host;
  host.engineId = 12;
  host.requestConfig = [&queries](const MapConfigQuery& query, MapConfigBlobCallback) {
    queries.push_back(query);
    return true;
  };
  config->bindView(host);

  // Opcode 3 applies the message's configuration; without a record, or for
  // another engine, nothing changes.
  auto param = std::make_shared<ViewConfigMsgParam>();
  param->engineId = 12;
  param->hasMultiNames = true;
  param->m_multiNames = {{4, "North Gate"}, {9, ""}};
  EXPECT_TRUE(view.deviceSide().onDeviceMessage(DeviceMessage(kDeviceOpcodeViewConfig, 12)));
  EXPECT_EQ(0u, config->getMultiNameCount());
  auto other = std::make_shared<ViewConfigMsgParam>(*param);
  other->engineId = 13;
  EXPECT_TRUE(view.deviceSide().onDeviceMessage(std::make_shared<ViewConfigMessage>(other)));
  EXPECT_EQ(0u, config->getMultiNameCount());
  EXPECT_TRUE(view.deviceSide().onDeviceMessage(std::make_shared<ViewConfigMessage>(param)));
  EXPECT_EQ(2u, config->getMultiNameCount());
  std::string name;
  EXPECT_TRUE(config->getMultiName(4, name));
  EXPECT_EQ("North Gate", name);

  // Becoming active asks for the multi-name configuration (type 1) of data
  // type 32.
  EXPECT_TRUE(view.deviceSide().onDeviceMessage(DeviceMessage(kDeviceOpcodeDidBecomeActive, 12)));
  ASSERT_EQ(1u, queries.size());
  EXPECT_EQ(kConfigDataType, queries[0].dataType);
  EXPECT_EQ(std::vector<int32_t>{kMapConfigPoiMultiName}, queries[0].keys);
  base = nullptr;
}

TEST(MapViewDeviceHooksEnvTest, TheBackgroundCacheGoesWithTheCacheControllersLevelOneCaches) {
  MapViewResourceManager resources;
  vitrel::SmartPtr<MapBaseViewImpl> base =
      maptest::MakeTestView(maptest::SameThreadViewInit(12, 0, 64, 48), &resources);
  CMapView& view = base->getMapView();
  vitrel::StateMachine* states = view.getStateMachine();
  ASSERT_NE(nullptr, states);
  states->SetBool(vitrel::kBoolStateCleanIndoorData, false);
  EXPECT_TRUE(view.parts().deviceHooks.clearBackgroundCache());
  EXPECT_TRUE(states->GetBool(vitrel::kBoolStateCleanIndoorData)) << "the level-1 reset marks the indoor data";
  base = nullptr;
}

TEST_F(MapViewDeviceHooksTest, OnlyTheMainViewsFirstFrameLoadsTheCloudShaderPackage) {
  maptest::MapLogCapture log;
  // Not the main view: no load.
  EXPECT_TRUE(view_->deviceSide().onDeviceMessage(DeviceMessage(kDeviceOpcodeFirstFrameComplete, 7)));
  EXPECT_FALSE(log.Contains("loadCloudShaderRes start"));
  ReleaseView();
  param_.mainView = true;
  ASSERT_TRUE(MakeView(7));
  EXPECT_TRUE(view_->deviceSide().onDeviceMessage(DeviceMessage(kDeviceOpcodeFirstFrameComplete, 7)));
  EXPECT_EQ(1, log.Count("loadCloudShaderRes start -1"));
  // The registry is disabled and the view has no style: nothing is loaded.
  EXPECT_FALSE(log.Contains("loadCloudShaderRes start -2"));
  // Only the first one.
  EXPECT_TRUE(view_->deviceSide().onDeviceMessage(DeviceMessage(kDeviceOpcodeFirstFrameComplete, 7)));
  EXPECT_EQ(1, log.Count("loadCloudShaderRes start -1"));
}

TEST_F(MapViewDeviceHooksTest, ContextScaleReappliesTheViewportAndMarksTheTargetOutdated) {
  const MapViewportParam start = view_->parts().viewportState.getViewport();
  EXPECT_EQ(400, start.width);
  view_->parts().viewportState.clearRenderTargetOutdated();

  view_->deviceSide().changeContextScale(0.667f);
  EXPECT_FLOAT_EQ(0.667f, view_->parts().viewportState.getViewportScale());
  EXPECT_FLOAT_EQ(0.667f, states()->GetFloat(vitrel::kFloatStateDensity));
  EXPECT_TRUE(view_->parts().viewportState.isRenderTargetOutdated());

  // The same viewport with a scale 1e-9 away changes nothing.
  view_->parts().viewportState.clearRenderTargetOutdated();
  const MapViewportParam same = view_->parts().viewportState.getViewport();
  view_->parts().viewportState.setMapViewportInner(&same, 0.667f + 1e-9f);
  EXPECT_FALSE(view_->parts().viewportState.isRenderTargetOutdated());

  // Zero sizes and negative scales are refused; the old viewport stays.
  const MapViewportParam noWidth = Viewport(0, 0, 0, 300, 400, 300);
  const MapViewportParam noHeight = Viewport(0, 0, 400, 0, 400, 300);
  view_->parts().viewportState.setMapViewportInner(&noWidth, 1.0f);
  view_->parts().viewportState.setMapViewportInner(&noHeight, 1.0f);
  view_->parts().viewportState.setMapViewportInner(&same, -1.0f);
  view_->parts().viewportState.setMapViewportInner(nullptr, 1.0f);
  EXPECT_EQ(400, view_->parts().viewportState.getViewport().width);
  EXPECT_EQ(300, view_->parts().viewportState.getViewport().height);
  EXPECT_FLOAT_EQ(0.667f, view_->parts().viewportState.getViewportScale());
  EXPECT_FALSE(view_->parts().viewportState.isRenderTargetOutdated());

  // A new viewport reaches the base view's rectangle, and the framework:
  // the view's LOD factors are recomputed for it.
  maco::LodControler* lod = view_->getFramework()->GetControlerRegistry()->FindAs<maco::LodControler>(kControlerLod);
  ASSERT_NE(nullptr, lod);
  lod->SetLodConfig(maco::LodRecord(), maco::LodRecord());
  lod->Update();
  ASSERT_FALSE(lod->IsChanged());
  const MapViewportParam moved = Viewport(10, 20, 200, 100, 400, 300);
  view_->parts().viewportState.setMapViewportInner(&moved);
  EXPECT_TRUE(lod->IsChanged());
  const vitrel::ViewRect& rect = base_->GetDescription().view_rect;
  EXPECT_EQ(10, rect.left);
  EXPECT_EQ(20, rect.top);
  EXPECT_EQ(210, rect.right);
  EXPECT_EQ(120, rect.bottom);
  EXPECT_TRUE(view_->parts().viewportState.isRenderTargetOutdated());
  EXPECT_FLOAT_EQ(0.667f, view_->parts().viewportState.getViewportScale());

  // Graphic viewport: y from the bottom of the screen.
  const GraphicViewport graphic = view_->parts().viewportState.getGraphicViewport();
  EXPECT_EQ(10, graphic.x);
  EXPECT_EQ(300 - (20 + 100), graphic.y);
  EXPECT_EQ(200, graphic.width);
  EXPECT_EQ(100, graphic.height);

  EXPECT_FLOAT_EQ(1.0f, view_->calculateMapDpiScale(0, 800));
  // With the view's camera the search stays inside its bounds.
  const float dpi = view_->calculateMapDpiScale(1080, 2340);
  EXPECT_GE(dpi, kDpiSearchFloor);
  EXPECT_LE(dpi, kDpiSearchCeilMax);
  EXPECT_FLOAT_EQ(1.0f, view_->calculateMapDpiScale(800, 0));
}

TEST_F(MapViewDeviceHooksTest, NakeEyeSwitchAndEyeViewports) {
  NakeEyeMapViewParam param;
  param.on = 0x101;  // only the low byte switches
  param.mode = kNakeEyeModeSideBySide;
  param.nakeEyeViewport = Viewport(0, 0, 1081, 600, 1081, 600);
  param.normalViewport = Viewport(0, 0, 400, 300, 400, 300);
  view_->parts().viewportState.SetNakeEyeViewParam(&param);
  EXPECT_TRUE(states()->GetBool(kViewBoolStateNakeEye));

  view_->parts().viewportState.SetNakeEyeViewPort(kNakeEyeLeft);
  EXPECT_EQ(0, view_->parts().viewportState.getViewport().x);
  EXPECT_EQ(540, view_->parts().viewportState.getViewport().width);
  view_->parts().viewportState.SetNakeEyeViewPort(kNakeEyeRight);
  EXPECT_EQ(540, view_->parts().viewportState.getViewport().x);
  EXPECT_EQ(541, view_->parts().viewportState.getViewport().width);
  EXPECT_EQ(1081, view_->parts().viewportState.getViewport().screenWidth);

  // Switched off: the normal viewport is back.
  NakeEyeMapViewParam off = param;
  off.on = 0x100;
  view_->parts().viewportState.SetNakeEyeViewParam(&off);
  EXPECT_FALSE(states()->GetBool(kViewBoolStateNakeEye));
  EXPECT_EQ(400, view_->parts().viewportState.getViewport().width);
  EXPECT_EQ(0, view_->parts().viewportState.getViewport().x);
}

TEST_F(MapViewDeviceHooksTest, ANewMapStateLaysTheCameraFlatWhenSwitchedOn) {
  CMapPostureOperator* posture = view_->parts().postures.getPostureOperator();
  ASSERT_NE(nullptr, posture);
  auto tilted = [&]() {
    posture->setPitchAngle(30.0f);
    return posture->getPitchAngle();
  };
  const float pitch = tilted();
  ASSERT_GT(pitch, 0.0f);
  // Off: nothing.
  view_->onMapStateChanged(0, 5);
  EXPECT_FLOAT_EQ(pitch, posture->getPitchAngle());
  states()->SetBool(kViewBoolStatePitchResetOnMapState, true);
  // The states that keep the pitch, and the current one.
  for (int32_t kept : {0, 4, 22, 39, view_->getInnerMapEnv()->getCurrentModeState().mapState}) {
    view_->onMapStateChanged(0, kept);
    EXPECT_FLOAT_EQ(pitch, posture->getPitchAngle()) << kept;
  }
  view_->onMapStateChanged(0, 5);
  EXPECT_FLOAT_EQ(0.0f, posture->getPitchAngle());
}

TEST(MapViewViewportTest, EyeViewportsPerMode) {
  const MapViewportParam current = Viewport(5, 6, 70, 80, 90, 100);
  NakeEyeMapViewParam param;
  param.nakeEyeViewport = Viewport(10, 20, 101, 51, 300, 200);
  const struct {
    int32_t mode;
    int32_t eye;
    MapViewportParam expected;
  } cases[] = {
      {kNakeEyeModeSideBySide, kNakeEyeLeft, Viewport(10, 20, 50, 51, 300, 200)},
      {kNakeEyeModeSideBySide, kNakeEyeRight, Viewport(60, 20, 51, 51, 300, 200)},
      {kNakeEyeModeTopBottom, kNakeEyeLeft, Viewport(10, 20, 101, 25, 300, 200)},
      {kNakeEyeModeTopBottom, kNakeEyeRight, Viewport(10, 45, 101, 26, 300, 200)},
      {kNakeEyeModeShared, kNakeEyeRight, Viewport(10, 20, 101, 51, 300, 200)},
      {0, kNakeEyeLeft, current},
  };
  for (const auto& c : cases) {
    param.mode = c.mode;
    EXPECT_TRUE(SameViewport(c.expected, NakeEyeEyeViewport(param, c.eye, current))) << c.mode << "/" << c.eye;
  }
}

TEST(MapViewViewportTest, RectanglesInRenderSystemCoordinatesAreScaledAndClipped) {
  const MapViewportParam full = Viewport(0, 0, 200, 100, 200, 100);
  const GraphicViewport graphic = GraphicViewportOf(full, false);
  bool clipped = true;
  // Inside: y counts from the bottom.
  GraphicViewport inside = ReferMapLB({20, 10, 70, 40}, full, 1.0f, false, graphic, &clipped);
  EXPECT_FALSE(clipped);
  EXPECT_EQ(20, inside.x);
  EXPECT_EQ(60, inside.y);
  EXPECT_EQ(50, inside.width);
  EXPECT_EQ(30, inside.height);
  // Reaching past the right edge: the width is cut.
  GraphicViewport wide = ReferMapLB({150, 10, 300, 40}, full, 1.0f, false, graphic, &clipped);
  EXPECT_TRUE(clipped);
  EXPECT_EQ(150, wide.x);
  EXPECT_EQ(50, wide.width);
  // Above the top: y is cut to 0 and the height to what is left.
  GraphicViewport high = ReferMapLB({20, 50, 70, 150}, full, 1.0f, false, graphic, &clipped);
  EXPECT_TRUE(clipped);
  EXPECT_EQ(0, high.y);
  EXPECT_EQ(100, high.height);

  // A view placed on the screen: its graphic y counts from the screen's
  // bottom. An irregular-shape view works in its own target from (0, 0),
  // with rectangles taken relative to its viewport and scaled.
  const MapViewportParam placed = Viewport(100, 50, 200, 100, 400, 300);
  EXPECT_EQ(150, GraphicViewportOf(placed, false).y);
  const GraphicViewport own = GraphicViewportOf(placed, true);
  EXPECT_EQ(0, own.x);
  EXPECT_EQ(0, own.y);
  GraphicViewport shifted = ReferMapLB({110, 60, 130, 80}, placed, 2.0f, true, own, &clipped);
  EXPECT_FALSE(clipped);
  EXPECT_EQ(20, shifted.x);
  EXPECT_EQ(40, shifted.y);
  EXPECT_EQ(40, shifted.width);
  EXPECT_EQ(40, shifted.height);
}

TEST(MapViewViewportTest, DpiScaleSearchBracketsAndBisects) {
  // A camera whose visible extent grows with the scale: extent = base x
  // scale. The search finds where the extent meets the region.
  const int64_t region = 1000;
  // Extents are whole world units, which moves the meeting point a little.
  constexpr float kIntegerExtentTolerance = 5e-3f;
  int trials = 0;
  bool comparedWidth = false;
  auto extentOf = [&](double base) {
    return [&trials, &comparedWidth, base](float scale, bool compareWidth) -> int64_t {
      ++trials;
      comparedWidth = compareWidth;
      return static_cast<int64_t>(base * scale);
    };
  };
  const struct {
    double base;  // extent at scale 1
    float expected;
  } cases[] = {
      {1250.0, 0.8f},        // between 0.4 and 1.2
      {1000.0 / 1.5, 1.5f},  // above 1.2: up to clamp(800 / 1000, 2, 20) = 2
      {5000.0, 0.2f},        // below 0.4: down to 0.1
      {200.0, 2.0f},         // beyond the ceiling: the ceiling
  };
  for (const auto& c : cases) {
    trials = 0;
    // A region that would overflow the short side when fitted to the long
    // one is compared by its width.
    const float scale = SearchMapDpiScale(1000, 500, region, region, extentOf(c.base));
    EXPECT_NEAR(c.expected, scale, kIntegerExtentTolerance) << c.base;
    EXPECT_LE(trials, 2 + kDpiSearchTrials) << c.base;
    EXPECT_TRUE(comparedWidth) << c.base;
  }
  // A flat region is compared by its height (250 units, met by 312.5 x
  // scale at 0.8).
  EXPECT_NEAR(0.8f, SearchMapDpiScale(1000, 500, region, region / 4, extentOf(312.5)), kIntegerExtentTolerance);
  EXPECT_FALSE(comparedWidth);
  EXPECT_FLOAT_EQ(1.0f, SearchMapDpiScale(0, 800, region, region, extentOf(800.0)));
  EXPECT_FLOAT_EQ(1.0f, SearchMapDpiScale(800, 0, region, region, extentOf(800.0)));
}

// The view follows the size of its device surface: a view that covered the
// surface covers the new one with its map centre kept, a view on a part of
// it keeps its place cut to the new surface; another engine's size and an
// empty size change nothing (the empty one is refused with a log line).
TEST_F(MapViewDeviceHooksTest, TheViewFollowsTheSizeOfItsSurface) {
  MapViewViewportState& viewport = view_->parts().viewportState;
  viewport.setMapViewportInner(nullptr, 1.0f);
  const MapViewportParam whole = Viewport(0, 0, 512, 512, 512, 512);
  viewport.setMapViewportInner(&whole, 1.0f);
  CMapPostureImpl* posture = view_->parts().postures.getMapPosture();
  ASSERT_NE(nullptr, posture);
  double cx = 0.0, cy = 0.0;
  ASSERT_TRUE(posture->getMapCenter(cx, cy));
  IMapViewSizeReceiver* receiver = &view_->parts().deviceHooks;

  MapViewSurfaceSize size;
  size.width = 800;
  size.height = 480;
  receiver->onSurfaceSize(7, size);
  EXPECT_TRUE(SameViewport(Viewport(0, 0, 800, 480, 800, 480), viewport.getViewport()));
  EXPECT_FLOAT_EQ(1.0f, viewport.getViewportScale()) << "no device scale: the view keeps its own";
  double nx = 0.0, ny = 0.0;
  ASSERT_TRUE(posture->getMapCenter(nx, ny));
  EXPECT_DOUBLE_EQ(cx, nx);
  EXPECT_DOUBLE_EQ(cy, ny);

  maptest::MapLogCapture log;
  MapViewSurfaceSize empty;
  receiver->onSurfaceSize(7, empty);
  EXPECT_TRUE(log.Contains("surface size 0x0 refused"));
  receiver->onSurfaceSize(8, MapViewSurfaceSize{320, 200, 0.0f});
  EXPECT_TRUE(SameViewport(Viewport(0, 0, 800, 480, 800, 480), viewport.getViewport()));

  receiver->onSurfaceSize(7, MapViewSurfaceSize{800, 480, 2.0f});
  EXPECT_FLOAT_EQ(2.0f, viewport.getViewportScale()) << "the device's context scale";

  const MapViewportParam part = Viewport(100, 50, 300, 200, 800, 480);
  viewport.setMapViewportInner(&part, 2.0f);
  receiver->onSurfaceSize(7, MapViewSurfaceSize{350, 220, 0.0f});
  EXPECT_TRUE(SameViewport(Viewport(100, 50, 250, 170, 350, 220), viewport.getViewport()));
}

// Pause and resume reach the view: a paused view renders nothing; a resume
// sets state 333 and is reported once however often it is repeated.
TEST_F(MapViewDeviceHooksTest, PauseAndResumeReachTheViewsRenderState) {
  states()->SetBool(kViewBoolStateRenderResumed, false);
  maptest::MapLogCapture log;
  RenderPauseDebugInfo info;
  info.deviceId = 3;
  info.isPause = true;
  view_->deviceSide().setRenderResumeFlg(false, info);
  EXPECT_FALSE(view_->parts().deviceHooks.isRenderResumed());
  EXPECT_FALSE(states()->GetBool(kViewBoolStateRenderResumed));
  EXPECT_EQ(1, log.Count("RenderResume:0"));
  EXPECT_TRUE(log.Contains("\"isPause\":true"));
  // Paused: the render step is not enabled even for a running map.
  states()->SetBool(vitrel::kBoolStateMapRunning, true);
  view_->parts().frameStep.beginRender(0);
  EXPECT_FALSE(view_->parts().frameStep.getRenderEnabledFlag());

  view_->deviceSide().setRenderResumeFlg(true, info);
  view_->deviceSide().setRenderResumeFlg(true, info);
  EXPECT_TRUE(view_->parts().deviceHooks.isRenderResumed());
  EXPECT_TRUE(states()->GetBool(kViewBoolStateRenderResumed));
  EXPECT_EQ(1, log.Count("RenderResume:1")) << "a repeated resume sends nothing";
  view_->parts().frameStep.beginRender(0);
  EXPECT_TRUE(view_->parts().frameStep.getRenderEnabledFlag());
}

}  // namespace
}  // namespace veld
