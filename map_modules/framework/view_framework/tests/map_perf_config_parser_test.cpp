// Performance configuration documents: defaults, section flags, member names
// without regard to case, the keyed tables and documents that are not what
// they should be.
#include "map_modules/framework/view_framework/map_perf_config_parser.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

namespace {

// Parses into a fresh configuration and returns it whether or not the parse succeeded, so tests
// can also look at what a refused document left behind. The parser gets an explicit length;
// `parsed` may be null when the caller does not need the result.
veld::DevicePerfConfig PerfDocParse(const std::string& text, bool* parsed = nullptr) {
  veld::DevicePerfConfig config;
  const bool ok = veld::MapPerfConfigParser().ParseText(text.data(), text.size(), config);
  if (parsed != nullptr) *parsed = ok;
  return config;
}

TEST(MapPerfConfigParserTest, AnEmptyDocumentKeepsEveryDefault) {
  bool parsed = false;
  const veld::DevicePerfConfig config = PerfDocParse("{}", &parsed);
  EXPECT_TRUE(parsed);
  // The mask separates a section that was present from one that merely holds defaults: the values
  // below are usable although no bit is set.
  EXPECT_EQ(0, config.sectionMask);
  EXPECT_FALSE(config.light.enable);
  EXPECT_EQ(16, config.light.minValidLevel);
  EXPECT_FLOAT_EQ(1.0f, config.performance.resolution);
  EXPECT_EQ(30, config.performance.fps);
  // These four start as true, so a document has to switch them off explicitly, while lowMemory
  // starts as false.
  EXPECT_TRUE(config.performance.simple3d);
  EXPECT_TRUE(config.performance.fxaa);
  EXPECT_TRUE(config.performance.msaa);
  EXPECT_TRUE(config.performance.indexModel);
  EXPECT_FALSE(config.performance.lowMemory);
  EXPECT_FLOAT_EQ(15.5f, config.showSkyLandscape.minShowSkyLevel);
  EXPECT_FLOAT_EQ(85.0f, config.showSkyVertical.limit);
  EXPECT_TRUE(config.trees.empty());
  EXPECT_TRUE(config.displayLods.empty());
  EXPECT_EQ(veld::kPerfGradeNone, config.grade);
  EXPECT_EQ("device_grade_low0", config.name);
}

// What sets a flag differs by section. An empty object is enough for light, performance, immersive
// and the two showsky sections, which share 0x20. lodConfig needs an array but accepts an empty
// one, whereas treeDisplayConfig needs an array with at least one element.
TEST(MapPerfConfigParserTest, EachSectionSetsItsFlag) {
  struct Case {
    const char* document;
    int32_t flags;
  };
  const Case cases[] = {
      {R"({"light":{}})", 0x1},
      {R"({"LIGHT":{"ENABLE":1}})", 0x1},
      {R"({"performance":{}})", 0x4},
      {R"({"lodConfig":[]})", 0x10},
      {R"({"lodConfig":{"name":"displayLod"}})", 0},  // not an array
      {R"({"showsky_vertical":{}})", 0x20},
      {R"({"showsky_landscape":{}})", 0x20},
      {R"({"treeDisplayConfig":[]})", 0},
      {R"({"treeDisplayConfig":[{}]})", 0x40},
      {R"({"treeDisplayConfig":"trees"})", 0},
      {R"({"immersive":{}})", 0x80},
      {R"({"display_lod":[{"name":"displayLod"}]})", 0},  // a member the reader does not know
  };
  // Each document is parsed into its own configuration, so no flag carries over from the case
  // before; the document text names the failing case.
  for (const Case& c : cases) EXPECT_EQ(c.flags, PerfDocParse(c.document).sectionMask) << c.document;
}

// Section and member names are written in mixed case, and switches as JSON booleans as well as
// numbers, to show that both spellings lead to the same fields.
TEST(MapPerfConfigParserTest, MembersAreReadWithoutRegardToCase) {
  const veld::DevicePerfConfig config = PerfDocParse(R"({
    "Light": {"Enable": true, "POINT": 1, "spot": 0, "part_light": 2, "fog": -1, "Shadow": true,
              "reflection": false, "bloom": 1, "prez": 1, "ssao": true, "min_valid_level": 12},
    "performance": {"far_plane": 2.5, "Resolution": 0.75, "FPS": 35, "2d_raise_building": 1, "lowmemory": true,
                    "simple3d": 0, "fxaa": false, "msaa": 0, "index_model": 0, "pbr": 1, "quad_tree": 1},
    "showsky_landscape": {"minShowSkyPitch": 30, "maxShowSkyPitch": 70, "maxShowSkyPercent": 0.5,
                          "minShowSkyLevel": 14},
    "Immersive": {"enable": 1, "compress_texture": 1, "gaussian_enable": 0}
  })");
  // One of the two showsky sections is enough for their common bit; the sum is 0xA5.
  EXPECT_EQ(0x1 | 0x4 | 0x20 | 0x80, config.sectionMask);
  EXPECT_TRUE(config.light.enable);
  EXPECT_TRUE(config.light.point);
  EXPECT_FALSE(config.light.spot);
  // The document gives 2 here: a switch is not limited to 0 and 1.
  EXPECT_TRUE(config.light.partLight);
  EXPECT_FALSE(config.light.fog);  // only values above 0 are true
  EXPECT_TRUE(config.light.shadow);
  EXPECT_TRUE(config.light.ssao);
  EXPECT_EQ(12, config.light.minValidLevel);
  EXPECT_FLOAT_EQ(2.5f, config.performance.farPlane);
  EXPECT_FLOAT_EQ(0.75f, config.performance.resolution);
  EXPECT_EQ(35, config.performance.fps);
  EXPECT_TRUE(config.performance.raiseBuilding2d);
  EXPECT_TRUE(config.performance.lowMemory);
  EXPECT_FALSE(config.performance.simple3d);
  EXPECT_FALSE(config.performance.fxaa);
  EXPECT_FALSE(config.performance.msaa);
  EXPECT_FALSE(config.performance.indexModel);
  EXPECT_TRUE(config.performance.pbr);
  EXPECT_TRUE(config.performance.quadTree);
  EXPECT_FALSE(config.performance.buildingAnimation);  // absent: default
  EXPECT_FLOAT_EQ(30.0f, config.showSkyLandscape.minShowSkyPitch);
  EXPECT_FLOAT_EQ(0.5f, config.showSkyLandscape.maxShowSkyPercent);
  EXPECT_FLOAT_EQ(14.0f, config.showSkyLandscape.minShowSkyLevel);
  EXPECT_FLOAT_EQ(40.0f, config.showSkyVertical.minShowSkyPitch);  // the other screen keeps its defaults
  EXPECT_TRUE(config.immersive.enable);
  EXPECT_TRUE(config.immersive.compressTexture);
  EXPECT_FALSE(config.immersive.gaussianEnable);
}

// Entries are stored under a key built from map mode and map state, and a later entry with a key
// already present is dropped. The same rule holds for the tree table and for ignore_pixel inside
// the performance section.
TEST(MapPerfConfigParserTest, KeyedTablesKeepTheFirstEntryOfAModeAndState) {
  const veld::DevicePerfConfig config = PerfDocParse(R"({
    "treeDisplayConfig": [
      {"map_mode": 0, "map_state": 22, "enable": true, "min_zoom": 15, "theme_ids": ["f_lego", 7, "f_sea"]},
      {"map_mode": 256, "map_state": 22, "enable": false, "min_zoom": 10},
      {"map_mode": 1, "map_state": 47, "max_zoom": 19},
      "not an entry"
    ],
    "performance": {
      "ignore_pixel": [{"map_mode": 0, "map_state": 4, "obj_ignore_pixel": 2, "tile_ignore_pixel": 3},
                       {"map_mode": 256, "map_state": 260, "obj_ignore_pixel": 9}],
      "final_pass": [{"map_mode": 2, "map_state": 1, "msaa": true, "depth_continue": 1}]
    }
  })");
  // Four elements leave three entries: the second has the key of the first, and the text element
  // still takes a place of its own.
  ASSERT_EQ(3u, config.trees.size());
  const veld::TreeCloudConfig& first = config.trees.at(veld::PerfModeStateKey(0, 22));
  EXPECT_TRUE(first.enable);
  // The first entry's 15 stays; the 10 of the duplicate is not merged in.
  EXPECT_EQ(15, first.minZoom);
  // The entry has no max_zoom, so this is the default.
  EXPECT_EQ(20, first.maxZoom);
  // The number 7 among the theme ids is skipped, which leaves the two texts.
  EXPECT_EQ(2u, first.themeIds.size());
  EXPECT_EQ(1u, first.themeIds.count("f_sea"));
  EXPECT_EQ(19, config.trees.at(veld::PerfModeStateKey(1, 47)).maxZoom);
  // A non-object element enters its defaults under key 0.
  EXPECT_EQ(17, config.trees.at(0).minZoom);
  // Map mode 256 and map state 260 key like 0 and 4.
  EXPECT_EQ(veld::PerfModeStateKey(0, 22), veld::PerfModeStateKey(256, 22));
  // The mode sits above the low 16 bits: 1 << 16 plus 22 (0x16) gives 0x10016.
  EXPECT_EQ(0x10016, veld::PerfModeStateKey(1, 22));
  // State 260 becomes 260 - 256 = 4, so the second entry collides with the first and its 9 is
  // dropped.
  ASSERT_EQ(1u, config.performance.ignorePixels.size());
  EXPECT_FLOAT_EQ(2.0f, config.performance.ignorePixels.at(4).objIgnorePixel);
  ASSERT_EQ(1u, config.performance.finalPasses.size());
  const veld::FinalPassConfig& pass = config.performance.finalPasses.at(veld::PerfModeStateKey(2, 1));
  EXPECT_TRUE(pass.msaa);
  EXPECT_TRUE(pass.depthContinue);
  EXPECT_EQ(2, pass.mapMode);
}

// Here an element counts only if it is an object whose name is exactly precisionLod or displayLod;
// others are skipped instead of entering defaults as in the tree table. The result is a list in
// document order, and it may hold the same name twice.
TEST(MapPerfConfigParserTest, LevelOfDetailEntriesAreNamedExactly) {
  const veld::DevicePerfConfig config = PerfDocParse(R"({"lodConfig": [
      {"name": "precisionLod", "enable": true, "lod1": 0.3, "lod2": 0.15, "maxlevel": 19},
      {"name": "DisplayLod", "enable": true},
      {"name": 5},
      [1, 2],
      {"NAME": "displayLod", "enable": true},
      {"name": "displayLod", "minpitch": 30, "minlevel": 15}
  ]})");
  EXPECT_EQ(0x10, config.sectionMask);
  // Of the six elements the first, fifth and sixth remain.
  ASSERT_EQ(3u, config.displayLods.size());
  EXPECT_TRUE(config.displayLods[0].precision);
  EXPECT_TRUE(config.displayLods[0].enable);
  EXPECT_FLOAT_EQ(0.15f, config.displayLods[0].lod2);
  // The member name ignores case like every other member; only its text is
  // matched exactly.
  EXPECT_FALSE(config.displayLods[1].precision);
  EXPECT_TRUE(config.displayLods[1].enable);
  EXPECT_FALSE(config.displayLods[2].precision);
  EXPECT_FALSE(config.displayLods[2].enable);
  // lod1 and maxlevel are missing from this entry, so 0.2 and 19 are defaults.
  EXPECT_FLOAT_EQ(0.2f, config.displayLods[2].lod1);
  EXPECT_FLOAT_EQ(30.0f, config.displayLods[2].minPitch);
  EXPECT_FLOAT_EQ(15.0f, config.displayLods[2].minLevel);
  EXPECT_FLOAT_EQ(19.0f, config.displayLods[2].maxLevel);
}

TEST(MapPerfConfigParserTest, WrongInputIsRefusedOrReadAsZero) {
  bool parsed = true;
  veld::DevicePerfConfig config = PerfDocParse(R"({"light":{"enable":true})", &parsed);  // cut short
  EXPECT_FALSE(parsed);
  // The light object itself was complete, yet nothing of a refused document is marked as present.
  EXPECT_EQ(0, config.sectionMask);
  PerfDocParse("", &parsed);
  EXPECT_FALSE(parsed);
  EXPECT_FALSE(veld::MapPerfConfigParser().Parse(nullptr, config));
  // A null text is refused even when the length claims four bytes.
  EXPECT_FALSE(veld::MapPerfConfigParser().ParseText(nullptr, 4, config));
  // Only the given bytes are read: the closing brace is past them.
  const char text[] = R"({"performance":{"fps":40}})";
  EXPECT_FALSE(veld::MapPerfConfigParser().ParseText(text, strlen(text) - 1, config));

  // Texts and objects where numbers belong read as 0.
  config = PerfDocParse(R"({"performance":{"fps":"fast","resolution":{},"lowmemory":"yes"},"light":[true]})");
  // 0x5 is light (0x1) plus performance (0x4): the light bit is set although its value is an
  // array, from which no member is read.
  EXPECT_EQ(0x5, config.sectionMask);
  // A member of the wrong type is not treated as absent: fps becomes 0 and not its default 30, and
  // resolution 0 and not 1.
  EXPECT_EQ(0, config.performance.fps);
  EXPECT_FLOAT_EQ(0.0f, config.performance.resolution);
  EXPECT_FALSE(config.performance.lowMemory);
  EXPECT_FALSE(config.light.enable);
  // A document that is not an object has no sections.
  EXPECT_EQ(0, PerfDocParse("[1,2,3]").sectionMask);
  // Only the mask is checked for these two documents, not whether the parse reported success.
  EXPECT_EQ(0, PerfDocParse("7").sectionMask);
}

}  // namespace
