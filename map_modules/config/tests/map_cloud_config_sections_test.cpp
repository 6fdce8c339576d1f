// The cloud document's sections on buildings, indoor maps, terrain,
// models, distance fading, the sky and render switches: their readers, the
// built-in defaults and where the apply step hands them.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "map_base/core/param/map_mode_state.h"
#include "map_base/core/state/runtime_state_tables.h"
#include "map_base/core/util/hash_std_string.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/config/map_cloud_config.h"
#include "map_modules/config/map_cloud_config_read.h"
#include "map_modules/config/map_cloud_runtime_tables.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/tests/plain_map_view_fixture.h"
#include "render/base/state_machine.h"

namespace {

using veld::MapCloudConfigParam;
using veld::maptest::MapLogCapture;

// The documents give heights in metres and the sections hold world units, so an expected height is
// written as metres times this factor, for example 10.0f * kSecM for "height": 10.
constexpr float kSecM = veld::kCloudMetresToWorld;

// The arguments go mode, time, state, and the time is the easy one to misplace. For mode 0 and
// time 0 the key is the state itself; mode 0, time 1, state 0 gives 256.
int32_t SecKey(int32_t mode, int32_t time, int32_t state) { return veld::MapModeTimeStateKey(mode, time, state); }

// Braces do not shield commas from the preprocessor, so a bare braced set cannot stand inside
// EXPECT_EQ. The parentheses of this call do. As a set, the expectation depends on neither order
// nor repeats.
std::set<int32_t> SecKeys(std::initializer_list<int32_t> keys) { return std::set<int32_t>(keys); }

// Nothing is parsed here: constructing the configuration alone has to fill the sections.
TEST(MapCloudConfigSectionsTest, DefaultsFollowTheBuiltInTables) {
  MapLogCapture log;
  MapCloudConfigParam config;
  const veld::CloudViewSections& v = config.sections;

  // Distance fading, read from the built-in documents.
  ASSERT_TRUE(v.fadeAlpha.enable);
  // kinds maps a fading kind to the index of the configuration it uses. A missing kind makes at()
  // throw, which fails the test, so presence is checked along with the value.
  EXPECT_EQ(0, v.fadeAlpha.kinds.at(veld::kCloudFadePolygon));
  for (int32_t kind : {veld::kCloudFadeBuilding, veld::kCloudFadeTree, veld::kCloudFadeIndexModel,
                       veld::kCloudFadeIndoor, veld::kCloudFadePoi, veld::kCloudFadeLaneModel}) {
    EXPECT_EQ(1, v.fadeAlpha.kinds.at(kind)) << kind;
  }
  // Lanes have no alpha fading, although the colour fading below does give them a configuration.
  EXPECT_EQ(0u, v.fadeAlpha.kinds.count(veld::kCloudFadeLane));
  const auto& alpha0 = v.fadeAlpha.configs.at(0);
  // Fatal, because the next lines index the first scene.
  ASSERT_EQ(1u, alpha0.scenes.size());
  EXPECT_FLOAT_EQ(1.2f, alpha0.scenes[0].x0);
  EXPECT_FLOAT_EQ(0.2f, alpha0.scenes[0].y1);
  std::set<int32_t> keys;
  for (const auto& k : alpha0.keys) keys.insert(k.first);
  // Four keys lead to the single scene: states 0 and 29, each by day and by night.
  EXPECT_EQ(SecKeys({SecKey(0, 0, 0), SecKey(0, 1, 0), SecKey(0, 0, 29), SecKey(0, 1, 29)}), keys);

  ASSERT_TRUE(v.fadeColor.enable);
  EXPECT_EQ(2, v.fadeColor.kinds.at(veld::kCloudFadeBuilding));
  EXPECT_EQ(1, v.fadeColor.kinds.at(veld::kCloudFadeLane));
  EXPECT_EQ(0, v.fadeColor.kinds.at(veld::kCloudFadeBackground));
  const auto& color0 = v.fadeColor.configs.at(0);
  ASSERT_EQ(2u, color0.scenes.size());
  // A lookup takes two steps: the state key gives a position, and the position selects the scene.
  // Several keys can share a scene that way.
  const veld::CloudFadeColorScene& night0 = color0.scenes[color0.keys.at(SecKey(0, 1, 22))];
  // The four numbers of a level are x0, x1, y0, y1, here a fade from 1.0 at 10 to 0.0 at 1800.
  EXPECT_EQ((std::array<float, 4>{10.0f, 1800.0f, 1.0f, 0.0f}), night0.levels.at(20));
  const auto& color2 = v.fadeColor.configs.at(2);
  ASSERT_EQ(1u, color2.keys.size());
  EXPECT_FLOAT_EQ(0.4f, color2.scenes[0].y1);
  EXPECT_EQ((std::array<float, 4>{400.0f, 1200.0f, 1.0f, 0.4f}), color2.scenes[0].levels.at(19));

  // The building height reduction: the built-in scene for mode 0, state 22.
  ASSERT_EQ(1u, v.heightReduce.scenes.size());
  // The value is the scene's position in scenes, not a setting.
  EXPECT_EQ(0, v.heightReduce.keys.at(SecKey(0, 0, 22)));
  const veld::CloudHeightReduceScene& reduce = v.heightReduce.scenes[0];
  EXPECT_TRUE(reduce.valid);
  // A pair holds a height in world units and the scale that goes with it. The heights rise from 10
  // to 150 metres while the scales fall from 4.5 to 0.42.
  EXPECT_FLOAT_EQ(10.0f * kSecM, reduce.pairs[0][0]);
  EXPECT_FLOAT_EQ(4.5f, reduce.pairs[0][1]);
  EXPECT_FLOAT_EQ(150.0f * kSecM, reduce.pairs[3][0]);
  EXPECT_FLOAT_EQ(0.42f, reduce.pairs[3][1]);

  // Tables built from the section tables.
  EXPECT_EQ(SecKeys({0, 256}), v.buildAnimation.states);
  EXPECT_EQ(6u, v.dem.size());
  EXPECT_EQ(8u, v.modelVisible.size());
  EXPECT_FALSE(v.modelVisible.at(SecKey(0, 0, 22)).lod3Display);
  EXPECT_TRUE(v.modelVisible.at(SecKey(2, 0, 0)).lod3Display);
  EXPECT_FLOAT_EQ(0.6f, v.heightScale.at(SecKey(0, 0, 4)).scale);
  // The ratios are keyed by the hash of the theme id, so a reader needs the same hash function to
  // find one.
  EXPECT_FLOAT_EQ(0.82f, v.transparentEffect.at(SecKey(2, 0, 0)).wallColorRatios.at(veld::HashStdString("f_techcold")));
  // As with the fading scenes, the key leads to a position, here that of a zoom range.
  EXPECT_EQ(0, v.topography.keys.at(SecKey(2, 0, 35)));
  EXPECT_EQ(3u, v.earthDisplay.size());
  EXPECT_EQ((std::set<int32_t>{0, 2, 3, 8, 10}), v.seniorIndoor.boutique.states);
  EXPECT_EQ(18, v.seniorIndoor.first);
  EXPECT_EQ(11u, v.trafficWidth.levels.size());
  EXPECT_FLOAT_EQ(0.45f, v.unifiedLine.ratio);
  EXPECT_TRUE(v.unifiedLine.enable);
  EXPECT_FLOAT_EQ(1.5f, v.unifiedLine.x1);
  // The sky: the dusk offset starts from the cloud's 1.0.
  EXPECT_DOUBLE_EQ(1.0, v.scrollSky.duskOffsetSunset);
  EXPECT_EQ(24u, v.scrollSky.states.size());
  EXPECT_FLOAT_EQ(15.0f * kSecM, v.roofOptim.max2dHeight);
}

TEST(MapCloudConfigSectionsTest, DistanceFadingReaders) {
  // One capture spans all the blocks of this test, so the log counts further down include what the
  // earlier blocks wrote.
  MapLogCapture log;
  {
    // "enable": 0 empties the alpha fading although the default had it on.
    MapCloudConfigParam config;
    // Parsing lays the document over the built-in sections, which is why each block starts from a
    // new configuration.
    ASSERT_TRUE(config.parseFromText(R"({"FarFadeConfigAlpha": {"enable": 0, "buildingIndex": 0,
      "configs": [{"index": 0, "scenes": [{"enable": 1, "mapStates": {"mode": [0], "state": [0]}, "param": {}}]}]}})"));
    // The document's own configs are not taken either: once the switch is off, the configurations
    // and the kinds are both left empty.
    EXPECT_FALSE(config.sections.fadeAlpha.enable);
    EXPECT_TRUE(config.sections.fadeAlpha.configs.empty());
    EXPECT_TRUE(config.sections.fadeAlpha.kinds.empty());
    // The colour fading is untouched.
    EXPECT_EQ(3u, config.sections.fadeColor.configs.size());
  }
  {
    // A repeated index is refused and the first stays; "time": [2] means
    // times 0 and 1; a negative mode is skipped; a disabled scene and one
    // without "param" are dropped; a kind naming an unknown index is ignored.
    MapCloudConfigParam config;
    // The section name and its switch are in capitals on purpose: the lookup of these keys ignores
    // case.
    ASSERT_TRUE(config.parseFromText(R"({"FARFADECONFIGALPHA": {"ENABLE": true, "treeIndex": 1, "poiIndex": 9,
      "configs": [
        {"index": 1, "scenes": [{"enable": 1, "mapStates": {"mode": [2, -1], "state": [5], "time": [2]},
                                 "param": {"x0": 3, "y1": 0.5}},
                                {"enable": 0, "mapStates": {"mode": [1], "state": [1]}, "param": {}},
                                {"enable": 1, "mapStates": {"mode": [1], "state": [1]}}]},
        {"index": 1, "scenes": [{"enable": 1, "mapStates": {"mode": [7], "state": [7]}, "param": {}}]},
        {"index": 2, "scenes": {"not": "an array"}},
        {"index": -4, "scenes": []}]}})"));
    const veld::CloudFarFadeAlpha& fade = config.sections.fadeAlpha;
    // Of the four elements just the first survives. The second repeats index 1, the third has
    // scenes that are no array, and the last has a negative index.
    ASSERT_EQ(1u, fade.configs.size());
    const auto& c = fade.configs.at(1);
    ASSERT_EQ(1u, c.scenes.size());
    EXPECT_FLOAT_EQ(3.0f, c.scenes[0].x0);
    EXPECT_FLOAT_EQ(1.5f, c.scenes[0].x1);  // absent: the scene's start value
    EXPECT_FLOAT_EQ(0.5f, c.scenes[0].y1);
    std::set<int32_t> keys;
    for (const auto& k : c.keys) keys.insert(k.first);
    // Mode 2 and state 5 with "time": [2] give two keys, one for each time. The -1 beside the 2
    // adds none and does not spoil the scene.
    EXPECT_EQ(SecKeys({SecKey(2, 0, 5), SecKey(2, 1, 5)}), keys);
    // poiIndex asks for configuration 9, which does not exist, so the tree is the one kind left.
    EXPECT_EQ((std::map<int32_t, int32_t>{{veld::kCloudFadeTree, 1}}), fade.kinds);
    EXPECT_EQ(1, log.Count("parseFarFadeAlphaParam index repeat."));
    EXPECT_EQ(1, log.Count("parseFarFadeAlphaParam json field format is error"));
    EXPECT_EQ(1, log.Count("parseFarFadeAlphaParam not enable"));
  }
  {
    // Colour levels start from the scene's default; a repeated level
    // overwrites; "lvl": -1 is skipped; a later scene takes over a key.
    MapCloudConfigParam config;
    // Both scenes name state 3, and level 12 appears twice, so this one document shows how later
    // entries treat earlier ones.
    ASSERT_TRUE(config.parseFromText(R"({"FarFadeConfigColor": {"enable": 1, "laneIndex": 0,
      "configs": [{"index": 0, "scenes": [
        {"enable": 1, "mapStates": {"mode": [0], "state": [3], "time": [0]}, "default": {"x0": 10, "y1": 0.3},
         "lvls": [{"lvl": 12, "x1": 700}, {"lvl": 12, "x0": 20}, {"lvl": -1, "x0": 99}]},
        {"enable": 1, "mapStates": {"mode": [0], "state": [3, 4], "time": [0]}, "default": {}}]}]}})"));
    const auto& c = config.sections.fadeColor.configs.at(0);
    ASSERT_EQ(2u, c.scenes.size());
    // The scene default is {10, 600, 1, 0.3}. The first level 12 makes it {10, 700, 1, 0.3}; the
    // second starts from the scene default again, not from the first, and gives {20, 600, 1, 0.3}.
    // The 700 is lost.
    EXPECT_EQ((std::map<int32_t, std::array<float, 4>>{{12, {20.0f, 600.0f, 1.0f, 0.3f}}}), c.scenes[0].levels);
    // State 3 first led to scene 0 and now leads to scene 1. Scene 0 stays in the list, as the
    // size above shows, though no key points to it any more.
    EXPECT_EQ(1u, c.keys.at(SecKey(0, 0, 3)));
    EXPECT_EQ(1u, c.keys.at(SecKey(0, 0, 4)));
    // An empty "default" keeps the scene's start value for x0, 300.
    EXPECT_FLOAT_EQ(300.0f, c.scenes[1].x0);
  }
}

TEST(MapCloudConfigSectionsTest, BuildingSectionRules) {
  MapLogCapture log;
  // Each case is a document with the check of its result. The lambdas capture nothing, so they
  // convert to the plain function pointer; a case that needs outside data has to carry it in its
  // document.
  struct Case {
    const char* name;
    const char* doc;
    void (*check)(const MapCloudConfigParam&);
  } cases[] = {
      {"build_animation without map_state keeps its states",
       R"({"smooth_display": {"build_animation": {"enable": 0, "duration": 900}}})",
       [](const MapCloudConfigParam& c) {
         // Without a map_state key the built-in states stay, while an empty array, as in the next
         // case, clears them.
         EXPECT_EQ(SecKeys({0, 256}), c.sections.buildAnimation.states);
         EXPECT_FALSE(c.sections.buildAnimation.enable);
         EXPECT_EQ(900, c.sections.buildAnimation.duration);
       }},
      {"build_animation with an empty array", R"({"smooth_display": {"build_animation": {"map_state": []}}})",
       [](const MapCloudConfigParam& c) { EXPECT_TRUE(c.sections.buildAnimation.states.empty()); }},
      {"roof2d_optim with eight of nine numbers",
       R"({"smooth_display": {"roof2d_optim": {"onoff": 1, "pitch_range": 5, "max_height_scale": 5,
          "min_height_scale": 5, "day_2d_color_scale": 5, "day_3d_color_scale": 5, "night_2d_color_scale": 5,
          "night_3d_color_scale": 5, "max_2d_height": 5, "map_state": [{"mode": 1, "state": 2}]}}})",
       [](const MapCloudConfigParam& c) {
         // min_2d_height is missing, so none of the other eight numbers is taken and the 5s leave
         // no trace. The numbers are accepted as a group.
         const veld::CloudRoofOptim defaults;
         EXPECT_FLOAT_EQ(defaults.pitchRange, c.sections.roofOptim.pitchRange);
         EXPECT_FLOAT_EQ(defaults.max2dHeight, c.sections.roofOptim.max2dHeight);
         EXPECT_FLOAT_EQ(defaults.night3dColorScale, c.sections.roofOptim.night3dColorScale);
         // The states are read apart from the nine numbers and arrive even though those were
         // refused. The entry has no time, which gives time 0.
         EXPECT_EQ(SecKeys({SecKey(1, 0, 2)}), c.sections.roofOptim.states);
       }},
      {"roof2d_optim with all nine numbers",
       R"({"smooth_display": {"roof2d_optim": {"onoff": 1, "pitch_range": 5, "max_height_scale": 5,
          "min_height_scale": 5, "day_2d_color_scale": 5, "day_3d_color_scale": 5, "night_2d_color_scale": 5,
          "night_3d_color_scale": 5, "max_2d_height": 20, "min_2d_height": 2}}})",
       [](const MapCloudConfigParam& c) {
         // With the group complete all the numbers are taken. The two heights are converted from
         // metres; the pitch range is stored as given.
         EXPECT_FLOAT_EQ(5.0f, c.sections.roofOptim.pitchRange);
         EXPECT_FLOAT_EQ(20.0f * kSecM, c.sections.roofOptim.max2dHeight);
         EXPECT_FLOAT_EQ(2.0f * kSecM, c.sections.roofOptim.min2dHeight);
       }},
      {"hide_animation_type 3 is ignored, 2 taken",
       R"({"building_collision_hide_animation": {"hide_animation_type": 3, "fadein_time": 7}})",
       [](const MapCloudConfigParam& c) {
         // An unaccepted type keeps the default 1 and does not stop the reader, so fadein_time
         // beside it still arrives.
         EXPECT_EQ(1, c.sections.collisionHide.hideAnimationType);
         EXPECT_EQ(7, c.sections.collisionHide.fadeinTime);
       }},
      {"hide_animation_type 2", R"({"building_collision_hide_animation": {"hide_animation_type": 2}})",
       [](const MapCloudConfigParam& c) { EXPECT_EQ(2, c.sections.collisionHide.hideAnimationType); }},
      {"height-reduce params at 150, 10 and 10.7",
       R"({"build_height_reduce": {"scenes": [{"params": [{"height": 150, "scale": 0.3}, {"height": 10, "scale": 2},
          {"height": 10.7, "scale": 9}, {"height": -3, "scale": 9}], "mapStates": [{"mode": 1, "state": 4},
          {"mode": -1, "state": 4}]}, {"params": [{"height": 30, "scale": 1}]}]}})",
       [](const MapCloudConfigParam& c) {
         const veld::CloudHeightReduce& h = c.sections.heightReduce;
         ASSERT_EQ(1u, h.scenes.size());  // the scene without mapStates is dropped
         // The map state with mode -1 gets no key, but the scene keeps its valid one.
         EXPECT_EQ((std::map<int32_t, int32_t>{{SecKey(1, 0, 4), 0}}), h.keys);
         // The pairs are put in rising order, so 10 comes before 150 although the document has
         // them the other way round. 10.7 adds no pair beside 10, whose scale 2 stays, and -3 is
         // skipped. The two places left over keep their start pairs, 100 and 150 with scale 1.
         const float expected[4][2] = {{10.0f * kSecM, 2.0f}, {150.0f * kSecM, 0.3f}, {100.0f, 1.0f}, {150.0f, 1.0f}};
         for (int i = 0; i < 4; ++i) {
           EXPECT_FLOAT_EQ(expected[i][0], h.scenes[0].pairs[i][0]) << i;
           EXPECT_FLOAT_EQ(expected[i][1], h.scenes[0].pairs[i][1]) << i;
         }
       }},
      {"viewport_clip_factor", R"({"viewport_clip_factor": [{"map_mode": 0, "map_state": 3, "poi": -2, "tree": 2},
          {"map_mode": 0, "map_state": 3, "poi": 5}, {"map_state": 9}]})",
       [](const MapCloudConfigParam& c) {
         // The entry without map_mode is dropped and the other two share one key, which leaves a
         // single record.
         ASSERT_EQ(1u, c.clipFactors.size());
         const veld::CloudClipFactor& f = c.clipFactors.at(SecKey(0, 0, 3));
         EXPECT_FLOAT_EQ(1.0f, f.road);
         // The negative factor is refused and the default 1.8 stays; the second entry for the same
         // key does not change it to 5. The tree factor from the first entry is still taken.
         EXPECT_FLOAT_EQ(1.8f, f.poi);
         EXPECT_FLOAT_EQ(1.3f, f.build);
         EXPECT_FLOAT_EQ(2.0f, f.tree);
       }},
      {"topography: the first range of a key wins; bad elements are skipped",
       R"({"topography": [{"zoom": {"min": 4, "max": 8}, "scene": {"mode": [0], "state": [1, 2]}},
          {"zoom": {"min": 9, "max": 12}, "scene": {"mode": [0], "state": [2, 3]}},
          {"zoom": {"min": 9, "max": 2}, "scene": {"mode": [0], "state": [5]}},
          {"zoom": {"min": 1, "max": 2}, "scene": {"mode": [], "state": [6]}}]})",
       [](const MapCloudConfigParam& c) {
         const veld::CloudTopography& t = c.sections.topography;
         // The third element has its minimum above its maximum and the fourth names no mode, so
         // neither adds a range.
         EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{4, 8}, {9, 12}}), t.ranges);
         // State 2 is in both good elements and stays with range 0; the second element adds state
         // 3 alone.
         EXPECT_EQ((std::map<int32_t, int32_t>{{SecKey(0, 0, 1), 0}, {SecKey(0, 0, 2), 0}, {SecKey(0, 0, 3), 1}}),
                   t.keys);
       }},
      {"building_poi_height_scale replaces state 4 only",
       R"({"building_poi_height_scale": [{"mapmode": 0, "mapstate": 4, "scale": 0.9, "scale_lod4": 2},
          {"mapmode": 0, "mapstate": 8}]})",
       [](const MapCloudConfigParam& c) {
         // The entry for state 8 has no scale and is dropped, so the table keeps its three records
         // and state 4 is changed in place.
         EXPECT_EQ(3u, c.sections.heightScale.size());
         EXPECT_FLOAT_EQ(0.9f, c.sections.heightScale.at(SecKey(0, 0, 4)).scale);
         EXPECT_FLOAT_EQ(2.0f, c.sections.heightScale.at(SecKey(0, 0, 4)).scaleLod4);
         EXPECT_FLOAT_EQ(0.6f, c.sections.heightScale.at(SecKey(0, 0, 22)).scale);
       }},
      {"senior_indoor stops at a bad model list",
       R"({"senior_indoor": {"boutique": {"enable": 0, "model": 5, "state": [1]}, "generalize": {"model": [4, "x"],
          "state": [7]}}})",
       [](const MapCloudConfigParam& c) {
         // The switch is read before the model list. "model": 5 is not an array and ends this
         // part, so the models and states below stay built in and state 1 is never reached.
         EXPECT_FALSE(c.sections.seniorIndoor.boutique.enable);
         EXPECT_EQ((std::set<int32_t>{0, 2}), c.sections.seniorIndoor.boutique.models);
         EXPECT_EQ((std::set<int32_t>{0, 2, 3, 8, 10}), c.sections.seniorIndoor.boutique.states);
         // The list with the text element gives 0 beside 4, whereas the all-number list [1, 3] in
         // the indoor tables test gives no 0. The states after it are still read.
         EXPECT_EQ((std::set<int32_t>{0, 4}), c.sections.seniorIndoor.generalize.models);
         EXPECT_EQ((std::set<int32_t>{7}), c.sections.seniorIndoor.generalize.states);
       }},
      {"building_poi_transparent_effect ratios",
       R"({"building_poi_transparent_effect": [{"map_mode": 1, "lod4_alpha": 0.5,
          "building_wall_color_ratio": [{"themeid": "t1", "ratio": 0.5}, {"themeid": "t2", "ratio": 1.5},
          {"themeid": "", "ratio": 0.5}, {"themeid": 3, "ratio": 0.5}]}, {"map_mode": 1, "lod4_alpha": 0.1}]})",
       [](const MapCloudConfigParam& c) {
         // Both elements have the same mode and no state, so they meet in one key and the first
         // one wins: the alpha is 0.5, not 0.1.
         ASSERT_EQ(1u, c.sections.transparentEffect.size());
         const veld::CloudTransparentEffect& e = c.sections.transparentEffect.at(SecKey(1, 0, 0));
         EXPECT_FLOAT_EQ(0.5f, e.lod4Alpha);
         EXPECT_FLOAT_EQ(1.0f, e.lod2WallAlpha);
         // One ratio of four is kept. The others fail on a ratio above 1, an empty theme id and an
         // id that is not text.
         EXPECT_EQ((std::map<uint32_t, float>{{veld::HashStdString("t1"), 0.5f}}), e.wallColorRatios);
       }},
      {"indoorParking from an object's members",
       R"({"indoorParking": {"a": {"map_mode": 1, "map_time": 1, "map_state": 2, "enable": 1, "show_list": ["p", 3]},
          "b": {"map_mode": 1, "map_time": 1, "map_state": 2, "show_level": 4, "show_list": ["q"]}},
          "indoorParkingOffline": {"enable": 1}})",
       [](const MapCloudConfigParam& c) {
         // The two members share a key and are merged rather than replaced: the switch comes from
         // the first, the level from the second, and the lists are joined in order. The number 3
         // in the first list is skipped.
         ASSERT_EQ(1u, c.sections.indoorParking.size());
         const veld::CloudIndoorParking& p = c.sections.indoorParking.at(SecKey(1, 1, 2));
         EXPECT_TRUE(p.enable);
         EXPECT_EQ(4, p.showLevel);
         EXPECT_EQ((std::vector<std::string>{"p", "q"}), p.showList);
         EXPECT_TRUE(c.indoorParkingOffline);
       }},
      {"dem_config that is not an array empties the table", R"({"dem_config": {"a": 1}})",
       [](const MapCloudConfigParam& c) { EXPECT_TRUE(c.sections.dem.empty()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new configuration for each case, since what one document sets would otherwise be the
    // starting point of the next.
    MapCloudConfigParam config;
    ASSERT_TRUE(config.parseFromText(c.doc));
    c.check(config);
  }
  // The capture covers the whole table, so these are totals over all cases. A new case that logs
  // one of these texts changes the number expected here.
  EXPECT_EQ(1, log.Count("parseSeniorIndoorConfig parse model failed."));
  EXPECT_EQ(1, log.Count("parseDem json field format is error"));
}

TEST(MapCloudConfigSectionsTest, SkyTrafficAndEffectSections) {
  MapLogCapture log;
  MapCloudConfigParam config;
  ASSERT_TRUE(config.parseFromText(R"({
    "scroll_sky_config": {"enable": 0, "dust_offset_sunset": 2.5, "dawn_offset_sunrise": "x", "mix_duration": 5000000000,
                          "map_mode_state": [{"map_mode": 1, "map_time": 1, "map_state": 4}]},
    "cruise_tmc_ext": {"cfgs": [{"lv": 12, "2d": 2}, {"lv": 14, "road": 3}, {"2d": 4}]},
    "immersive": {"onoff": 1, "gaussian_onoff": 1, "label_show_material": 3,
                  "map_model_state": [{"map_mode": 2, "map_state": 5}]},
    "gaussian": {"gaussian_onoff": 0},
    "fxaa_performance": {"high": 2, "low": 0},
    "weather_config": [{"type": 3, "codes": [1, "2", 4]}, {"type": "7", "codes": [1]}],
    "unifiedLine": {"ratio": 0.7, "configs": {"enable": 0, "param": {"x0": 9}}},
    "LIGHT": {"ENABLE_LIGHT": 1}})"));
  EXPECT_TRUE(config.isLightEnabled());
  const veld::CloudViewSections& v = config.sections;
  // Switching the sky off does not stop its section: the offsets, the duration and the states
  // below are still read.
  EXPECT_EQ(0, v.scrollSky.enable);
  EXPECT_EQ(1, v.scrollSky.enableMix);
  // The document's key is dust_offset_sunset while the member says dusk; a test document has to
  // use the key's spelling.
  EXPECT_DOUBLE_EQ(2.5, v.scrollSky.duskOffsetSunset);
  // The text "x" is no number, so the default 3.0 stays.
  EXPECT_DOUBLE_EQ(3.0, v.scrollSky.dawnOffsetSunrise);
  // Five billion does not fit in 32 bits, so this fails if the value passes through an int on its
  // way.
  EXPECT_EQ(5000000000LL, v.scrollSky.mixDuration);
  EXPECT_EQ(SecKeys({SecKey(1, 1, 4)}), v.scrollSky.states);
  // Level 12 set; the element without "lv" takes the level before it and
  // replaces its entry; the other levels keep (1.0, 0.5).
  EXPECT_EQ((std::array<float, 2>{2.0f, 1.0f}), v.trafficWidth.levels.at(12));
  // A pair holds the "2d" width and then the road width. The third element has no level and
  // replaces the entry of level 14 whole: its absent road width becomes 1.0, and the 3 set just
  // before is gone.
  EXPECT_EQ((std::array<float, 2>{4.0f, 1.0f}), v.trafficWidth.levels.at(14));
  EXPECT_EQ((std::array<float, 2>{1.0f, 0.5f}), v.trafficWidth.levels.at(13));
  EXPECT_EQ(11u, v.trafficWidth.levels.size());
  EXPECT_TRUE(config.immersive.onoff);
  // The immersive section asks for gaussian_onoff 1 and the separate gaussian section for 0; the
  // separate section prevails.
  EXPECT_FALSE(config.immersive.gaussianOnoff);
  EXPECT_EQ(3, config.immersive.labelShowMaterial);
  EXPECT_EQ((std::map<int32_t, int32_t>{{SecKey(2, 0, 5), 1}}), config.immersive.states);
  // Any non-zero number seen here counts as on: 2 turns "high" on. "middle" is not in the document
  // and still has an entry, which is off.
  EXPECT_EQ((std::map<std::string, bool>{{"high", true}, {"middle", false}, {"low", false}}), v.fxaaPerformance);
  // Each accepted code becomes a pair of type and code. The text "2" is skipped alone, whereas a
  // type given as text drops its whole element.
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{3, 1}, {3, 4}}), v.weather);
  // The ratio lies outside "configs", so it is read although the switch inside turns the line off.
  EXPECT_FLOAT_EQ(0.7f, v.unifiedLine.ratio);
  EXPECT_FALSE(v.unifiedLine.enable);
  EXPECT_FLOAT_EQ(1.0f, v.unifiedLine.x0);  // not read while disabled
  // The document does not say whether the widths are on; the logged 1 is the default. The size
  // counts the built-in levels too, not just the elements given.
  EXPECT_TRUE(log.Contains("cruise_tmc_ext enable:1, size 11"));

  // The runtime state takes the widths by level, switched on.
  maco::RuntimeStateTables tables;
  veld::FillCloudRuntimeTables(v, &tables, nullptr);
  EXPECT_TRUE(tables.trafficScaleOn);
  ASSERT_EQ(11u, tables.trafficScale.size());
  EXPECT_EQ((std::array<float, 2>{2.0f, 1.0f}), tables.trafficScale.at(12));
  EXPECT_EQ((std::array<float, 2>{4.0f, 1.0f}), tables.trafficScale.at(14));
  EXPECT_EQ((std::array<float, 2>{1.0f, 0.5f}), tables.trafficScale.at(20));
  // A later configuration with fewer levels replaces the table.
  veld::CloudViewSections fewer = v;
  // Changes a copy, so the configuration parsed above keeps its eleven levels. The single level
  // left in the runtime table shows a replacement, where a merge would have kept the others.
  fewer.trafficWidth.levels = {{15, {3.0f, 2.0f}}};
  veld::FillCloudRuntimeTables(fewer, &tables, nullptr);
  EXPECT_EQ((std::map<int32_t, std::array<float, 2>>{{15, {3.0f, 2.0f}}}), tables.trafficScale);
}

// The car park records become the runtime car park table by their mode,
// time and state; a later document replaces the table whole.
TEST(MapCloudConfigSectionsTest, CarParkRecordsFillTheRuntimeCarParkTable) {
  MapCloudConfigParam config;
  ASSERT_TRUE(config.parseFromText(R"({"indoorParking": [
    {"map_mode": 0, "map_time": 0, "map_state": 0, "enable": 1, "cull_mode": 1, "show_level": 16},
    {"map_mode": 1, "map_time": 2, "map_state": 3, "enable": 0, "show_level": 18}]})"));
  maco::RuntimeStateTables tables;
  // Indexing creates the entry. It is planted before the fill, and the size check below fails if
  // it survives.
  tables.carPark[veld::CloudStateKey(5, 0, 0)].flag = true;  // from an earlier document: goes
  veld::FillCloudRuntimeTables(config.sections, &tables, nullptr);
  ASSERT_EQ(2u, tables.carPark.size());
  const maco::CarParkEntry& first = tables.carPark.at(veld::CloudStateKey(0, 0, 0));
  EXPECT_TRUE(first.flag);
  // The runtime names differ from the document's: show_level becomes zoom, cull_mode becomes level
  // and enable becomes flag.
  EXPECT_EQ(16, first.zoom);
  EXPECT_EQ(1, first.level);
  // Time 2 is kept as a time of its own here. It does not stand for both times as it does in the
  // fading scenes, which is why two records give two entries.
  const maco::CarParkEntry& second = tables.carPark.at(veld::CloudStateKey(1, 2, 3));
  EXPECT_FALSE(second.flag);
  EXPECT_EQ(18, second.zoom);
  // The second record has no cull_mode, which reads as 0.
  EXPECT_EQ(0, second.level);

  // Parsed into the same object: the empty array clears the two records read before, and the fill
  // then empties the runtime table.
  ASSERT_TRUE(config.parseFromText(R"({"indoorParking": []})"));
  veld::FillCloudRuntimeTables(config.sections, &tables, nullptr);
  EXPECT_TRUE(tables.carPark.empty());
}

TEST(MapCloudConfigSectionsTest, RuntimeTablesFollowTheRecords) {
  MapLogCapture log;
  MapCloudConfigParam config;
  ASSERT_TRUE(config.parseFromText(R"({"roof_border_config": [{"map_mode": 0, "map_state": 3, "enable": 1},
    {"map_mode": 0, "map_state": 3, "enable": 0}, {"map_mode": 1, "map_state": 0}],
    "cruise_tmc_ext": {"on": 0}})"));
  maco::RuntimeStateTables tables;
  // Planted to show that the fill leaves a table alone when the cloud sections do not feed it.
  tables.tree[7].enabled = true;  // not fed by the cloud: stays
  veld::FillCloudRuntimeTables(config.sections, &tables, nullptr);

  const maco::FarFadeConfig& fade = tables.farFade;
  EXPECT_TRUE(fade.alphaFade);
  EXPECT_TRUE(fade.colorFade);
  EXPECT_EQ(1, fade.alphaIds.at(maco::kFarFadeBuilding));
  // The runtime form has no scene positions. The first key is the configuration index, the second
  // the state key, and the entry itself lies behind them, so scenes shared by several states are
  // written out for each.
  const maco::FarFadeAlphaEntry& alpha = fade.alphaEntries.at(0).at(SecKey(0, 1, 29));
  EXPECT_EQ(1, alpha.enable);
  EXPECT_FLOAT_EQ(1.2f, alpha.start);
  // start carries the scene's x0 and fourth its y1, matching the 1.2 and 0.2 of the built-in
  // sections.
  EXPECT_FLOAT_EQ(0.2f, alpha.fourth);
  const maco::FarFadeColorEntry& color = fade.colorEntries.at(2).at(SecKey(0, 1, 22));
  EXPECT_FLOAT_EQ(0.4f, color.defaults[3]);
  // Position 1 of a level is x1, the same order as in the sections.
  EXPECT_FLOAT_EQ(800.0f, color.byLevel.at(20)[1]);

  // State 3 appears twice and the first record, switched on, wins. The record without "enable"
  // gets an entry that is off.
  EXPECT_EQ((std::unordered_map<int32_t, bool>{{SecKey(0, 0, 3), true}, {SecKey(1, 0, 0), false}}), tables.roofBorder);
  // The position of the zoom range has been resolved, so the runtime table holds the limits
  // themselves, here 3 to 9.
  EXPECT_EQ(3, tables.topography.at(SecKey(0, 0, 10)).minimum);
  EXPECT_EQ(9, tables.topography.at(SecKey(0, 0, 10)).maximum);
  EXPECT_FALSE(tables.indexModel.at(SecKey(0, 0, 22)).lod3);
  EXPECT_TRUE(tables.indexModel.at(SecKey(0, 0, 22)).lod4);
  EXPECT_FLOAT_EQ(0.15f, tables.transparency.at(SecKey(0, 0, 0)).values[3]);
  // The hash is unsigned and the runtime map has signed keys. Without the same cast a hash above
  // 2147483647 would not have a matching key type.
  EXPECT_FLOAT_EQ(
      0.82f, tables.transparency.at(SecKey(0, 0, 0)).byKey.at(static_cast<int32_t>(veld::HashStdString("f_standard"))));
  // The height reduction of the sections arrives here under the name of model styles, with heights
  // already in world units.
  const maco::ModelStyleRecord& style = tables.modelStyles.at(SecKey(0, 0, 22));
  EXPECT_TRUE(style.enable);
  EXPECT_FLOAT_EQ(25.0f * kSecM, style.pairs[1][0]);
  EXPECT_FLOAT_EQ(1.5f, style.pairs[1][1]);
  EXPECT_FALSE(tables.trafficScaleOn);
  EXPECT_TRUE(tables.tree.at(7).enabled);

  // An empty model-visibility table leaves the index models as they were.
  ASSERT_TRUE(config.parseFromText(R"({"model_visible_config": []})"));
  // This table differs from the car park table, which an empty list clears: the eight earlier
  // records stay.
  veld::FillCloudRuntimeTables(config.sections, &tables, nullptr);
  EXPECT_EQ(8u, tables.indexModel.size());

  // The building animation: on only in its map states.
  EXPECT_TRUE(veld::IsCloudBuildAnimationOn(config.sections, SecKey(0, 1, 0)));
  EXPECT_FALSE(veld::IsCloudBuildAnimationOn(config.sections, SecKey(0, 0, 4)));
}

// The indoor display switches become the runtime state's indoor tables:
// an entry for every mode and state a switch allows while it is on.
TEST(MapCloudConfigSectionsTest, IndoorTablesHoldTheModesAndStatesTheirSwitchAllows) {
  MapCloudConfigParam config;
  maco::RuntimeStateTables tables;
  veld::FillCloudRuntimeTables(config.sections, &tables, nullptr);
  std::unordered_map<int32_t, bool> boutique;
  // The built-in switch allows two modes and five states, which makes ten entries, all with time
  // 0.
  for (int32_t mode : {0, 2}) {
    for (int32_t state : {0, 2, 3, 8, 10}) boutique[SecKey(mode, 0, state)] = true;
  }
  EXPECT_EQ(boutique, tables.indoorFirst) << "the default switches";
  // Keyed as the view's mode key (integer engine state 46) reads them.
  EXPECT_EQ(1u, tables.indoorFirst.count(veld::MapModeStateKey(2, 8)));
  EXPECT_EQ((std::unordered_map<int32_t, bool>{{SecKey(0, 0, 0), true}}), tables.indoorSecond);

  ASSERT_TRUE(config.parseFromText(R"({"senior_indoor": {
    "boutique": {"enable": 0, "building": 1, "model": [0], "state": [0]},
    "generalize": {"enable": 1, "building": 0, "model": [1, 3], "state": [4]}}})"));
  // Filled into the same tables as before, so the check below also shows that the old entries of a
  // switch now off are removed.
  veld::FillCloudRuntimeTables(config.sections, &tables, nullptr);
  EXPECT_TRUE(tables.indoorFirst.empty()) << "a switch that is off allows nothing";
  // Modes 1 and 3 with state 4 give two entries. Their value follows "building", which is 0 here,
  // while "enable" decides whether there are entries at all.
  EXPECT_EQ((std::unordered_map<int32_t, bool>{{SecKey(1, 0, 4), false}, {SecKey(3, 0, 4), false}}),
            tables.indoorSecond);
}

// The apply step on a view.
class MapCloudSectionsViewTest : public veld::maptest::PlainMapViewTest {
 protected:
  void SetUp() override { ASSERT_TRUE(MakeView(5)); }
  void TearDown() override { ReleaseView(); }
};

TEST_F(MapCloudSectionsViewTest, ApplyHandsTheSectionsToTheView) {
  MapLogCapture log;
  vitrel::SmartPtr<MapCloudConfigParam> config = vitrel::MakeSmart<MapCloudConfigParam>();
  ASSERT_TRUE(config->parseFromText(R"({
    "smooth_display": {"tree_animation": {"onoff": 1}, "roof2d_optim": {"onoff": 0}},
    "building_round_corner": {"is_open": 0, "factor_a": 0.5, "param_4": 7.9},
    "lod_building_config": {"nearMinH": 10, "midMinH": 20, "farMinH": 30, "no_round_lod": 1},
    "immersive": {"gaussian_onoff": 1, "label_show_material": 4},
    "sdBuildingCollision": {"enable_sd_building_collision": 1}, "local_model_enable": 1,
    "meshopt": {"gpuDequant": 0},
    "viewport_clip_factor": [{"map_mode": 0, "map_state": 3, "poi": 2.5}],
    "scroll_sky_config": {"dust_offset_sunset": 0.25}})"));
  // Hands the sections over in two ways, both checked below: single values become engine states,
  // and the records are kept with the user parameter.
  veld::MapCloudConfigApply(&view_->parts().config, config.Get());

  vitrel::StateMachine* s = states();
  EXPECT_TRUE(s->GetBool(vitrel::kBoolStateHeightAnimationLinked));
  EXPECT_FALSE(s->GetBool(vitrel::kBoolStateBuildingScaleSwitch));
  // The roof section is switched off and gives no numbers, yet the built-in ones still reach the
  // view: a range of 30 and a height of 8 metres.
  EXPECT_FLOAT_EQ(30.0f, s->GetFloat(vitrel::kFloatStateRoofPitchRange));
  EXPECT_FLOAT_EQ(8.0f * kSecM, s->GetFloat(vitrel::kFloatStateMin2DHeight));
  EXPECT_FALSE(s->GetBool(vitrel::kBoolStateCustomModelSwitch));
  EXPECT_FLOAT_EQ(0.5f, s->GetFloat(vitrel::kFloatStateRoundCornerFactorA));
  // The fraction is cut off, not rounded: 7.9 arrives as 7.
  EXPECT_FLOAT_EQ(7.0f, s->GetFloat(vitrel::kFloatStateRoundCornerParam4));
  // Given as 20 metres and stored in world units, like the heights of the sections.
  EXPECT_FLOAT_EQ(20.0f * kSecM, s->GetFloat(vitrel::kFloatStateLodMidMinHeight));
  EXPECT_TRUE(s->GetBool(vitrel::kBoolStateBuildingNoRoundLod));
  EXPECT_FALSE(s->GetBool(vitrel::kBoolStateImmersive));
  // The gaussian switch is passed on by itself and does not depend on the immersive switch, which
  // is off here.
  EXPECT_TRUE(s->GetBool(vitrel::kBoolStateImmersiveGaussian));
  EXPECT_EQ(4, s->GetInt(vitrel::kIntStateLabelShowMaterial));
  EXPECT_TRUE(s->GetBool(vitrel::kBoolStateSdBuildingCollision));
  EXPECT_TRUE(s->GetBool(vitrel::kBoolStateLocalModel));
  EXPECT_FALSE(s->GetBool(vitrel::kBoolStateGpuDequant));

  CZvMapUserParameter* user = view_->parts().config.GetFrameworkEnv();
  // Fatal, because the next line reads through this pointer.
  ASSERT_NE(nullptr, user->GetCloudRecords().GetCloudSections());
  EXPECT_DOUBLE_EQ(0.25, user->GetCloudRecords().GetCloudSections()->scrollSky.duskOffsetSunset);
  // Taken before the second apply, so that the last check compares with it and not with a fixed
  // number that the view's set-up could shift.
  const uint32_t revision = user->GetCloudRecords().GetCloudSectionsRevision();
  // The clip factors of state 3 are replaced; others keep the defaults.
  EXPECT_EQ((std::vector<float>{1.0f, 2.5f, 1.3f, 1.3f}), user->GetConfigWriter().GetBoundFactors(SecKey(0, 0, 3)));

  // A second apply renews the records for the readers.
  veld::MapCloudConfigApply(&view_->parts().config, config.Get());
  // The same configuration is applied twice and the number still rises by one. It counts applies,
  // not changes of content, so a reader that compares it will read the records again after each
  // apply.
  EXPECT_EQ(revision + 1, user->GetCloudRecords().GetCloudSectionsRevision());
}

}  // namespace
