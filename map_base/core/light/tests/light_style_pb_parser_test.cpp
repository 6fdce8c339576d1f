#include "map_base/core/light/light_style_pb_parser.h"

#include <gtest/gtest.h>
#include <math.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "map_base/core/light/light_style_layers.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/style/light_shadow_style.h"
#include "map_base/core/style/light_style_controler.h"
#include "map_base/core/style/style_record.h"
#include "qtk/geo_converter.h"
#include "render/base/state_machine.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/pipeline_blocks.h"
#include "render/pipeline/pipeline_frame_context.h"

namespace maco {
namespace {

std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(std::string(LIGHT_FIXTURE_DIR) + "/" + name + ".bin", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#define REQUIRE_FIXTURES() \
  if (std::string(LIGHT_FIXTURE_DIR).empty()) GTEST_SKIP() << "protoc is not installed"

// A view's targets: render settings, state machine and core user
// parameters, with the caller's order of the light style entry.
struct View {
  vitrel::SmartPtr<vitrel::EnvironmentParam> environment = vitrel::MakeSmart<vitrel::EnvironmentParam>();
  vitrel::PipelineStageSettings stages;
  vitrel::PipelineSettings settings;
  vitrel::SmartPtr<vitrel::IblShParameters> ibl_object = vitrel::MakeSmart<vitrel::IblShParameters>();
  const vitrel::IblShValues& ibl = ibl_object->GetValues();
  const vitrel::ReflectionSettings& reflection = stages.reflection;
  vitrel::SecondEnvironmentSettings second;
  vitrel::LightList directional{true, nullptr};
  vitrel::LightList pointSpot{true, nullptr};
  vitrel::StateMachine states;
  vitrel::SmartPtr<CoreUserParameter> params = vitrel::MakeSmart<CoreUserParameter>();
  LightStyleControler controller;
  LightStylePBParser parser;

  View() {
    states.SetupEntries();
    settings.Link(&stages);
  }
  LightStyleTargets Targets() {
    LightStyleTargets targets;
    targets.render.environment = environment.Get();
    targets.render.settings = &settings;
    targets.render.ibl = ibl_object.Get();
    targets.render.directionalLights = &directional;
    targets.render.pointSpotLights = &pointSpot;
    targets.render.states = &states;
    targets.secondEnvironment = &second;
    targets.params = params.Get();
    return targets;
  }
  const vitrel::EnvParamBlockData& Env() const { return environment->GetValues(); }

  // Decode, then the three steps; false when the bytes did not decode.
  bool Apply(const std::vector<uint8_t>& bytes, bool* lightsComplete = nullptr) {
    directional.Clear();
    pointSpot.Clear();
    if (!parser.Decode(bytes.data(), static_cast<int32_t>(bytes.size()))) return false;
    EXPECT_TRUE(parser.ParseEnvironment(Targets()));
    const bool complete = parser.ParseLightObj(Targets());
    if (lightsComplete != nullptr) *lightsComplete = complete;
    parser.BuildAllRecords(&controller);
    return true;
  }
};

LightShadowStyle* StyleAt(StyleRecord* record, uint16_t level) {
  return static_cast<LightShadowStyle*>(record->GetStyle(level));
}

TEST(LightStylePBParserTest, DecodeRefusesEmptyAndMalformedBytes) {
  LightStylePBParser parser;
  const uint8_t byte = 0x0A;
  EXPECT_FALSE(parser.Decode(nullptr, 4));
  EXPECT_FALSE(parser.Decode(&byte, 0));
  EXPECT_FALSE(parser.Decode(&byte, -1));
  // A length-delimited field that runs past the end.
  const uint8_t truncated[] = {0x0A, 0x40, 0x0D};
  EXPECT_FALSE(parser.Decode(truncated, sizeof truncated));
  // Bytes without the required environment.
  const uint8_t noEnvironment[] = {0x2A, 0x01, 0x61};
  EXPECT_FALSE(parser.Decode(noEnvironment, sizeof noEnvironment));
}

TEST(LightStylePBParserTest, MissingRequiredFieldAtAnyLevelFails) {
  REQUIRE_FIXTURES();
  for (const char* name : {"missing_environment_field", "missing_light_field", "missing_level_field"}) {
    const std::vector<uint8_t> bytes = ReadFixture(name);
    ASSERT_FALSE(bytes.empty()) << name;
    LightStylePBParser parser;
    EXPECT_FALSE(parser.Decode(bytes.data(), static_cast<int32_t>(bytes.size()))) << name;
    EXPECT_EQ(parser.GetMessage().lights_count, 0u) << name;
  }
  // A whole message cut short fails too, and leaves nothing decoded.
  std::vector<uint8_t> full = ReadFixture("full");
  ASSERT_GT(full.size(), 100u);
  LightStylePBParser parser;
  ASSERT_TRUE(parser.Decode(full.data(), static_cast<int32_t>(full.size())));
  EXPECT_FALSE(parser.Decode(full.data(), static_cast<int32_t>(full.size() - 7)));
  EXPECT_EQ(parser.GetMessage().lights_count, 0u);
}

TEST(LightStylePBParserTest, AllZeroMessageGivesTheDefaults) {
  REQUIRE_FIXTURES();
  View view;
  // Values a configuration document left behind are overwritten.
  FogSettings leftBehind;
  leftBehind.fogType = 2;
  leftBehind.fogLists[3].push_back(FogParamRecord());
  view.params->GetViewTables().SetFogSettings(leftBehind);
  view.params->GetViewTables().SetShadowSplits(std::vector<PssmConfig>(2));
  ASSERT_TRUE(view.Apply(ReadFixture("zero")));

  const vitrel::EnvParamBlockData& env = view.Env();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(env.ambient_light_color[i], 0.0f);
    EXPECT_EQ(env.bg_color[i], 0.0f);
  }
  EXPECT_EQ(env.ambient_energy[0], 0.0f);
  EXPECT_EQ(env.ambient_energy[3], 1.0f);
  EXPECT_EQ(env.use_radiance_map, 0.0f);
  EXPECT_EQ(view.second.changed, 1);
  EXPECT_EQ(view.second.first, 1.0f);
  // Defaults: 2000 m and 300 m at 6.698324 world units per metre, the
  // shadow distances 25 m and 500 m.
  const vitrel::ReflectionSettings& r = view.reflection;
  EXPECT_FLOAT_EQ(r.distance, 13396.648f);
  EXPECT_FLOAT_EQ(view.settings.light_stage.reflection_distance, 13396.648f);
  EXPECT_TRUE(isinf(view.settings.light_stage.fragment_light_distance));
  EXPECT_FLOAT_EQ(r.height_range, 2009.4972f);
  EXPECT_FLOAT_EQ(view.stages.shadow.radius_margin, 167.4581f);
  EXPECT_FLOAT_EQ(view.stages.shadow.light_distance, 3349.162f);
  EXPECT_FLOAT_EQ(r.blur_radius, 4.0f);
  EXPECT_FLOAT_EQ(r.fade_parameters[3], 0.6f);

  // Sky type 0.
  EXPECT_FALSE(view.states.GetBool(59));
  EXPECT_TRUE(view.states.GetBool(61));
  EXPECT_FALSE(view.states.GetBool(62));

  const FogSettings& fog = view.params->GetViewTables().GetFogSettings();
  EXPECT_EQ(fog.fogType, 0);
  EXPECT_TRUE(fog.fogLists.empty());
  ASSERT_EQ(fog.planeFogParams.size(), 4u);
  const std::vector<PlaneFogEntry>& key3 = fog.planeFogParams.at(3);
  ASSERT_EQ(key3.size(), 2u);
  EXPECT_FLOAT_EQ(key3[0].paramB, 0.7f);
  EXPECT_EQ(key3[0].kind, 1206);
  EXPECT_FLOAT_EQ(key3[1].minLevel, 20.0f);
  EXPECT_TRUE(view.params->GetViewTables().GetShadowSplits().empty());

  EXPECT_EQ(view.directional.Size(), 0u);
  EXPECT_EQ(view.pointSpot.Size(), 0u);
  EXPECT_TRUE(view.controller.GetRecordsForKind(9).empty());
}

TEST(LightStylePBParserTest, EnvironmentAndFogOfAFullMessage) {
  REQUIRE_FIXTURES();
  View view;
  ASSERT_TRUE(view.Apply(ReadFixture("full")));

  // Colours: bytes x 0.00392, then 2^exposure on r, g, b only.
  const vitrel::EnvParamBlockData& env = view.Env();
  EXPECT_FLOAT_EQ(env.ambient_light_color[0], 255 * 0.00392f * 2.0f);
  EXPECT_FLOAT_EQ(env.ambient_light_color[2], 64 * 0.00392f * 2.0f);
  EXPECT_FLOAT_EQ(env.ambient_light_color[3], 128 * 0.00392f);
  EXPECT_FLOAT_EQ(env.bg_color[1], 32 * 0.00392f);
  EXPECT_FLOAT_EQ(env.bg_energy[2], 1.5f);
  EXPECT_EQ(env.use_radiance_map, 1.0f);
  EXPECT_FLOAT_EQ(view.second.first, 0.5f);
  EXPECT_FLOAT_EQ(view.ibl.ambient_contribution, 0.7f);
  const vitrel::ReflectionSettings& r = view.reflection;
  EXPECT_EQ(view.stages.shadow.map_size, 2048);
  EXPECT_FLOAT_EQ(r.distance, 6698.324f);  // 1000 m
  EXPECT_FLOAT_EQ(view.settings.light_stage.reflection_height_range, 1339.6648f);
  EXPECT_FLOAT_EQ(r.height_range, 1339.6648f);
  EXPECT_FLOAT_EQ(view.settings.light_stage.fragment_light_distance, 669.8324f);
  EXPECT_FLOAT_EQ(r.strength, 0.25f);
  EXPECT_EQ(r.blur_mode, 3);
  EXPECT_FLOAT_EQ(r.fade_parameters[0], 1.0f);
  EXPECT_TRUE(view.states.GetBool(59));
  EXPECT_TRUE(view.states.GetBool(62));
  EXPECT_FALSE(view.states.GetBool(61));
  EXPECT_FLOAT_EQ(view.states.GetFloat(76), 3000.0f);

  const FogSettings& fog = view.params->GetViewTables().GetFogSettings();
  EXPECT_EQ(fog.fogType, -1);
  // Fog time 7 goes to list 1, -4 keeps its own list; list 2 is sorted.
  ASSERT_EQ(fog.fogLists.count(1), 1u);
  ASSERT_EQ(fog.fogLists.count(-4), 1u);
  EXPECT_TRUE(fog.fogLists.at(-4)[0].transmit_enable);
  const std::vector<FogParamRecord>& list2 = fog.fogLists.at(2);
  ASSERT_EQ(list2.size(), 2u);
  EXPECT_FLOAT_EQ(list2[0].minLevel, 5.0f);
  EXPECT_FLOAT_EQ(list2[0].depth_end, 0.0f);
  EXPECT_FLOAT_EQ(list2[1].minLevel, 12.0f);
  EXPECT_FLOAT_EQ(list2[1].depth_begin, 1.0f);
  EXPECT_FLOAT_EQ(list2[1].height_max, 66.98324f);
  EXPECT_FLOAT_EQ(list2[1].fog_color[0], 0x33 / 255.0f);
  EXPECT_FLOAT_EQ(list2[1].sun_color[1], 0.9f);
  // Fog colours: bytes / 255 with the exposure on r, g, b.
  const FogParamRecord& timed = fog.fogLists.at(1)[0];
  EXPECT_FLOAT_EQ(timed.sun_color[0], 0.5f);
  EXPECT_FLOAT_EQ(timed.sun_color[3], 128 / 255.0f);
  EXPECT_FLOAT_EQ(timed.maxLevel, 23.0f);
  // The plane fog copy field counts by presence: keys 4 and 5 copy 0 and 2.
  ASSERT_EQ(fog.planeFogParams.size(), 6u);
  EXPECT_EQ(fog.planeFogParams.at(4)[1].kind, 1207);
  EXPECT_EQ(fog.planeFogParams.at(5)[0].kind, 1208);

  // Split count 3 is refused; 4 is taken.
  const std::vector<PssmConfig>& splits = view.params->GetViewTables().GetShadowSplits();
  ASSERT_EQ(splits.size(), 2u);
  EXPECT_EQ(splits[0].firstLevel, 10);
  EXPECT_EQ(splits[0].lastLevel, 16);
  EXPECT_EQ(splits[0].pssmCount, 1);
  EXPECT_FLOAT_EQ(splits[0].weights[1], 0.3f);
  EXPECT_EQ(splits[1].firstLevel, 3);
  EXPECT_EQ(splits[1].pssmCount, 4);
  // Eight coefficients reset them to the defaults.
  for (int i = 0; i < vitrel::kIblShCoefficients; ++i) EXPECT_EQ(view.ibl.sh[i], vitrel::kDefaultIblSh[i]) << i;

  // The radiance transform is a rotation: it keeps lengths.
  vitrel::Vector4f v{1.0f, 0.0f, 0.0f, 0.0f};
  vitrel::Vector4f out;
  vitrel::Matrix4x4f::MultiplyVector4f(out, view.ibl.rotation, v);
  EXPECT_NEAR(out.x * out.x + out.y * out.y + out.z * out.z, 1.0f, 1e-5f);
}

TEST(LightStylePBParserTest, NineCoefficientsAreStored) {
  REQUIRE_FIXTURES();
  View view;
  ASSERT_TRUE(view.Apply(ReadFixture("nine_coefficients")));
  EXPECT_FLOAT_EQ(view.ibl.sh[0], 1.0f);
  EXPECT_FLOAT_EQ(view.ibl.sh[8], 9.0f);
}

TEST(LightStylePBParserTest, LightsOfAFullMessage) {
  REQUIRE_FIXTURES();
  View view;
  bool complete = false;
  ASSERT_TRUE(view.Apply(ReadFixture("full"), &complete));
  EXPECT_TRUE(complete);
  EXPECT_EQ(view.directional.Size(), 1u);
  // 33 point and spot lights; the second light with id 1 is refused.
  EXPECT_EQ(view.pointSpot.Size(), 32u);
  EXPECT_EQ(view.parser.GetLightCount(), 33u);

  auto* sun = static_cast<vitrel::DirectionalLightObj*>(view.directional.FindById(0));
  ASSERT_NE(sun, nullptr);
  EXPECT_TRUE(sun->IsMain());
  EXPECT_EQ(sun->GetShadowFactor(), 1.0f);
  EXPECT_EQ(sun->GetShadowType(), 3);
  EXPECT_FLOAT_EQ(sun->GetColor()[0], 128 * 0.00392f * 2.0f);
  EXPECT_FLOAT_EQ(sun->GetShadowColor()[1], 64 * 0.00392f);
  EXPECT_FLOAT_EQ(sun->GetDirection()[2], -1.0f);
  EXPECT_EQ(sun->GetLayerMask(), 1);
  const LightAngleTable& angles = view.params->GetViewTables().GetLightAngleTable();
  ASSERT_EQ(angles.count(0), 1u);
  EXPECT_NEAR(angles.at(0).first, 1.5707963f, 1e-6f);
  EXPECT_NEAR(angles.at(0).second, 3.1415926f, 1e-6f);

  // Masks default to 1 << (index mod 32): the third light 4, the 33rd 1.
  vitrel::LightObj* spot = view.pointSpot.FindById(2);
  ASSERT_NE(spot, nullptr);
  EXPECT_EQ(spot->GetLayerMask(), 4);
  EXPECT_EQ(view.pointSpot.FindById(32)->GetLayerMask(), 1);
  EXPECT_EQ(view.pointSpot.FindById(31)->GetLayerMask(), static_cast<int32_t>(0x80000000u));
  EXPECT_EQ(view.pointSpot.FindById(3)->GetLayerMask(), 0x100);

  // A point light in world coordinates keeps its position; a spot light is
  // always converted from longitude and latitude.
  vitrel::LightObj* point = view.pointSpot.FindById(1);
  EXPECT_TRUE(point->GetWorldFlag());
  EXPECT_EQ(point->GetWorldPosition()[0], 1000.0);
  EXPECT_EQ(point->GetWorldPosition()[2], 30.0);
  EXPECT_FLOAT_EQ(point->GetInvRange(), 1.0f / 66.98324f);  // 10 m
  double x = 0.0, y = 0.0, z = 0.0;
  veld::LonLatToP20(static_cast<double>(116.4f), static_cast<double>(39.9f), 0.0, 20, x, y, z);
  EXPECT_EQ(spot->GetWorldPosition()[0], x);
  EXPECT_EQ(spot->GetWorldPosition()[1], y);
  EXPECT_EQ(spot->GetKind(), vitrel::kLightSpot);
  EXPECT_NEAR(spot->GetConeCosine(), 0.5f, 1e-6f);
  EXPECT_FLOAT_EQ(spot->GetDirection()[0], 1.0f);
  EXPECT_FALSE(view.pointSpot.FindById(3)->GetWorldFlag());
  // The parser's map keeps the later light of a repeated id.
  EXPECT_NE(view.parser.FindLight(1), point);

  // An absent or negative radius keeps the light's default range.
  EXPECT_EQ(view.pointSpot.FindById(3)->GetInvRange(), 1.0f);
  EXPECT_EQ(view.pointSpot.FindById(4)->GetInvRange(), 1.0f);
}

TEST(LightStylePBParserTest, UnknownLightTypeStopsTheLights) {
  REQUIRE_FIXTURES();
  View view;
  bool complete = true;
  ASSERT_TRUE(view.Apply(ReadFixture("unknown_light"), &complete));
  EXPECT_FALSE(complete);
  EXPECT_EQ(view.directional.Size(), 1u);
  EXPECT_EQ(view.pointSpot.Size(), 0u);
  // The effect styles are applied all the same.
  EXPECT_EQ(view.controller.GetRecordsForKind(78).size(), 1u);
}

TEST(LightStylePBParserTest, EffectStyleRecords) {
  REQUIRE_FIXTURES();
  View view;
  // BuildAllRecords clears what the controller held.
  auto stale = vitrel::MakeSmart<StyleRecord>();
  view.controller.AddRecordForKind(3, stale.Get());
  ASSERT_TRUE(view.Apply(ReadFixture("full")));

  // "road" registers the first entry's layer record (its first primitive
  // record) for each of its kinds; the second entry's "road" is refused.
  const std::vector<int32_t>& roadKinds = GetLightStyleLayerKinds(FindLightStyleLayer("road"));
  ASSERT_EQ(roadKinds.size(), 20u);
  vitrel::SmartPtr<StyleRecord> first = view.controller.GetRecordForPrimitive((7ull << 32) | 1u);
  ASSERT_TRUE(first);
  for (int32_t kind : roadKinds) {
    const auto records = view.controller.GetRecordsForKind(kind);
    ASSERT_EQ(records.size(), 1u) << kind;
    EXPECT_EQ(records[0].Get(), first.Get());
  }
  EXPECT_EQ(view.controller.GetRecordsForKind(32).size(), 1u);
  // "background" comes from the second entry; the stale record is gone.
  ASSERT_EQ(view.controller.GetRecordsForKind(3).size(), 1u);
  EXPECT_NE(view.controller.GetRecordsForKind(3)[0].Get(), stale.Get());
  // A negative value fills the whole upper half of the key.
  vitrel::SmartPtr<StyleRecord> negative = view.controller.GetRecordForPrimitive(~0ull);
  ASSERT_TRUE(negative);
  EXPECT_EQ(negative.Get(), first.Get());
  vitrel::SmartPtr<StyleRecord> second = view.controller.GetRecordForPrimitive((8ull << 32) | 5u);
  ASSERT_TRUE(second);
  EXPECT_NE(second.Get(), first.Get());
  // Key 7/1 was used by the first entry: the second entry keeps only 7/2.
  vitrel::SmartPtr<StyleRecord> third = view.controller.GetRecordForPrimitive((7ull << 32) | 2u);
  ASSERT_TRUE(third);
  EXPECT_EQ(view.controller.GetRecordForPrimitive((7ull << 32) | 1u).Get(), first.Get());

  // Levels 10-12 and 14-15: range 10-15, styles at those levels only.
  for (StyleRecord* record : {first.Get(), second.Get()}) {
    EXPECT_EQ(record->GetType(), 6);
    EXPECT_EQ(record->GetMinLevel(), 10);
    EXPECT_EQ(record->GetMaxLevel(), 15);
    EXPECT_EQ(record->GetStyleCount(), 5u);
    EXPECT_EQ(record->GetStyle(13), nullptr);
  }
  // Each record gets its own style objects.
  EXPECT_NE(StyleAt(first.Get(), 10), StyleAt(second.Get(), 10));

  const LightShadowStyle* low = StyleAt(first.Get(), 11);
  ASSERT_NE(low, nullptr);
  // Lights 0 (mask 1) and 3 (mask 0x100); id 99 has no light.
  EXPECT_EQ(low->GetLightLayerMask(), 0x101);
  // Flag base, shadow produce, environment; lit by the directional light 0
  // and by the point lights with mask 1 or 0x100.
  EXPECT_EQ(low->GetFlags(), 0x1u | 0x100u | 0x1000u | 0x2000u | 0x4000u);
  EXPECT_FLOAT_EQ(low->GetMetallic(), 0.5f);
  EXPECT_FLOAT_EQ(low->GetRoughness(), 0.25f);
  EXPECT_FLOAT_EQ(low->GetReflectionIntensity(), 0.4f);
  EXPECT_FLOAT_EQ(low->GetReflectionHeight(), 12.0f);
  LightShadowStyle* lowMutable = StyleAt(first.Get(), 11);
  ASSERT_EQ(lowMutable->GetColorList().size(), 2u);
  EXPECT_EQ(lowMutable->GetColorList()[1], 0xFF445566u);
  EXPECT_FLOAT_EQ(lowMutable->GetExposureList()[0], 2.0f);
  EXPECT_FLOAT_EQ(lowMutable->GetExposureList()[1], 0.0f);
  ASSERT_EQ(lowMutable->GetMaterialList().size(), 2u);
  EXPECT_FLOAT_EQ(lowMutable->GetMaterialList()[0].last, 1.0f);
  EXPECT_FLOAT_EQ(lowMutable->GetMaterialList()[1].last, 9.0f);
  EXPECT_EQ(lowMutable->GetMaterialList()[0].flag, 1);

  const LightShadowStyle* high = StyleAt(first.Get(), 15);
  ASSERT_NE(high, nullptr);
  // Mask 2 is the second light's (a point light); shadow receive cleared.
  EXPECT_EQ(high->GetLightLayerMask(), 2);
  EXPECT_EQ(high->GetFlags(), 0x1u | 0x4000u | 0x10000u);
  EXPECT_FLOAT_EQ(high->GetSecondFactor(), 0.75f);
  EXPECT_EQ(high->GetExtraValue(), 9);
  EXPECT_FLOAT_EQ(high->GetRoughness(), 1.0f);

  // Second entry: the inverted range is passed over and the other clamped
  // to levels 0-22.
  ASSERT_EQ(third->GetMinLevel(), 0);
  ASSERT_EQ(third->GetMaxLevel(), 22);
  EXPECT_EQ(third->GetStyleCount(), 23u);
  EXPECT_TRUE(StyleAt(third.Get(), 22)->HasFlag(0x400));

  // Third entry: no primitives, a record of its own for "landmark".
  const auto landmark = view.controller.GetRecordsForKind(75);
  ASSERT_EQ(landmark.size(), 1u);
  EXPECT_EQ(view.controller.GetRecordsForKind(74)[0].Get(), landmark[0].Get());
  EXPECT_EQ(landmark[0]->GetMinLevel(), 16);
  EXPECT_EQ(landmark[0]->GetMaxLevel(), 18);
  EXPECT_TRUE(view.controller.FindRecord(75, 17));
}

TEST(LightStyleLayersTest, NamesAndKinds) {
  EXPECT_EQ(FindLightStyleLayer("road"), 0);
  EXPECT_EQ(FindLightStyleLayer("indoor_building"), 19);
  EXPECT_EQ(FindLightStyleLayer("Road"), -1);
  EXPECT_EQ(GetLightStyleLayerKinds(FindLightStyleLayer("indexModel")), (std::vector<int32_t>{82, 81}));
  EXPECT_EQ(GetLightStyleLayerKinds(0).back(), 31);
  EXPECT_TRUE(GetLightStyleLayerKinds(20).empty());
  EXPECT_TRUE(GetLightStyleLayerKinds(-1).empty());
}

}  // namespace
}  // namespace maco
