/*
 * Runs the far-fade and unified building steps through StateControler::Update against a test host,
 * then checks what reached the host's pipeline, state flags and fade records. The FarFadeTest
 * fixture sets up a tilted view at zoom 16 and one alpha configuration, and each test adds the
 * content types it needs. UnifiedStateTest builds on it with a simple ground quadrilateral and
 * shadow light, so the expected ratios can be worked out by hand. Two plain tests cover the colour
 * interpolation and the mapping from content types to state ids.
 */
#include "map_base/core/state/far_fade.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/core/state/state_controler.h"
#include "map_base/core/state/tests/state_test_host.h"
#include "map_base/roads/road/road_layer_ids.h"
#include "render/base/engine_types.h"
#include "render/base/state_ids.h"

namespace {

using state_test::TestHost;

// Keeps the runtime state's far-fade log lines.
class LineLogger : public vitrel::EngineLogger {
 public:
  // Keeps the far-fade lines alone, recognised by their "contentType:" text, as other log lines
  // arrive through the same logger. vsnprintf cuts text beyond the buffer instead of overrunning
  // it.
  void Log(uint32_t, int, uint32_t, const char*, const char*, const char*, int, const char* format, ...) override {
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (strstr(text, "contentType:") != nullptr) lines.push_back(text);
  }
  std::vector<std::string> lines;
};

// Listed in numeric order, which is not the order of the content types; see
// ContentTypesMapToTheirStates.
const int32_t kAllFarFadeStates[] = {168, 169, 170, 171, 172, 173, 174, 175, 176};

// The chosen factors, 2 and 1.5, multiply to 3, so the alpha distances 100 and 200 come out as 300
// and 600. Both factors differ from 1, so leaving one out would show.
class FarFadeTest : public ::testing::Test {
 protected:
  FarFadeTest() {
    // Steep enough to count as tilted; without that, the step would clear everything and return
    // early.
    host_.camera.elevationDegrees = 40.0f;
    host_.camera.zoom = 16.0f;
    host_.camera.viewportWidth = 100;
    host_.camera.viewportHeight = 200;
    // A non-zero origin makes the world and origin-relative positions differ, so mixing them up is
    // noticed.
    host_.camera.localOrigin[0] = 10.0;
    host_.states.SetFloat(vitrel::kFloatStateFarFadeScale, 2.0f);
    host_.states.SetFloat(vitrel::kFloatStateUnifiedLineRatio, 1.5f);
    // Buildings and POIs are shown from zoom 15.
    host_.states.SetInt(vitrel::kIntStateBuildingZoom, 15);
    host_.states.SetBool(maco::kBoolStateShowBuilding, true);
    host_.states.SetBool(vitrel::kBoolStateBuildingModel, true);
    host_.states.SetBool(maco::kBoolStateShowPoi, true);
    host_.states.SetBool(vitrel::kBoolStatePoi, true);
    host_.states.SetBool(maco::kBoolStateShowRegion, true);
    host_.states.SetBool(vitrel::kBoolStateRegion, true);

    maco::FarFadeConfig& c = host_.tables.farFade;
    c.alphaFade = true;
    maco::FarFadeAlphaEntry alpha;
    alpha.enable = 1;
    alpha.start = 100.0f;
    alpha.end = 200.0f;
    alpha.third = 0.5f;
    alpha.fourth = 0.25f;
    // Configuration id 3 under key 0, the map mode and time state in which the tests run. Tests
    // refer to it by putting 3 into alphaIds.
    c.alphaEntries[3][0] = alpha;
    controler_ = std::make_unique<maco::StateControler>(&host_);
  }
  bool B(int32_t id) { return host_.states.GetBool(id); }

  TestHost host_;
  // Declared after host_, so it is destroyed first and its pointer to the host stays valid
  // throughout.
  std::unique_ptr<maco::StateControler> controler_;
};

// Two content types with the same alpha id must produce one pipeline entry, while each still gets
// its own flag, record and log line.
TEST_F(FarFadeTest, SharedAlphaConfigurationIsPassedOnce) {
  host_.tables.farFade.alphaIds = {{maco::kFarFadeBuilding, 3}, {maco::kFarFadePoi, 3}};
  LineLogger logger;
  vitrel::SetLogger(&logger);
  controler_->Update();
  // The logger lives on this test's stack, so it has to be removed before the test ends.
  vitrel::SetLogger(nullptr);

  ASSERT_EQ(host_.pipeline.farFades.size(), 1u);
  const maco::FarFadeBlockEntry& passed = host_.pipeline.farFades[0];
  EXPECT_TRUE(passed.alphaEnable);
  EXPECT_FLOAT_EQ(passed.disAlpha[0], 300.0f);  // 100 x 2 x 1.5
  EXPECT_FLOAT_EQ(passed.disAlpha[1], 600.0f);
  // The last value is an alpha value, not a distance, and must arrive unscaled.
  EXPECT_FLOAT_EQ(passed.disAlpha[3], 0.25f);
  // The direction points from the bottom of the screen to its centre.
  EXPECT_FLOAT_EQ(passed.dir[1], 1.0f);
  EXPECT_FLOAT_EQ(passed.posInCenter[0], -10.0f);

  EXPECT_TRUE(B(vitrel::kBoolStateFarFadeBuilding));
  EXPECT_TRUE(B(vitrel::kBoolStateFarFadePoi));
  EXPECT_FALSE(B(vitrel::kBoolStateFarFadeRegion));  // no configuration
  // One line per fading content type, although a single entry was passed. The POI line shows
  // infoIdx 0 too, because it reuses the buildings' entry.
  ASSERT_EQ(logger.lines.size(), 2u);
  EXPECT_NE(logger.lines[0].find("contentType:[0] alphaIdx:[3] infoIdx:[0]"), std::string::npos) << logger.lines[0];
  EXPECT_NE(logger.lines[1].find("contentType:[6] alphaIdx:[3] infoIdx:[0]"), std::string::npos) << logger.lines[1];

  // The POIs' record, as the renderers read it.
  const maco::FarFadeInfo& poi = host_.farFadeInfos.at(maco::kFarFadePoi);
  EXPECT_EQ(poi.enabled, 1);    // alpha fade
  EXPECT_EQ(poi.reserved1, 0);  // colour fade
  EXPECT_EQ(poi.projected, 1);  // direction
  EXPECT_FLOAT_EQ(poi.alternativeCentre[0], -10.0f);
  EXPECT_FLOAT_EQ(poi.direction[1], 1.0f);
  EXPECT_FLOAT_EQ(poi.first.endDistance, 600.0f);
  // The 300 here is the record's own default and has nothing to do with the scaled alpha start of
  // 300.
  EXPECT_FLOAT_EQ(poi.second.startDistance, 300.0f);  // initial colour distances
}

// The first update proves that the fade was on; the second, with a low elevation, must remove both
// flags and records.
TEST_F(FarFadeTest, UntiltedViewClearsEverything) {
  host_.tables.farFade.alphaIds = {{maco::kFarFadeBuilding, 3}, {maco::kFarFadeType3, 3}};
  controler_->Update();
  ASSERT_TRUE(B(vitrel::kBoolStateFarFadeBuilding));
  ASSERT_FALSE(host_.farFadeInfos.empty());
  // Raises all nine flags by hand, including those of types without a configuration, so the check
  // below shows that each is actively cleared.
  for (int32_t id : kAllFarFadeStates) host_.states.SetBool(id, true);

  host_.camera.elevationDegrees = 5.0f;
  controler_->Update();
  for (int32_t id : kAllFarFadeStates) EXPECT_FALSE(B(id)) << id;
  EXPECT_TRUE(host_.farFadeInfos.empty());
}

// Type 7 acts as the control: it has no zoom condition, so it fades at 14.5 while the other three
// wait for 15.
TEST_F(FarFadeTest, BelowTheBuildingZoomRegionsType3AndPoisAreNotFaded) {
  host_.tables.farFade.alphaIds = {
      {maco::kFarFadeRegion, 3}, {maco::kFarFadeType3, 3}, {maco::kFarFadePoi, 3}, {maco::kFarFadeType7, 3}};
  host_.states.SetBool(vitrel::kBoolStateFarFadeContentA, true);
  host_.camera.zoom = 14.5f;
  controler_->Update();
  EXPECT_FALSE(B(vitrel::kBoolStateFarFadeRegion));
  EXPECT_FALSE(B(vitrel::kBoolStateFarFadeType3));
  EXPECT_FALSE(B(vitrel::kBoolStateFarFadePoi));
  EXPECT_TRUE(B(vitrel::kBoolStateFarFadeType7));

  // Exactly the building zoom; the comparison includes the limit.
  host_.camera.zoom = 15.0f;
  controler_->Update();
  EXPECT_TRUE(B(vitrel::kBoolStateFarFadeRegion));
  EXPECT_TRUE(B(vitrel::kBoolStateFarFadeType3));
  EXPECT_TRUE(B(vitrel::kBoolStateFarFadePoi));
}

// No alpha id is given, so the building fades by colour alone: its flag is set, yet nothing goes
// to the pipeline.
TEST_F(FarFadeTest, ColorFadeByZoom) {
  maco::FarFadeConfig& c = host_.tables.farFade;
  c.colorFade = true;
  c.colorIds = {{maco::kFarFadeBuilding, 5}};
  maco::FarFadeColorEntry color;
  color.enable = 1;
  color.byLevel[16] = {10.0f, 20.0f, 0.5f, 1.0f};
  color.byLevel[17] = {30.0f, 40.0f, 1.0f, 1.0f};
  c.colorEntries[5][0] = color;
  // Halfway between levels 16 and 17, so each result is the mean of the two rows.
  host_.camera.zoom = 16.5f;
  controler_->Update();
  EXPECT_TRUE(B(vitrel::kBoolStateFarFadeBuilding));
  EXPECT_TRUE(host_.pipeline.farFades.empty());  // colour fade only
  const maco::FarFadeInfo& info = host_.farFadeInfos.at(maco::kFarFadeBuilding);
  EXPECT_EQ(info.enabled, 0);
  EXPECT_EQ(info.reserved1, 1);
  // The start is the mean of 10 and 30, the end that of 20 and 40, both multiplied by the building
  // unit factor. The start value, the mean of 0.5 and 1.0, is 0.75 and is not converted.
  EXPECT_FLOAT_EQ(info.second.startDistance, 20.0f * 6.698324f);
  EXPECT_FLOAT_EQ(info.second.endDistance, 30.0f * 6.698324f);
  EXPECT_FLOAT_EQ(info.second.startValue, 0.75f);
}

// Only level 10 is filled in; missing neighbours take part in the interpolation with a default
// first value of 300. At 9.5 that gives (300 + 1) / 2 = 150.5.
TEST(FarFadeColorEntry, ValuesAtZoom) {
  maco::FarFadeColorEntry e;
  e.byLevel[10] = {1.0f, 2.0f, 3.0f, 4.0f};
  float v[4];
  struct Case {
    float zoom;
    float first;
  };
  // 10 exact; 10.25 towards the defaults of level 11 (300); 9.5 between the
  // defaults and level 10; 12.5 between two defaults.
  for (const Case& c :
       {Case{10.0f, 1.0f}, Case{10.25f, 1.0f + 299.0f * 0.25f}, Case{9.5f, 150.5f}, Case{12.5f, 300.0f}}) {
    ASSERT_TRUE(e.ValuesAt(c.zoom, v));
    EXPECT_FLOAT_EQ(v[0], c.first) << c.zoom;
  }
  // A NaN zoom is refused, which makes UpdateFarFadeParam leave the record's colour range alone.
  EXPECT_FALSE(e.ValuesAt(NAN, v));
}

TEST(FarFadeStateIds, ContentTypesMapToTheirStates) {
  // Indexed by content type. Types 3, 4 and 5 break the numeric sequence with 173, 171 and 172, so
  // the id cannot be computed as 168 plus the type.
  const int32_t expected[] = {168, 169, 170, 173, 171, 172, 174, 175, 176};
  for (int32_t type = 0; type < maco::kFarFadeContentTypes; ++type) {
    EXPECT_EQ(maco::FarFadeStateId(type), expected[type]) << type;
  }
  // 9 is the first value past the valid content types and maps to a separate id, clear of the nine
  // real flags.
  EXPECT_EQ(maco::FarFadeStateId(9), 243);
}

// Sets both scale factors to 1 and the local origin to 0, so distances in the configuration equal
// distances on the ground.
class UnifiedStateTest : public FarFadeTest {
 protected:
  // The model family's view of the ground in the frame's context.
  void SetModelGround(const maco::ViewQuad& quad) {
    maco::FamilyView& model = host_.frame.area.families[maco::kViewFamilyModel];
    model.known = true;
    model.quad = quad;
  }

  UnifiedStateTest() {
    // The ground quadrilateral: near edge at y = 100, far edge at y = 0
    // (x from -50 to 50).
    SetModelGround(maco::ViewQuad{{{-50.0, 100.0}, {50.0, 100.0}, {50.0, 0.0}, {-50.0, 0.0}}});
    host_.tables.unified = maco::UnifiedBuildingConfig{{10.0f, 20.0f}, 0.8f};
    host_.states.SetFloat(vitrel::kFloatStateFarFadeScale, 1.0f);
    host_.states.SetFloat(vitrel::kFloatStateUnifiedLineRatio, 1.0f);
    host_.camera.localOrigin[0] = 0.0;
    host_.shadowLight.direction[0] = 0.0;
    // The light points along +y with a depth range of 100, so a point's ratio is simply its y
    // divided by 100.
    host_.shadowLight.direction[1] = 1.0;
    host_.shadowLight.direction[2] = 0.0;
    host_.shadowLight.depthRange = 100.0;
    // Choosing the shadow effect is what gets the shadow feature requested; without it or SSAO the
    // unified step returns early.
    host_.states.SetInt(maco::kIntStateRenderEffect, maco::kRenderEffectShadow);
  }
};

// The far edge lies at y = 0 and the direction runs towards y = 100, so distances 10 and 20 land
// at y = 10 and y = 20, giving 0.1 and 0.2.
TEST_F(UnifiedStateTest, RatiosFromTheGroundAndTheShadowLight) {
  controler_->Update();
  ASSERT_NE(host_.pipeline.requested & maco::kPipelineBitShadow, 0u);
  EXPECT_FLOAT_EQ(host_.pipeline.shadowRatios[0], 0.1f);
  EXPECT_FLOAT_EQ(host_.pipeline.shadowRatios[1], 0.2f);
  ASSERT_FALSE(host_.pipeline.lightValues.empty());
  EXPECT_EQ(host_.pipeline.lightValues.back().first, 1);
  EXPECT_FLOAT_EQ(host_.pipeline.lightValues.back().second[0], 0.2f);  // 20 / 100
  EXPECT_FLOAT_EQ(host_.pipeline.ssaoRatios[0], -1.0f);                // SSAO not running

  // The buildings' alpha fade lowers the distances.
  host_.tables.farFade.alphaIds = {{maco::kFarFadeBuilding, 3}};
  // The building fade now runs from 5 to 200. The near distance drops from 10 to 5, hence 0.05,
  // while 20 is already below 200 and the far ratio stays at 0.2.
  host_.tables.farFade.alphaEntries[3][0].start = 5.0f;
  controler_->Update();
  EXPECT_FLOAT_EQ(host_.pipeline.shadowRatios[0], 0.05f);
  EXPECT_FLOAT_EQ(host_.pipeline.shadowRatios[1], 0.2f);
}

// All corners coincide, so the ground length and direction are zero, and the depth range is zero
// as well. The ratios must come out as a limit, 0 or 1, and not as NaN or infinity.
TEST_F(UnifiedStateTest, DegenerateGroundAndLightAreGuarded) {
  SetModelGround(maco::ViewQuad{{{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}}});
  host_.shadowLight.depthRange = 0.0;
  controler_->Update();
  for (float r : host_.pipeline.shadowRatios) EXPECT_TRUE(r == 0.0f || r == 1.0f) << r;
  EXPECT_FLOAT_EQ(host_.pipeline.lightValues.back().second[0], 1.0f);  // d1 > 0 over L = 0
}

}  // namespace
