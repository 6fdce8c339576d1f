/*
 * Feeds attribute strings to EnvironmentSettingsWriter and reads the results back from the render
 * objects it writes to: parameter blocks, stage settings, light lists, the state machine and the
 * feature word. One fixture owns these objects and links them into a single target, so successive
 * calls in a test build on each other's results. The tests pin unit scaling, defaults for absent
 * attributes and the handling of lists that are too short. The last part reuses the fixture to
 * fill the light lists and then checks the flag words of light-shadow styles made from name and
 * value pairs.
 */
#include "map_base/core/style/environment_settings.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <limits>

#include "map_base/core/style/light_shadow_style.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/pipeline/lighting/ibl_parameters.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/pipeline_blocks.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/pipeline_settings.h"

namespace {

using maco::EnvironmentSettingsWriter;
using maco::MapConfigLightAttributes;
using vitrel::MakeSmart;
using vitrel::SmartPtr;

// GoogleTest constructs a new fixture for every test, so values carry over between calls within a
// test but not between tests. The target holds plain pointers to the members below and must not be
// used beyond the fixture's life.
class EnvironmentSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    states_.SetupEntries();
    target_.environment = environment_.Get();
    target_.fog = &fog_;
    target_.configuredFog = &configured_;
    // The target has no pointer to stages_ itself; the link through settings_ is how reflection
    // and shadow values get to the block that the tests read.
    settings_.Link(&stages_);
    target_.settings = &settings_;
    target_.ibl = ibl_.Get();
    target_.featureWord = &feature_;
    target_.directionalLights = &directional_;
    target_.pointSpotLights = &pointSpot_;
    target_.states = &states_;
  }
  // Makes a new writer each time, so whatever one call leaves for the next is held in the target's
  // objects and not in the writer.
  EnvironmentSettingsWriter Writer() { return EnvironmentSettingsWriter(target_); }
  const vitrel::EnvParamBlockData& Env() { return environment_->GetValues(); }

  SmartPtr<vitrel::EnvironmentParam> environment_ = MakeSmart<vitrel::EnvironmentParam>();
  vitrel::FogBlockData fog_;
  vitrel::FogBlockData configured_;
  vitrel::PipelineStageSettings stages_;
  vitrel::PipelineSettings settings_;
  SmartPtr<vitrel::IblShParameters> ibl_ = MakeSmart<vitrel::IblShParameters>();
  // Starts with all bits set so that a cleared bit shows.
  uint32_t feature_ = 0xFFFFFFFFu;
  vitrel::LightList directional_{false, nullptr};
  vitrel::LightList pointSpot_{false, nullptr};
  vitrel::StateMachine states_;
  maco::LightConfigTarget target_;
};

TEST_F(EnvironmentSettingsTest, EnvironmentColoursKeepOrReplaceAlpha) {
  vitrel::EnvParamBlockData start = Env();
  // Neither start value can come from the strings below, so finding one later proves that the
  // component was left alone.
  start.ambient_light_color[3] = 0.5f;
  start.bg_color[0] = 0.25f;
  environment_->SetValues(start);

  struct Case {
    const char* text;
    float red;
    float alpha;
  };
  // The rows run in order without a reset, so the expectations of a row depend on those before it:
  // "10,20" and the empty string still show the 100 and 50 written by the second row.
  const Case cases[] = {
      {"100,150,200", 100 * 0.00392f, 0.5f},  // three keep the alpha
      {"100,150,200,50", 100 * 0.00392f, 50 * 0.00392f},
      {"10,20", 100 * 0.00392f, 50 * 0.00392f},  // too few: unchanged
      {"", 100 * 0.00392f, 50 * 0.00392f},
      {"7,8,9,10,11", 7 * 0.00392f, 50 * 0.00392f},  // five: the alpha stays
  };
  for (const Case& c : cases) {
    Writer().SetEnvironmentColors(c.text, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(Env().ambient_light_color[0], c.red) << c.text;
    EXPECT_FLOAT_EQ(Env().ambient_light_color[3], c.alpha) << c.text;
  }
  EXPECT_FLOAT_EQ(Env().bg_color[0], 0.25f);  // untouched by "ambient"
  Writer().SetEnvironmentColors(nullptr, nullptr, "255,0,0", "2.5");
  // Environment colours use the factor 0.00392 and not 1/255: 255 gives 0.9996, which
  // EXPECT_FLOAT_EQ tells apart from 1.
  EXPECT_FLOAT_EQ(Env().bg_color[0], 255 * 0.00392f);
  EXPECT_FLOAT_EQ(Env().bg_energy[0], 2.5f);
  EXPECT_FLOAT_EQ(Env().bg_energy[3], 1.0f);
}

TEST_F(EnvironmentSettingsTest, ReflectionDefaultsAndScaling) {
  // Metres become world units at 6.698324, in the reflection settings and
  // in the light stages' copies alike.
  auto expect_reflection = [this](float distance, float strength, float height) {
    EXPECT_FLOAT_EQ(stages_.reflection.distance, distance);
    EXPECT_FLOAT_EQ(stages_.reflection.strength, strength);
    EXPECT_FLOAT_EQ(stages_.reflection.height_range, height);
    EXPECT_FLOAT_EQ(settings_.light_stage.reflection_distance, distance);
    EXPECT_FLOAT_EQ(settings_.light_stage.reflection_strength, strength);
    EXPECT_FLOAT_EQ(settings_.light_stage.reflection_height_range, height);
  };
  // The arguments are multiplier, distance, strength and height range. Only the two lengths are
  // scaled: 100 becomes 669.8324 and 10 becomes 66.98324, while 0.3 stays.
  Writer().SetReflection("0.7", "100", "0.3", "10");
  expect_reflection(669.8324f, 0.3f, 66.98324f);
  EXPECT_FLOAT_EQ(Env().reflection_multiplier, 0.7f);
  // No attributes: the defaults (2000 m, 300 m), and the multiplier stays.
  Writer().SetReflection(nullptr, nullptr, nullptr, nullptr);
  // An absent strength falls back to 0 and does not keep the earlier 0.3, unlike the multiplier.
  expect_reflection(13396.648f, 0.0f, 2009.4972f);
  EXPECT_FLOAT_EQ(Env().reflection_multiplier, 0.7f);

  Writer().SetFragmentLightDistance(nullptr);
  // An absent distance means infinity here, not a default in metres.
  EXPECT_TRUE(isinf(settings_.light_stage.fragment_light_distance));
  Writer().SetFragmentLightDistance("10");
  EXPECT_FLOAT_EQ(settings_.light_stage.fragment_light_distance, 66.98324f);
}

TEST_F(EnvironmentSettingsTest, IblSkyAndShadow) {
  // With the first string given, the radiance map switch and the ambient contribution both read 1.
  // Without it the switch reads 0 and the contribution comes from the second string.
  Writer().SetIbl("0.6", nullptr);
  EXPECT_FLOAT_EQ(Env().use_radiance_map, 1.0f);
  EXPECT_FLOAT_EQ(ibl_->GetValues().ambient_contribution, 1.0f);
  Writer().SetIbl(nullptr, "0.4");
  EXPECT_FLOAT_EQ(Env().use_radiance_map, 0.0f);
  EXPECT_FLOAT_EQ(ibl_->GetValues().ambient_contribution, 0.4f);

  // The first string drives state 59. The type "2" leaves state 61 false and makes state 63 true.
  Writer().SetSky("1", "2");
  EXPECT_TRUE(states_.GetBool(59));
  EXPECT_FALSE(states_.GetBool(61));
  EXPECT_TRUE(states_.GetBool(63));
  Writer().SetSky("0", "5");  // an unknown type leaves the three
  EXPECT_FALSE(states_.GetBool(59));
  EXPECT_TRUE(states_.GetBool(63));

  // Map size and biases are taken as written. The call passes no margin or light distance, so
  // those show their scaled defaults: 25 * 6.698324 = 167.4581 and 500 * 6.698324 = 3349.162.
  Writer().SetShadow("1024", "3", "2", nullptr);
  EXPECT_EQ(stages_.shadow.map_size, 1024);
  EXPECT_FLOAT_EQ(stages_.shadow.depth_bias, 3.0f);
  EXPECT_FLOAT_EQ(stages_.shadow.normal_bias, 2.0f);
  EXPECT_FLOAT_EQ(stages_.shadow.radius_margin, 167.4581f);   // 25 m
  EXPECT_FLOAT_EQ(stages_.shadow.light_distance, 3349.162f);  // 500 m
  EXPECT_FLOAT_EQ(states_.GetFloat(76), 0.0f);
  Writer().SetShadow(nullptr, nullptr, nullptr, "700");
  EXPECT_FLOAT_EQ(states_.GetFloat(76), 700.0f);  // not scaled
}

TEST_F(EnvironmentSettingsTest, FogSwitchesFollowEachOther) {
  // Fog colours divide by 255, so 51 gives 0.2 and 255 gives exactly 1, unlike the environment
  // colours above.
  Writer().SetFogColors("255,0,51", "255,255,0");
  EXPECT_FLOAT_EQ(fog_.fog_color_enabled[2], 0.2f);
  EXPECT_FLOAT_EQ(fog_.fog_sun_color_amount[0], 1.0f);
  EXPECT_FLOAT_EQ(fog_.fog_sun_color_amount[3], 0.0f);  // three components: no amount
  // The two strings are judged separately: the first is too short and ignored, while the fourth
  // component of the second is still stored.
  Writer().SetFogColors("1,2", "0,0,0,51");
  EXPECT_FLOAT_EQ(fog_.fog_color_enabled[2], 0.2f);  // too few: unchanged
  EXPECT_FLOAT_EQ(fog_.fog_sun_color_amount[3], 0.2f);
  Writer().SetFogColors(nullptr, "9");
  EXPECT_FLOAT_EQ(fog_.fog_sun_color_amount[3], 0.2f);

  Writer().SetHeightFog("1", "10", "20", "0.5");
  // The fourth component of the fog colour serves as the overall fog switch, which height fog and
  // depth fog share.
  EXPECT_FLOAT_EQ(fog_.fog_color_enabled[3], 1.0f);
  EXPECT_FLOAT_EQ(fog_.fog_height_max, 133.96648f);  // 20 m
  // Depth fog off keeps the overall switch on while height fog is on.
  Writer().SetDepthFog("0", "5", "6", "0.1", "2");
  EXPECT_FLOAT_EQ(fog_.fog_depth_enabled, 0.0f);
  EXPECT_FLOAT_EQ(fog_.fog_color_enabled[3], 1.0f);
  // Depth distances are not scaled, in contrast to the fog heights: "6" stays 6, while a height of
  // "20" becomes 133.96648.
  EXPECT_FLOAT_EQ(fog_.fog_depth_end, 6.0f);
  // With depth fog already off, this turns off the last of the two, and so the overall switch
  // falls to 0.
  Writer().SetHeightFog("0", nullptr, nullptr, nullptr);
  EXPECT_FLOAT_EQ(fog_.fog_color_enabled[3], 0.0f);
  Writer().SetDepthFog("1", nullptr, nullptr, nullptr, nullptr);
  EXPECT_FLOAT_EQ(fog_.fog_color_enabled[3], 1.0f);
  Writer().SetTransmitFog("3", "0.25");
  EXPECT_FLOAT_EQ(fog_.fog_transmit_enabled, 1.0f);
  EXPECT_FLOAT_EQ(fog_.fog_transmit_curve, 0.25f);
  // The configured fog keeps what the configuration set, whatever later
  // rewrites the current values (the sky's fog clears them each frame).
  EXPECT_EQ(0, memcmp(&configured_, &fog_, sizeof fog_));
  fog_ = vitrel::FogBlockData();
  EXPECT_FLOAT_EQ(configured_.fog_color_enabled[3], 1.0f);
  EXPECT_FLOAT_EQ(configured_.fog_transmit_curve, 0.25f);
}

// Sets type and id alone; the other attributes stay as constructed, so each test spells out just
// what it checks.
MapConfigLightAttributes Light(const char* type, const char* id) {
  MapConfigLightAttributes light;
  light.type = type;
  light.id = id;
  return light;
}

TEST_F(EnvironmentSettingsTest, LightsByType) {
  // A missing type and an unknown one are both refused, and neither list grows.
  EXPECT_FALSE(Writer().AddLight(MapConfigLightAttributes()));
  EXPECT_FALSE(Writer().AddLight(Light("area", "1")));
  EXPECT_EQ(directional_.Size() + pointSpot_.Size(), 0u);

  MapConfigLightAttributes sun = Light("dir", "0");
  sun.main = "true";
  // Not of unit length, so the -1 expected below shows that the direction is normalised.
  sun.dir = "0,0,-2";
  sun.color = "255,0,0";
  sun.shadowColor = "51,51,51";
  sun.shadowType = "2";
  sun.lightLayerMask = "6";
  sun.energy = "0.3";
  ASSERT_TRUE(Writer().AddLight(sun));
  // Directional lights go to a list of their own. The look-up returns the base type, and the cast
  // gives access to the main flag and the shadow values.
  auto* main = dynamic_cast<vitrel::DirectionalLightObj*>(directional_.FindById(0));
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->IsMain());
  EXPECT_FLOAT_EQ(main->GetDirection()[2], -1.0f);
  EXPECT_FLOAT_EQ(main->GetColor()[0], 1.0f);
  EXPECT_FLOAT_EQ(main->GetShadowColor()[1], 0.2f);
  EXPECT_EQ(main->GetShadowType(), 2);
  EXPECT_EQ(main->GetLayerMask(), 6);

  // A second light with the same id is passed over.
  MapConfigLightAttributes again = Light("dir", "0");
  again.color = "0,255,0";
  // True although nothing is added: the result does not tell whether the list grew, so the size is
  // checked as well.
  EXPECT_TRUE(Writer().AddLight(again));
  EXPECT_EQ(directional_.Size(), 1u);

  // A point light ignores "main" and "shadow_color"; a zero radius keeps
  // the default range.
  MapConfigLightAttributes point = Light("point", "5");
  point.main = "true";
  point.shadowColor = "1,2,3";
  point.radius = "0";
  point.pos = "116.4,39.9,20";
  point.att = "0.5";
  point.specular = "0.1";
  ASSERT_TRUE(Writer().AddLight(point));
  vitrel::LightObj* p = pointSpot_.FindById(5);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetKind(), vitrel::kLightPoint);
  EXPECT_EQ(dynamic_cast<vitrel::DirectionalLightObj*>(p), nullptr);
  // The inverse of a radius of 0 would be a division by zero; the default of 1 stays instead.
  EXPECT_FLOAT_EQ(p->GetInvRange(), 1.0f);
  // Only the signs are checked, so this test does not pin the exact world position.
  EXPECT_GT(p->GetWorldPosition()[0], 0.0);
  EXPECT_GT(p->GetWorldPosition()[1], 0.0);

  MapConfigLightAttributes spot = Light("spot", "6");
  spot.angle = "45";
  spot.radius = "10";
  spot.dir = "1,2";  // too few: the direction stays
  ASSERT_TRUE(Writer().AddLight(spot));
  vitrel::LightObj* s = pointSpot_.FindById(6);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetKind(), vitrel::kLightSpot);
  // The cosine of the full 45 degrees; half the angle would give about 0.924.
  EXPECT_NEAR(s->GetConeCosine(), 0.70710678f, 1e-5f);
  // The radius is scaled before it is inverted: 10 becomes 66.98324.
  EXPECT_FLOAT_EQ(s->GetInvRange(), 1.0f / 66.98324f);
  EXPECT_FLOAT_EQ(s->GetDirection()[2], 1.0f);
}

TEST_F(EnvironmentSettingsTest, EffectTypesSetTheFeatureWord) {
  struct Case {
    const char* type;
    uint32_t cleared;
    int32_t initEffect;
  };
  // For types 1 to 4 the returned value is 16 plus those of the bits 0x400 and 0x800 that the type
  // does not clear: type 2 clears 0x800 and returns 16 + 1024 = 1040. An unknown or absent type
  // clears neither bit and returns 1.
  const Case cases[] = {
      {"1", 0xC00u, 16}, {"2", 0x800u, 1040}, {"3", 0x400u, 2064}, {"4", 0u, 3088}, {"9", 0u, 1}, {nullptr, 0u, 1},
  };
  for (const Case& c : cases) {
    // Refilled for each row, since bits cleared by an earlier row would otherwise hide what this
    // one does.
    feature_ = 0xFFFFFFFFu;
    EXPECT_EQ(Writer().ApplyEffect(c.type, "1", nullptr), c.initEffect);
    // Bloom absent clears bit 9.
    EXPECT_EQ(feature_, 0xFFFFFFFFu & ~c.cleared & ~0x200u) << (c.type ? c.type : "-");
    EXPECT_TRUE(states_.GetBool(vitrel::kBoolStatePreZ));
    EXPECT_FALSE(states_.GetBool(69));
  }
  // Starting from 0 shows that the type clears bits but does not set them: type 4 leaves 0x400 and
  // 0x800 at 0, and just the bloom bit 0x200 appears.
  feature_ = 0;
  EXPECT_EQ(Writer().ApplyEffect("4", nullptr, "2"), 3088);
  EXPECT_EQ(feature_, 0x200u);
  EXPECT_TRUE(states_.GetBool(69));
  EXPECT_FALSE(states_.GetBool(vitrel::kBoolStatePreZ));
}

// The target is default-constructed, with none of the fixture's objects linked. The calls without
// an expectation pass by not crashing; the last ones show that return values do not depend on the
// target.
TEST_F(EnvironmentSettingsTest, AnEmptyTargetIsPassedOver) {
  EnvironmentSettingsWriter writer{maco::LightConfigTarget()};
  writer.SetEnvironmentColors("1,2,3", "1", "1,2,3", "1");
  writer.SetReflection("1", "1", "1", "1");
  writer.SetIbl("1", "1");
  writer.SetSky("1", "1");
  writer.SetShadow("1", "1", "1", "1");
  writer.SetFragmentLightDistance("1");
  writer.SetFogColors("1,2,3", "1,2,3,4");
  writer.SetDepthFog("1", "1", "1", "1", "1");
  writer.SetTransmitFog("1", "1");
  writer.SetHeightFog("1", "1", "1", "1");
  EXPECT_TRUE(writer.AddLight(Light("dir", "1")));
  EXPECT_EQ(writer.ApplyEffect("4", "1", "1"), 3088);
  EXPECT_EQ(maco::LightConfigTargetOf(nullptr).environment, nullptr);
}

// --- light-shadow styles ----------------------------------------------------------

class LightShadowStyleTest : public EnvironmentSettingsTest {
 protected:
  // A null mask leaves the attribute as constructed. The ASSERT ends this helper alone, and the
  // calling test goes on.
  void AddLight(const char* type, const char* id, const char* mask) {
    MapConfigLightAttributes light = Light(type, id);
    if (mask != nullptr) light.lightLayerMask = mask;
    ASSERT_TRUE(Writer().AddLight(light));
  }
  // The style takes its light kind bits from lights found in the two lists, so tests add their
  // lights before calling this.
  SmartPtr<maco::LightShadowStyle> Make(const maco::StylePairs& pairs) {
    return maco::CreateLightShadowStyle(pairs, &directional_, &pointSpot_);
  }
};

TEST_F(LightShadowStyleTest, ConstructionValues) {
  maco::LightShadowStyle style;
  EXPECT_EQ(style.GetFlags(), 1u);
  EXPECT_FLOAT_EQ(style.GetMetallic(), 0.0f);
  EXPECT_FLOAT_EQ(style.GetRoughness(), 1.0f);
  EXPECT_FLOAT_EQ(style.GetReflectionHeight(), -1.0f);
  EXPECT_FLOAT_EQ(style.GetSecondFactor(), 1.0f);
  EXPECT_EQ(style.GetLightLayerMask(), -1);
  // 7 is no kind the style knows, so the flags stay at 1.
  style.AddLightKind(7);
  EXPECT_EQ(style.GetFlags(), 1u);
  style.SetFlags(0x100, 0x1);
  EXPECT_EQ(style.GetFlags(), 0x101u);
}

TEST_F(LightShadowStyleTest, PairsOfTheStandardLayers) {
  AddLight("dir", "0", nullptr);
  AddLight("dir", "9", nullptr);
  SmartPtr<maco::LightShadowStyle> style = Make({{"environment", "true"},
                                                 {"lightIds", "0,9"},
                                                 {"shadowProduce", "false"},
                                                 {"shadowRecive", "true"},
                                                 {"reflectionProduce", "false"},
                                                 {"reflectionRecive", "true"},
                                                 {"reflectionIntensity", "0.25"},
                                                 {"metallic", "0"},
                                                 {"roughness", "1"}});
  // 14849 is 0x3A01: the initial 0x1, 0x1000 for the environment, 0x2000 for directional lights
  // and 0xA00 for the two receive pairs. Ids 0 and 9 are both directional and share one bit; the
  // "false" pairs add nothing.
  EXPECT_EQ(style->GetFlags(), 14849u);
  EXPECT_FLOAT_EQ(style->GetReflectionIntensity(), 0.25f);
  EXPECT_FLOAT_EQ(style->GetMetallic(), 0.0f);
  EXPECT_FLOAT_EQ(style->GetRoughness(), 1.0f);
}

TEST_F(LightShadowStyleTest, LightsByIdAndByMask) {
  // One light of each kind, each with a mask bit of its own, so the flags reveal which lights a
  // mask has matched.
  AddLight("dir", "1", "1");
  AddLight("point", "2", "2");
  AddLight("spot", "3", "4");
  struct Case {
    maco::StylePairs pairs;
    uint32_t flags;
    int32_t mask;
  };
  // Light kinds map to 0x2000 for directional, 0x4000 for point and 0x8000 for spot. Mask 5 is 1 +
  // 4 and so matches the directional and the spot light. Mask 0 is stored as 0 and matches none,
  // while an empty mask leaves -1. When a name is repeated, the last pair decides.
  const Case cases[] = {
      {{{"lightIds", "2,3"}}, 0x1u | 0x4000u | 0x8000u, -1},
      {{{"lightIds", "40,41,"}}, 0x1u, -1},  // ids without light
      {{{"lightIds", ""}}, 0x1u, -1},
      {{{"lightLayerMask", "0"}}, 0x1u, 0},  // no kind at all
      {{{"lightLayerMask", "5"}}, 0x1u | 0x2000u | 0x8000u, 5},
      {{{"lightLayerMask", ""}}, 0x1u, -1},
      {{{"environment", "TRUE"}}, 0x1u, -1},  // only "true" sets a flag
      {{{"shadowProduce", "1"}}, 0x1u, -1},
      {{{"ssaoProduce", "true"}, {"ssaoRecive", "true"}}, 0x1u | 0x30000u, -1},
      {{{"environment", "true"}, {"environment", "false"}}, 0x1u, -1},
      {{{"refprobe", "1,true,false"}, {"other", "true"}}, 0x1u, -1},
  };
  for (const Case& c : cases) {
    SmartPtr<maco::LightShadowStyle> style = Make(c.pairs);
    // The first pair names the row in a failure message, so every row needs at least one pair.
    EXPECT_EQ(style->GetFlags(), c.flags) << c.pairs.front().first << "=" << c.pairs.front().second;
    EXPECT_EQ(style->GetLightLayerMask(), c.mask) << c.pairs.front().first << "=" << c.pairs.front().second;
  }
  SmartPtr<maco::LightShadowStyle> style = Make({{"reflectionHeight", "12.5"}});
  // Taken as written, without the scaling to world units used for the reflection height range.
  EXPECT_FLOAT_EQ(style->GetReflectionHeight(), 12.5f);
  // Without light lists only the ids' kinds are missing.
  style = maco::CreateLightShadowStyle({{"lightIds", "1"}, {"environment", "true"}}, nullptr, nullptr);
  // 0x1000 from the environment pair plus the initial 0x1; id 1 has no list to be found in and
  // adds no kind bit.
  EXPECT_EQ(style->GetFlags(), 0x1001u);
}

}  // namespace
