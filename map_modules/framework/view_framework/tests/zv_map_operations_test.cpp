// The per-view framework's map operations: scales and label margins, the
// map mode state, the indoor building, point lights, texture data, tile
// names, and the decoders of their outside bytes.
#include "map_modules/framework/view_framework/zv_map_operations.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "glyph/resource/texture_resource_manager.h"
#include "glyph/text/string_hash_key.h"
#include "map_base/core/state/runtime_state_tables.h"
#include "map_base/indoor/indoor_building_manager.h"
#include "map_base/indoor/indoor_manager_constants.h"
#include "map_base/indoor/indoor_overall_building.h"
#include "map_base/indoor/senior/senior_indoor_scene.h"
#include "map_base/indoor/senior/senior_indoor_source.h"
#include "map_modules/business/map_business_object.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/framework/view_framework/controllers/map_cache_controller.h"
#include "map_modules/framework/view_framework/controllers/zv_lod_controler.h"
#include "map_modules/framework/view_framework/controllers/zv_performance_controler.h"
#include "map_modules/framework/view_framework/tests/recording_host_cache.h"
#include "map_modules/framework/view_framework/tests/zv_business_test_support.h"
#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/component_table.h"
#include "render/framework/scenes/scene_manager.h"
#include "render/framework/tests/resource_queue_drain.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/resources/texture_resource.h"

namespace {

using bizsupport::SceneOp;

// The tests drive one per-view framework through its map operations and read the effect back from
// the state machine, the user parameters and the operations recorded by the fixture's scenes.
// TakeOps hands over what was recorded since the last call and starts afresh, so a call whose
// result is dropped discards the noise of earlier steps.
class MapOperationsTest : public bizsupport::BusinessFixture {};

// The third argument drives the text scale state and the fourth the view density. An argument of 0
// or less leaves its value alone, so each call here changes one thing at a time.
TEST_F(MapOperationsTest, TextScaleRewritesBothLabelMarginTables) {
  // Fixes the enlarge scale before the call, so the margins below are compared under a known
  // state.
  states()->SetFloat(vitrel::kFloatStateTextEnlargeScale, 1.0f);
  framework_->GetMapOperations()->SetMapScaleAndTextScale(0.0f, 0.0f, 1.5f, 0.0f);
  // One margin per level from 0 to 22: three single values, fourteen 3s for levels 3 to 16 and six
  // 4s for levels 17 to 22. That makes 23 entries, the bound of the loop below.
  std::vector<int32_t> expected = {7, 10, 10};
  for (int32_t level = 3; level <= 16; ++level) expected.push_back(3);
  for (int32_t level = 17; level <= 22; ++level) expected.push_back(4);
  const uint8_t* a = params()->GetLabelState().GetCollisionTableA();
  const uint8_t* b = params()->GetLabelState().GetCollisionTableB();
  // Both tables must hold the same margins; a change that rewrote only one of them would fail
  // here.
  for (int32_t level = 0; level < 23; ++level) {
    EXPECT_EQ(expected[level], a[level]) << level;
    EXPECT_EQ(expected[level], b[level]) << level;
  }
  EXPECT_FLOAT_EQ(1.5f, states()->GetFloat(vitrel::kFloatStateTextScale));

  // The same scale again, and values not above 0, change nothing: no scene
  // hears of it.
  TakeOps();
  framework_->GetMapOperations()->SetMapScaleAndTextScale(0.0f, 0.0f, 1.5f, -1.0f);
  EXPECT_TRUE(TakeOps().empty());
  // A density change tells every scene.
  framework_->GetMapOperations()->SetMapScaleAndTextScale(0.0f, 0.0f, 0.0f, 2.5f);
  EXPECT_FLOAT_EQ(2.5f, states()->GetFloat(vitrel::kFloatStateViewDpi));
  bool told = false;
  // Scene 1 is the sample for all scenes. The flag accumulates because other operations may be
  // recorded beside code 28, in either order.
  for (const SceneOp& op : OfScene(TakeOps(), 1)) told = told || op.code == 28;
  EXPECT_TRUE(told);
}

// A request out of range answers 1.0 instead of a computed value. Spans of 0 and 360 degrees and
// levels 2 and 21 are refused, while levels 3 and 20 with a span of 0.0001 are computed, so both
// level limits are inclusive.
TEST_F(MapOperationsTest, LongitudeSpansAreReadOnlyInsideTheirRange) {
  CZvMapCameraControl* camera = params()->getCameraControlSet()->current();
  ASSERT_NE(nullptr, camera);
  EXPECT_FLOAT_EQ(1.0f, framework_->GetMapOperations()->adaptMapScreenToLon(0.0001, 2));
  EXPECT_FLOAT_EQ(1.0f, framework_->GetMapOperations()->adaptMapScreenToLon(360.0, 10));
  EXPECT_FLOAT_EQ(1.0f, framework_->GetMapOperations()->adaptMapScreenToLon(0.0, 10));
  EXPECT_FLOAT_EQ(1.0f, framework_->GetMapOperations()->adaptMapScreenToLon(0.01, 21));
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  // Longitude -160 lies 20 degrees east of -180, so x / 20 is taken as the number of level 20
  // units in one degree.
  veld::LonLatToP20(-160.0, 35.0, 0.0, 20, x, y, z);
  for (int32_t level : {3, 20}) {
    // The span is first turned into level 20 units and then divided by the camera's units per
    // pixel at the asked level. The narrowing to float comes before the division, and the
    // tolerance is relative because the results differ widely between level 3 and level 20.
    const double expected = static_cast<float>(x / 20.0 * 0.0001) / camera->levelTables().unitsPerPixel(level);
    EXPECT_NEAR(expected, framework_->GetMapOperations()->adaptMapScreenToLon(0.0001, level), fabs(expected) * 1e-6)
        << level;
  }
}

// The three mode fields are packed into two integer states, and the host caches are cleared only
// when the map mode itself goes into or out of navigation. The counts below are running totals, so
// each step is judged by how far they grew.
TEST_F(MapOperationsTest, ModeStateWritesItsKeysAndTellsNavigationChanges) {
  // Puts recording caches in place for this test; both counters below read their call lists by
  // reference and so see later calls as well.
  view_test::ScopedHostCaches hosts;
  // Entering navigation clears the map's files and keeps the policy;
  // leaving it clears both.
  const auto policyClears = [&hosts] { return static_cast<int32_t>(hosts.policy.calls.size()); };
  const auto fileClears = [&hosts] {
    int32_t n = 0;
    // Counts only the openHandle calls, one for each clearing of the files, so other calls on the
    // cache do not disturb the total.
    for (const std::string& call : hosts.cache.calls) n += call == "openHandle";
    return n;
  };
  veld::MapModeState navi;
  navi.mapMode = 1;
  navi.mapTime = 1;
  navi.mapState = 12;
  framework_->GetMapOperations()->UpdateMapModeState(navi);
  EXPECT_EQ(1, fileClears());
  EXPECT_EQ(0, policyClears());
  EXPECT_EQ(12, states()->GetInt(vitrel::kIntStateMapState));
  // Mode sits from bit 16, time from bit 8 and state in the low bits: 65536 + 256 + 12 = 65804.
  EXPECT_EQ((1 << 16) | (1 << 8) | 12, states()->GetInt(vitrel::kIntStateMapModeTimeState));
  // The second key leaves the time out, giving 65536 + 12 = 65548, so a change of time alone does
  // not alter it.
  EXPECT_EQ((1 << 16) | 12, states()->GetInt(vitrel::kIntStateMapModeState));
  // Only the flag differs: no change is told.
  TakeOps();
  navi.bResignActive = 1;
  framework_->GetMapOperations()->UpdateMapModeState(navi);
  // Code 41 is the operation that tells scenes of a mode change. Other operations may still be
  // recorded, so only its absence is checked.
  for (const SceneOp& op : TakeOps()) EXPECT_NE(41, op.code);
  EXPECT_EQ(1, fileClears());
  // Leaving navigation.
  veld::MapModeState plain;
  // A default record has mode, time and state 0, which is why the packed state is expected to
  // return to 0.
  framework_->GetMapOperations()->UpdateMapModeState(plain);
  // The total of 2 is one clearing for entering and one for leaving; the policy count below moves
  // only now.
  EXPECT_EQ(2, fileClears());
  EXPECT_EQ(1, policyClears());
  EXPECT_EQ(0, states()->GetInt(vitrel::kIntStateMapModeTimeState));
}

// The id decides the operation and the business type the scene. An id starting with the characters
// -1 sends code 22, even when more text follows as in -1abc; everything else, including -2 and the
// empty id, sends code 23. With no active scene set, business type 2 goes to scene 24 and types 0
// and 1 to scene 27.
TEST_F(MapOperationsTest, BuildingsWhoseIdBeginsWithMinusOneAreDeactivated) {
  const struct {
    const char* id;
    uint8_t businessType;
    int32_t scene;
    int32_t code;
  } kCases[] = {
      {"-1", 0, 27, 22},    {"-123456", 0, 27, 22}, {"-1abc", 2, 24, 22},
      {"12345", 1, 27, 23}, {"-2", 2, 24, 23},      {"", 0, 27, 23},
  };
  for (const auto& c : kCases) {
    maco::IndoorBuilding building;
    building.building_id = c.id;
    building.business_type = c.businessType;
    // Drops what was recorded before, so that exactly one operation can be demanded for this
    // building.
    TakeOps();
    framework_->GetMapOperations()->SetActiveBuildingInfo(&building);
    const std::vector<SceneOp> ops = TakeOps();
    ASSERT_EQ(1u, ops.size()) << c.id;
    EXPECT_EQ(c.scene, ops[0].scene) << c.id;
    EXPECT_EQ(c.code, ops[0].code) << c.id;
    if (c.code == 23) {
      // The scene receives the caller's own object by pointer, not a copy, so the building has to
      // stay alive for as long as a receiver uses that pointer.
      EXPECT_EQ(&building, Scene(c.scene)->lastObject);
    }
  }
  // The active scene of the detailed indoor map, when one is set.
  states()->SetInt(vitrel::kIntStateIndoorActiveScene, 24);
  maco::IndoorBuilding building;
  // The same building is sent twice with the same fields, so the difference between scene 24 here
  // and scene 27 further down comes from the active scene state alone.
  building.building_id = "7";
  framework_->GetMapOperations()->SetActiveBuildingInfo(&building);
  EXPECT_EQ(24, TakeOps().back().scene);
  // A state naming a scene that is not an indoor one is not followed: the
  // building goes to the detailed indoor scene.
  states()->SetInt(vitrel::kIntStateIndoorActiveScene, 5);
  framework_->GetMapOperations()->SetActiveBuildingInfo(&building);
  EXPECT_EQ(27, TakeOps().back().scene);
  // A null building is ignored, whatever the active scene state says.
  framework_->GetMapOperations()->SetActiveBuildingInfo(nullptr);
  EXPECT_TRUE(TakeOps().empty());
}

// A light factory that hands out numbered lights and records what it is
// asked.
class OpsRecordingLightFactory : public maco::LightFactory {
 public:
  void ReleaseLight(int32_t type, void* handle) override { calls.push_back("release" + Name(type, handle)); }
  // A handle is the address of an element of the list, and the element holds the light's number,
  // counted from 1. The list must not reallocate while handles are in use, so a test has to
  // reserve room before the first light is created.
  void* CreateLight(int32_t type) override {
    lights.push_back(static_cast<int32_t>(lights.size()) + 1);
    calls.push_back("create" + std::to_string(type));
    return &lights.back();
  }
  void BeginBatch() override { calls.push_back("begin"); }
  void EndBatch() override { calls.push_back("end"); }
  // Keeps a copy of the settings, so a test can look at the values after the call has returned.
  // UpdateLevel does the same under another name in the log.
  void SetLight(int32_t type, void* handle, const maco::PointLightSettings& s) override {
    calls.push_back("set" + Name(type, handle));
    last = s;
  }
  void UpdateLevel(int32_t type, void* handle, const maco::PointLightSettings& s) override {
    calls.push_back("level" + Name(type, handle));
    last = s;
  }
  void Commit(int32_t type, void* handle) override { calls.push_back("commit" + Name(type, handle)); }
  void SwitchOff(int32_t type, void* handle) override { calls.push_back("off" + Name(type, handle)); }
  // Not recorded, so queries do not appear in the expected call lists; every light counts as
  // switched on.
  bool IsSwitchedOff(int32_t, void*) override { return false; }
  // Reads the number through the handle: light 2 of type 1 becomes 1:2. The handle must come from
  // CreateLight of this factory.
  static std::string Name(int32_t type, void* handle) {
    return std::to_string(type) + ":" + std::to_string(*static_cast<int32_t*>(handle));
  }
  std::vector<int32_t> lights = std::vector<int32_t>();
  std::vector<std::string> calls;
  maco::PointLightSettings last;
};

// Each level's entry carries its own level number, with a height of twice that number. A test can
// therefore tell from the settings which entry was picked: a height of 24 can only come from level
// 12.
MsgDataSetPointLight OpsLightMessage(int32_t id, int32_t operation) {
  MsgDataSetPointLight m;
  m.lightId = id;
  m.lightType = 1;
  m.coordKind = 0;
  m.operation = operation;
  m.x = 116.4;
  m.y = 39.9;
  for (int32_t level = 0; level < kPointLightMessageLevels; ++level) {
    m.levels[level].first = static_cast<float>(level);
    m.levels[level].red = 255;
    m.levels[level].height = 2.0f * static_cast<float>(level);
  }
  return m;
}

// Traces six messages through the recording factory. Removing gives the light back and clears its
// handle but leaves the record, so setting id 5 again creates light 2 in the same record and the
// count stays at 1.
TEST_F(MapOperationsTest, RemovingALightReleasesItButKeepsItsRecord) {
  // Without a factory nothing happens.
  framework_->GetMapOperations()->setPointLight(OpsLightMessage(5, kPointLightOpSet));
  EXPECT_EQ(0u, params()->GetPointLights().GetPointLightCount());

  vitrel::SmartPtr<vitrel::ComponentTable> table = vitrel::MakeSmart<vitrel::ComponentTable>(true);
  vitrel::SmartPtr<OpsRecordingLightFactory> factory = vitrel::MakeSmart<OpsRecordingLightFactory>();
  // Room for eight lights keeps the handles valid; a test that creates more must raise this
  // number.
  factory->lights.reserve(8);  // handles point into the list
  ASSERT_TRUE(table->Add(maco::LightFactoryComponentKey(), factory.Get()));
  params()->GetPointLights().SetComponentTable(17, table.Get());
  // Zoom 12.5 lies within level 12, so the settings applied are those of entry 12, not entry 13.
  params()->getCameraControlSet()->current()->setZoomLevel(12.5f);

  framework_->GetMapOperations()->setPointLight(OpsLightMessage(5, kPointLightOpSet));
  framework_->GetMapOperations()->setPointLight(OpsLightMessage(5, kPointLightOpOff));
  framework_->GetMapOperations()->setPointLight(OpsLightMessage(5, kPointLightOpRemove));
  ASSERT_EQ(1u, params()->GetPointLights().GetPointLightCount());
  // The handles are indexed by light type, and the messages here use type 1.
  EXPECT_EQ(nullptr, params()->GetPointLights().GetEntries()[0].handles[1]);
  framework_->GetMapOperations()->setPointLight(OpsLightMessage(5, kPointLightOpSet));
  framework_->GetMapOperations()->setPointLight(OpsLightMessage(kPointLightNoId, kPointLightOpSet));  // no light
  framework_->GetMapOperations()->setPointLight(OpsLightMessage(6, kPointLightOpRemove));  // unknown: nothing
  // Each effective message is wrapped in its own begin and end. The last two messages touch no
  // light and together add just one empty batch, the final begin and end.
  const std::vector<std::string> expected = {"begin",   "create1", "set1:1",    "commit1:1",  "end",   "begin",
                                             "off1:1",  "end",     "begin",     "release1:1", "end",   "begin",
                                             "create1", "set1:2",  "commit1:2", "end",        "begin", "end"};
  EXPECT_EQ(expected, factory->calls);
  EXPECT_EQ(1u, params()->GetPointLights().GetPointLightCount());
  // The entry of the camera's level 12, colours in 0..1.
  EXPECT_FLOAT_EQ(24.0f, factory->last.height);
  EXPECT_FLOAT_EQ(12.0f, factory->last.first);
  // The message's red of 255 arrives as 1.0.
  EXPECT_FLOAT_EQ(1.0f, factory->last.red);
  EXPECT_DOUBLE_EQ(116.4, factory->last.x);

  // A level change re-applies that level's entry.
  factory->calls.clear();
  // The level update works outside a batch: the log shows no begin or end. It takes entry 14,
  // hence the height of 2 x 14 = 28, and equal old and new levels do nothing.
  framework_->GetMapOperations()->UpdateLightsForLevel(12, 14);
  const std::vector<std::string> relevel = {"level1:2", "commit1:2"};
  EXPECT_EQ(relevel, factory->calls);
  EXPECT_FLOAT_EQ(28.0f, factory->last.height);
  framework_->GetMapOperations()->UpdateLightsForLevel(14, 14);
  EXPECT_EQ(relevel, factory->calls);
}

// Builds the message byte by byte to pin its layout: four 32-bit words, two doubles from byte 16,
// then level entries of 20 bytes from byte 32. A buffer one byte short is refused as a whole, with
// no partial decoding.
TEST(PointLightDecodeTest, NeedsTheWholeMessage) {
  std::vector<uint8_t> bytes(kPointLightMessageBytes, 0);
  const int32_t words[4] = {9, 1, 1, 2};
  memcpy(bytes.data(), words, sizeof words);
  const double xy[2] = {100.5, -3.25};
  memcpy(bytes.data() + 16, xy, sizeof xy);
  // Entry 20 starts at 32 + 20 x 20 = 432. Filling this late entry shows that the stride is right,
  // since a wrong entry size would read the values from elsewhere.
  uint8_t* last = bytes.data() + 32 + 20 * 20;
  const float first = 4.5f;
  memcpy(last, &first, 4);
  // Within an entry the first float is at 0, red at byte 12, blue at byte 14 and the height at
  // byte 16.
  last[12] = 10;
  last[14] = 30;
  const float height = 7.0f;
  memcpy(last + 16, &height, 4);
  MsgDataSetPointLight message;
  EXPECT_FALSE(DecodePointLightMessage(bytes.data(), bytes.size() - 1, &message));
  ASSERT_TRUE(DecodePointLightMessage(bytes.data(), bytes.size(), &message));
  EXPECT_EQ(9, message.lightId);
  EXPECT_EQ(2, message.operation);
  EXPECT_DOUBLE_EQ(-3.25, message.y);
  EXPECT_FLOAT_EQ(4.5f, message.levels[20].first);
  EXPECT_EQ(10, message.levels[20].red);
  EXPECT_EQ(30, message.levels[20].blue);
  EXPECT_FLOAT_EQ(7.0f, message.levels[20].height);
}

TEST(ArFootPlanesTest, TheBlockMustHoldBothPlanes) {
  std::vector<uint8_t> frame(64, 0);
  // The extra data holds width and then height as two 32-bit values in the machine's byte order.
  auto extra = [](uint32_t w, uint32_t h) {
    std::vector<uint8_t> e(8);
    memcpy(e.data(), &w, 4);
    memcpy(e.data() + 4, &h, 4);
    return e;
  };
  // Each size stays within the 64 bytes of the frame. The largest sides matter for the arithmetic:
  // in 32 bits, 0xFFFFFFFF squared wraps to 1 and the chroma product to 2, so 3 bytes would seem
  // enough and the block would be accepted.
  const struct {
    uint32_t width;
    uint32_t height;
    size_t size;
    size_t extraSize;
    bool ok;
  } kCases[] = {
      {4, 4, 24, 8, true},   // 16 luminance bytes, 2 x 2 chroma pixels of 2 bytes
      {4, 4, 23, 8, false},  // one byte short
      {5, 3, 19, 8, true},   // odd sides: 15 + (2 x 2) x 1
      {4, 4, 64, 7, false},  // no size in the extra data
      {0, 4, 64, 8, false},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 64, 8, false},  // no wrap-round of the sizes
      {0x10000u, 0x10000u, 64, 8, false},
  };
  for (const auto& c : kCases) {
    // The block only points at this vector, so it must live until the split is done.
    const std::vector<uint8_t> e = extra(c.width, c.height);
    CZvTextureDataBlock block;
    block.data = frame.data();
    block.size = c.size;
    block.extra = e.data();
    block.extraSize = c.extraSize;
    CZvArFootPlanes planes;
    EXPECT_EQ(c.ok, SplitArFootPlanes(block, &planes)) << c.width << "x" << c.height << " in " << c.size;
    if (c.ok) {
      // The chroma plane follows the luminance plane without a gap; widening before the
      // multiplication keeps the product from wrapping.
      EXPECT_EQ(static_cast<size_t>(c.width) * c.height, planes.chromaOffset);
      EXPECT_LE(planes.chromaOffset + planes.chromaBytes, c.size);
    }
  }
}

// A frame of 640 x 480 needs 307200 + 153600 = 460800 bytes, but only 4 are given. The second call
// fails earlier, because 3 bytes of extra data cannot even hold the size.
TEST_F(MapOperationsTest, CameraFramesThatDoNotFitAreRefused) {
  const uint8_t bytes[4] = {1, 2, 3, 4};
  const uint32_t size[2] = {640, 480};
  CZvTextureDataBlock block;
  block.data = bytes;
  block.size = sizeof bytes;
  block.extra = reinterpret_cast<const uint8_t*>(size);
  block.extraSize = sizeof size;
  EXPECT_FALSE(framework_->GetMapOperations()->SetTextureData(block, kTextureDataArFoot, "", false));
  block.extraSize = 3;
  EXPECT_FALSE(framework_->GetMapOperations()->SetTextureData(block, kTextureDataArFoot, "", false));
}

// A camera frame of width x height in two planes: luminance bytes
// 0, 1, 2, ..., then chroma bytes 200, 201, ...
struct OpsCameraFrame {
  // The block points into this object's own bytes and extra members. The pointers are taken after
  // the last push_back, which could still have moved the bytes, and a copy of the object would
  // keep pointing at the original.
  OpsCameraFrame(uint32_t w, uint32_t h) {
    const size_t luma = static_cast<size_t>(w) * h;
    // Each side is halved and rounded down, with two bytes per chroma pixel: 6 x 4 gives 3 x 2 x 2
    // = 12 bytes.
    const size_t chroma = static_cast<size_t>(w / 2) * 2 * (h / 2);
    for (size_t i = 0; i < luma; ++i) bytes.push_back(static_cast<uint8_t>(i));
    for (size_t i = 0; i < chroma; ++i) bytes.push_back(static_cast<uint8_t>(200 + i));
    memcpy(extra, &w, 4);
    memcpy(extra + 4, &h, 4);
    block.data = bytes.data();
    block.size = bytes.size();
    block.extra = extra;
    block.extraSize = sizeof extra;
  }
  std::vector<uint8_t> bytes;
  uint8_t extra[8] = {};
  CZvTextureDataBlock block;
};

// Needs a real ES 3 context, because it follows the planes from the raw frame to textures created
// on the render side. Without such a context it fails and is not skipped.
TEST(OpsCameraFrameGlTest, BothPlanesBecomeTexturesUnderTheirNames) {
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl, 16, &rs)) << "no ES 3 context";
  vitrel::Framework render;
  ASSERT_TRUE(render.Init());
  render.GetStateMachine()->SetupEntries();
  render.SetRenderSystem(rs.Get());
  {
    // The inner scope ends the view framework and the texture references while the render system
    // is still attached to the render framework.
    CZvFrameworkStartParam start;
    start.engineId = 31;
    CZvOrvoFramework framework(start, "", &render, nullptr);
    zrc::MapTextureResourceManager* textures = framework.GetTextureResourceManager();
    ASSERT_NE(nullptr, textures);
    // Textures are found by the hash of their name, so these strings must match the names used by
    // the operation character for character.
    const uint64_t lumaKey = veld::StringToHashKey("file:///texture_assets/ARFoot");
    const uint64_t chromaKey = veld::StringToHashKey("file:///texture_assets/ARFootUV");

    // Both planes have rows of 6 bytes, luminance as 6 x 1 and chroma as 3 x 2. That is no
    // multiple of 4, GL's default unpack alignment, so a careless upload would show up with this
    // size.
    OpsCameraFrame frame(6, 4);
    EXPECT_TRUE(framework.GetMapOperations()->SetTextureData(frame.block, kTextureDataArFoot, "", false));
    vitrel::SmartPtr<vitrel::TextureResource> luma = textures->Find(lumaKey);
    vitrel::SmartPtr<vitrel::TextureResource> chroma = textures->Find(chromaKey);
    ASSERT_TRUE(luma);
    ASSERT_TRUE(chroma);
    const struct {
      vitrel::TextureResource* texture;
      vitrel::PixelFormat format;
      uint16_t width;
      uint16_t height;
      int32_t graphId;
      size_t offset;
      size_t size;
    } kPlanes[] = {
        {luma.Get(), vitrel::kPixelFormatLuminance8, 6, 4, 2004, 0, 24},
        {chroma.Get(), vitrel::kPixelFormatLuminanceAlpha8, 3, 2, 2005, 24, 12},
    };
    for (const auto& plane : kPlanes) {
      const vitrel::ImageData* image = plane.texture->GetImage();
      ASSERT_NE(nullptr, image);
      EXPECT_EQ(plane.format, image->format);
      EXPECT_EQ(plane.width, image->width);
      EXPECT_EQ(plane.height, image->height);
      EXPECT_EQ(plane.graphId, plane.texture->GetTextureTraceId());
      ASSERT_EQ(plane.size, image->data.size());
      EXPECT_EQ(0, memcmp(frame.bytes.data() + plane.offset, image->data.data(), plane.size)) << plane.graphId;
      // The sampler preset waits for the texture's creation.
      EXPECT_EQ(1u, plane.texture->PendingUpdateCount());
    }
    // The render side makes both textures of the odd-width planes.
    render.GetResourceQueue()->Flush();
    // The textures become ready only once the flushed queue has been worked off, so the readiness
    // checks have to follow this call.
    vitrel::queue_test::DrainResourceQueue(render.GetResourceQueue());
    EXPECT_TRUE(luma->IsReady());
    EXPECT_TRUE(chroma->IsReady());

    // The next frame replaces both; a frame short of its chroma plane
    // replaces nothing.
    OpsCameraFrame next(4, 4);
    EXPECT_TRUE(framework.GetMapOperations()->SetTextureData(next.block, kTextureDataArFoot, "", false));
    // The old texture is still held by luma, so its address cannot be reused and a different
    // pointer does mean a new object.
    EXPECT_NE(luma.Get(), textures->Find(lumaKey).Get());
    vitrel::SmartPtr<vitrel::TextureResource> kept = textures->Find(chromaKey);
    // A 4 x 4 frame needs 16 + 8 = 24 bytes; 23 leave the luminance plane whole but the chroma
    // plane short.
    next.block.size -= 1;
    EXPECT_FALSE(framework.GetMapOperations()->SetTextureData(next.block, kTextureDataArFoot, "", false));
    EXPECT_EQ(kept.Get(), textures->Find(chromaKey).Get());
    render.GetResourceQueue()->Flush();
    render.GetResourceQueue()->Process(1000);
  }
  // Detaches the render system while it and the context still exist, before the locals are
  // destroyed in reverse order.
  render.SetRenderSystem(nullptr);
}

// Packs the level from bit 48, the row from bit 24 and the column below it. Level 2, row 1, column
// 2 gives 0x0002000001000002. Nothing is masked, so row and column must stay below 2^24.
uint64_t OpsGridKey(uint32_t level, uint32_t row, uint32_t column) {
  return (static_cast<uint64_t>(level) << 48) | (static_cast<uint64_t>(row) << 24) | column;
}

TEST(TileNamesTest, NamesAreWrittenWhileTheyFitTheBuffer) {
  // Each digit is the column bit plus twice the row bit, highest bit first. Column 10 and row 01
  // in binary give 1 and then 2.
  EXPECT_EQ("12", GridKeyQuadkey(OpsGridKey(2, 1, 2)));
  EXPECT_EQ("", GridKeyQuadkey(OpsGridKey(0, 0, 0)));
  // The level field can say 31, but the name stops at 20 digits.
  EXPECT_EQ(20u, GridKeyQuadkey(OpsGridKey(31, 0, 0)).size());

  // Level 12 in 10 bytes: 1 + 12 + 2 exceeds them, nothing is written.
  uint8_t small[10];
  memset(small, 0xAB, sizeof small);
  const uint64_t level12 = OpsGridKey(12, 0xABC, 0x123);
  EXPECT_EQ(0, WriteTileNames(&level12, 1, small, sizeof small));
  // The buffer is cleared even when no name fits, so a reader finds a count of 0 and no leftovers.
  for (uint8_t byte : small) EXPECT_EQ(0, byte);

  // A name of n digits needs p + n + 2 < length.
  const uint64_t keys[] = {OpsGridKey(0, 0, 0), OpsGridKey(3, 5, 3), OpsGridKey(2, 1, 2)};
  // The key of level 0 has an empty name and is passed over, so three keys give at most two names.
  // The name 213 at p = 1 needs 6 < length, and 12 at p = 6 needs 10 < length, hence the steps at
  // 7 and 11. With 6 bytes 12 alone would fit, yet the count is 0: the first name that does not
  // fit ends the writing.
  const struct {
    size_t length;
    int32_t names;
  } kCases[] = {{6, 0}, {7, 1}, {10, 1}, {11, 2}, {64, 2}};
  for (const auto& c : kCases) {
    std::vector<uint8_t> buffer(c.length, 0xEE);
    EXPECT_EQ(c.names, WriteTileNames(keys, 3, buffer.data(), buffer.size())) << c.length;
    EXPECT_EQ(c.names, buffer[0]);
    if (c.names >= 1) {
      // Byte 0 is the count; each entry is a length byte, the digits and one more byte, which is 0
      // here. The second entry therefore starts at byte 6.
      EXPECT_EQ(3, buffer[1]);
      EXPECT_EQ(0, memcmp(buffer.data() + 2, "213", 3));
      EXPECT_EQ(0, buffer[5]);
    }
    if (c.names >= 2) {
      EXPECT_EQ(2, buffer[6]);
      EXPECT_EQ(0, memcmp(buffer.data() + 7, "12", 2));
    }
  }
  EXPECT_EQ(0, WriteTileNames(keys, 3, nullptr, 10));
  EXPECT_EQ(15, TileNameSceneOfLayer(56));
  EXPECT_EQ(0, TileNameSceneOfLayer(6));
}

// The viewport change only sets a mark; the factors are computed by the next UpdateLod, which also
// clears the mark. The test compares the number of computations with a count taken beforehand.
TEST_F(MapOperationsTest, AViewportChangeMarksTheLodForRecomputationUnlessNakedEye) {
  maco::LodControler* lod = framework_->GetControlerRegistry()->FindAs<maco::LodControler>(kControlerLod);
  PerformanceControler* performance =
      framework_->GetControlerRegistry()->FindAs<PerformanceControler>(kControlerPerformance);
  ASSERT_NE(nullptr, lod);
  ASSERT_NE(nullptr, performance);
  performance->SetLodConfig({veld::DisplayLodCloudConfig()});
  // Uses up the mark that the new configuration may have left, so a later mark can only come from
  // the viewport.
  performance->UpdateLod();
  ASSERT_FALSE(lod->IsChanged());
  const int32_t computed = lod->GetRecomputeCount();

  // The naked-eye view keeps its factors.
  states()->SetBool(vitrel::kBoolStateNakedEye, true);
  framework_->GetMapOperations()->OnViewportChanged();
  EXPECT_FALSE(lod->IsChanged());
  states()->SetBool(vitrel::kBoolStateNakedEye, false);
  // Drops the operations of the naked-eye call, or the count for scene 1 at the end would include
  // them.
  TakeOps();
  framework_->GetMapOperations()->OnViewportChanged();
  EXPECT_TRUE(lod->IsChanged());
  performance->UpdateLod();
  EXPECT_EQ(computed + 1, lod->GetRecomputeCount());
  // Every scene hears of the new viewport once.
  EXPECT_EQ(1u, OfScene(TakeOps(), 1).size());
}

// The colour tables belong to the caller and here live on the stack, so the kept record must not
// hold their pointers. Both pointers and lengths are reset and the plain settings stay.
TEST_F(MapOperationsTest, TheFilterRecordIsKeptWithoutItsColourTables) {
  const uint8_t day[4] = {1, 2, 3, 4};
  veld::MsgData3DFilter filter;
  filter.isOn = 1;
  filter.bufferDayLUT = day;
  filter.bufferDayLUTLen = sizeof day;
  filter.bufferNightLUT = day;
  filter.bufferNightLUTLen = 2;
  filter.colors = 16;
  filter.maxColors = 64;
  filter.imageWidth = 256;
  filter.imageHeight = 16;
  // Switching off before any filter was set creates no record.
  framework_->GetMapOperations()->Set3DFilter(false, filter);
  EXPECT_EQ(nullptr, params()->Get3DFilter());
  framework_->GetMapOperations()->Set3DFilter(true, filter);
  const veld::MsgData3DFilter* kept = params()->Get3DFilter();
  ASSERT_NE(nullptr, kept);
  EXPECT_EQ(nullptr, kept->bufferDayLUT);
  EXPECT_EQ(0, kept->bufferDayLUTLen);
  EXPECT_EQ(nullptr, kept->bufferNightLUT);
  EXPECT_EQ(0, kept->bufferNightLUTLen);
  EXPECT_EQ(1, kept->isOn);
  EXPECT_EQ(16, kept->colors);
  EXPECT_EQ(64, kept->maxColors);
  EXPECT_EQ(256, kept->imageWidth);
  EXPECT_EQ(16, kept->imageHeight);
  // Switching off keeps the last settings.
  filter.colors = 3;
  framework_->GetMapOperations()->Set3DFilter(false, filter);
  // The record passed with the switch-off is ignored: its 3 colours do not replace the 16 kept
  // before.
  EXPECT_EQ(16, params()->Get3DFilter()->colors);
}

// The rectangle is a stored copy, not a live view of the camera. It starts out invalid and changes
// only when it is taken again.
TEST_F(MapOperationsTest, TheScreenRectangleIsTheCamerasViewport) {
  CZvMapCameraControl* camera = params()->getCameraControlSet()->current();
  ASSERT_NE(nullptr, camera);
  camera->setWindowSize(400, 300, 1.0f);
  // The view's screen starts at its own origin, wherever the viewport lies.
  camera->setViewport(10, 20, 300, 200, 1.0f);
  // The rectangle is taken when the view reports the viewport change (and
  // in each logic frame).
  EXPECT_FALSE(framework_->GetMapOperations()->GetScreenRect().isValid());
  framework_->GetMapOperations()->OnViewportChanged();
  const veld::Rect<int32_t> rect = framework_->GetMapOperations()->GetScreenRect();
  EXPECT_EQ(0, rect.left);
  EXPECT_EQ(0, rect.top);
  // Right and bottom are the viewport's width and height, 300 and 200, not 310 and 220 with its
  // offset added.
  EXPECT_EQ(300, rect.right);
  EXPECT_EQ(200, rect.bottom);
  camera->setViewport(0, 0, 120, 80, 1.0f);
  // The camera already has a width of 120, but the stored rectangle still says 300 until
  // UpdateScreenRect runs.
  EXPECT_EQ(300, framework_->GetMapOperations()->GetScreenRect().right);
  framework_->GetMapOperations()->UpdateScreenRect();
  EXPECT_EQ(120, framework_->GetMapOperations()->GetScreenRect().right);
  EXPECT_EQ(80, framework_->GetMapOperations()->GetScreenRect().bottom);
}

// The buffers are filled with a pattern first, so the zeros must have been written by the calls,
// over the full length.
TEST_F(MapOperationsTest, TileNamesOfAViewWithoutTilesAreEmpty) {
  uint8_t buffer[16];
  memset(buffer, 0x55, sizeof buffer);
  framework_->GetMapOperations()->GetTileNames(buffer, sizeof buffer, 1);
  for (uint8_t byte : buffer) EXPECT_EQ(0, byte);
  memset(buffer, 0x55, sizeof buffer);
  framework_->GetMapOperations()->GetServiceNames(buffer, sizeof buffer, 7);
  for (uint8_t byte : buffer) EXPECT_EQ(0, byte);
}

// A view whose map core is built from the built-in document: both indoor
// scenes of the indoor plugins, and their services in the user parameters.
class OpsIndoorFrameworkTest : public ::testing::Test {
 protected:
  // The order matters: the state entries are set up before the view framework is built on the
  // renderer, and Create runs before InitMapCore, which yields the scenes. A failed assertion here
  // makes gtest skip the test body but still run TearDown.
  void SetUp() override {
    char pattern[] = "/tmp/fw_ops_indoor_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
    render_ = std::make_unique<vitrel::Framework>();
    render_->GetStateMachine()->SetupEntries();
    CZvFrameworkStartParam start;
    start.engineId = 31;
    framework_ = std::make_unique<CZvOrvoFramework>(start, dir_, render_.get(), nullptr);
    framework_->Create();
    framework_->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());
    ASSERT_NE(nullptr, Scene(maco::kIndoorDetailSceneType));
    ASSERT_NE(nullptr, Scene(maco::kIndoorParkingSceneType));
  }
  // Releases in reverse order of dependence: the grids were made from a scene's source, and the
  // view framework holds a plain pointer to the renderer.
  void TearDown() override {
    grids_.clear();
    framework_.reset();
    render_.reset();
    const std::string command = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(0, system(command.c_str()));
  }
  // The plain pointer outlives the temporary reference because the scene manager keeps the scene.
  // Null means that the scene is absent or of another class.
  maco::SeniorIndoorScene* Scene(int32_t type) {
    return dynamic_cast<maco::SeniorIndoorScene*>(render_->GetSceneManager()->FindScene(type).Get());
  }
  // A floor grid of building `id` with a resource in `group`.
  void AddGrid(maco::SeniorIndoorScene* scene, maco::TileGroup* group, const std::string& id, int16_t floor) {
    auto grid = vitrel::MakeSmart<maco::SeniorIndoorFloorGrid>(scene->IndoorSource());
    grid->building_id = id;
    grid->floor_index = floor;
    // The number of grids made so far plus one gives each grid of a test its own id, across both
    // scenes.
    grid->SetGuid(static_cast<uint64_t>(grids_.size()) + 1);
    grid->Touch();
    group->Append(grid.Get());
    grids_.push_back(grid);
  }
  vitrel::StateMachine* states() { return render_->GetStateMachine(); }

  std::string dir_;
  std::unique_ptr<vitrel::Framework> render_;
  std::unique_ptr<CZvOrvoFramework> framework_;
  std::vector<vitrel::SmartPtr<maco::SeniorIndoorFloorGrid>> grids_;
};

// Both scenes have a visible grid at the same time, so a service that read the wrong scene would
// return the other building. Type 7 belongs to neither and writes no entry.
TEST_F(OpsIndoorFrameworkTest, EachIndoorServiceWritesTheVisibleBuildingsOfItsOwnScene) {
  maco::SeniorIndoorScene* detail = Scene(maco::kIndoorDetailSceneType);
  maco::SeniorIndoorScene* parking = Scene(maco::kIndoorParkingSceneType);
  AddGrid(detail, detail->IndoorSource()->GetVisibleGrids(), "D1", 2);
  AddGrid(parking, parking->IndoorSource()->GetVisibleGrids(), "PARK", -1);
  const struct {
    int32_t type;
    std::vector<uint8_t> expected;  // count, then length, id, floor (LE), load state
  } kCases[] = {
      {35, {1, 2, 'D', '1', 2, 0}},
      {25, {1, 4, 'P', 'A', 'R', 'K', 0xFF, 0xFF}},
      {7, {0, 0, 0, 0}},
  };
  for (const auto& c : kCases) {
    uint8_t buffer[24];
    memset(buffer, 0xEE, sizeof buffer);
    framework_->GetMapOperations()->GetServiceNames(buffer, sizeof buffer, c.type);
    EXPECT_EQ(0, memcmp(c.expected.data(), buffer, c.expected.size())) << c.type;
    // The rest of the buffer is zeroed, past the load state byte.
    for (size_t i = c.expected.size() + 1; i < sizeof buffer; ++i) EXPECT_EQ(0, buffer[i]) << c.type << " at " << i;
  }
  // An entry that does not fit leaves the count at 0.
  uint8_t small[6];
  memset(small, 0xEE, sizeof small);
  framework_->GetMapOperations()->GetServiceNames(small, sizeof small, 25);
  for (uint8_t byte : small) EXPECT_EQ(0, byte);
}

// The building is dropped only when there is indoor data and the new mode has no entry in the
// indoor table. The three changes go through these cases in turn: no data, data with an entry,
// data without one.
TEST_F(OpsIndoorFrameworkTest, AModeWithoutIndoorConfigurationDeactivatesTheDetailedBuilding) {
  maco::SeniorIndoorScene* detail = Scene(maco::kIndoorDetailSceneType);
  maco::IndoorBuildingManager* manager = detail->GetManager();
  ASSERT_NE(nullptr, manager);
  maco::IndoorBuilding building;
  building.building_id = "B1";
  building.business_type = 1;  // the detailed indoor scene
  building.current_floor = 2;
  auto activate = [&]() {
    framework_->GetMapOperations()->SetActiveBuildingInfo(&building);
    // A failed assertion inside a lambda leaves only the lambda, so the test itself would run on.
    ASSERT_EQ("B1", manager->CurrentPoiId());
  };
  int32_t state = 1;
  auto change = [&]() {
    veld::MapModeState mode;
    // Every call moves to a state not used before, 2, 3 and then 4, so each one counts as a real
    // change.
    mode.mapState = ++state;
    framework_->GetMapOperations()->UpdateMapModeState(mode);
  };
  activate();
  // Without indoor data the building stays.
  change();
  EXPECT_EQ("B1", manager->CurrentPoiId());

  // Buildings in view, and the new mode has an indoor configuration.
  AddGrid(detail, detail->IndoorSource()->GetVisibleGrids(), "B1", 2);
  // Brings the runtime state up to date after the grid was added; the table entry below is written
  // into that state.
  framework_->UpdateRuntimeState();
  ASSERT_NE(nullptr, framework_->GetRuntimeState());
  maco::RuntimeStateTables& tables = framework_->GetRuntimeState()->GetTables();
  // The key uses state + 1 because change increments before it sends: state is 2 here, so the
  // entry is for 3, the very next mode. Mode 4 after it finds no entry.
  tables.indoorSecond[veld::MapModeStateKey(veld::MapModeState{0, 0, state + 1})] = true;
  change();
  EXPECT_EQ("B1", manager->CurrentPoiId());
  // The next mode has none.
  change();
  EXPECT_EQ("", manager->CurrentPoiId());
}

}  // namespace
