/*
 * Pins down what the built-in map configuration document declares and how the dump reader treats
 * other documents. Most DefaultMapConfig tests dump the built-in text afresh and flatten parts of
 * the summary into one-line strings, which are compared with expected lists, so a changed
 * attribute shows up as one differing line. The MapConfigDump tests feed inline XML instead:
 * malformed and partial text, ids that are repeated or named too early, and a document whose
 * readable form would outgrow the size cap. The tests share nothing but the constant style strings
 * and the expected scene table, so they can run in any order.
 */
#include "map_base/core/config/default_map_config.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "map_base/core/config/map_config_dump.h"

namespace {

using maco::MapConfigDump;
using maco::MapConfigLayerSummary;
using maco::MapConfigNodeSummary;
using maco::MapConfigSceneSummary;
using maco::MapConfigSourceSummary;
using maco::MapConfigSummary;

MapConfigDump DumpDefault() {
  // The length is passed explicitly instead of being found from the terminating NUL;
  // TextIsTheWholeDocument checks that the two agree.
  return maco::DumpMapConfig(maco::GetDefaultMapConfigDocument(), maco::GetDefaultMapConfigDocumentLength());
}

// An empty list gives an empty text, which is how the expected table writes a scene without a
// source. Two sources would be joined by "; ", which no expected source contains, so comparing the
// joined text also checks that a scene has at most one source.
std::string Join(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& p : parts) text += (text.empty() ? "" : "; ") + p;
  return text;
}

// Line-by-line comparison that names the first lines that differ.
void ExpectSameLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
  // Just the part both lists have is walked, so neither index can run past its end when the sizes
  // differ.
  const size_t common = std::min(actual.size(), expected.size());
  for (size_t i = 0; i < common; ++i) {
    EXPECT_EQ(actual[i], expected[i]) << "line " << i;
    // Stops at the first mismatch: one inserted line shifts the rest, and reporting each shifted
    // line would bury the one that matters.
    if (actual[i] != expected[i]) return;
  }
  // Reached when the shared part is equal, so a failure here means that lines are missing or added
  // at the end. With 5 actual lines against 6 expected, the message shows the fifth, after which
  // the missing one belongs.
  EXPECT_EQ(actual.size(), expected.size()) << "last line: " << (actual.empty() ? "" : actual.back());
}

// Puts each skipped element on a line of its own, with its place in the document. The text serves
// as a failure message and is also what MalformedAndPartialDocuments searches for its expected
// reasons, so the reason has to be kept word for word.
std::string SkipReasons(const MapConfigSummary& summary) {
  std::string text;
  for (const maco::MapConfigSkip& skip : summary.skipped) {
    text += "line " + std::to_string(skip.line) + ": " + skip.reason + "\n";
  }
  return text;
}

// A source as one line: type, levels, indexInfo, filters, loaders and
// attribs, hosts by their path only.
std::string SourceLine(const MapConfigSourceSummary& source) {
  std::string text = source.type;
  if (!source.levels.empty()) text += " levels " + source.levels;
  if (!source.index_info.empty()) text += " indexInfo " + source.index_info;
  for (const maco::MapConfigFilterUse& f : source.filters) {
    // A filter with a type is one the source makes for itself and prints as "filter cull 30"; one
    // without a type names a filter defined elsewhere and prints as "filter 6".
    text += " filter " + (f.type.empty() ? "" : f.type + " ") + f.id;
  }
  for (const maco::MapConfigLoaderUse& l : source.loaders) text += " loader " + l.type + " " + l.id;
  for (const maco::MapConfigSourceAttrib& a : source.attribs) {
    text += " attrib " + a.type;
    for (const maco::MapConfigAttribute& v : a.values) {
      std::string value = v.value;
      if (v.name == "host") {
        // Keeps the host from "/ws/" on, so the expected lines do not depend on the server name: a
        // value ending in "/ws/mps/rtt" prints as host=/ws/mps/rtt. A host without that part
        // prints as "(no path)", which matches no expected line and so fails the comparison
        // visibly.
        const size_t path = value.find("/ws/");
        value = path == std::string::npos ? "(no path)" : value.substr(path);
      }
      text += " " + v.name + "=" + value;
    }
  }
  return text;
}

// Writes the parts in a fixed order and leaves out those that are not set. Road layer 8 becomes
// "tmc_base 8 -> normal 172 ref 7" followed by its style, while the poi layer, which has no
// layout, is just "poi 1". The expected table has to follow the same order.
std::string LayerLine(const MapConfigLayerSummary& layer) {
  std::string text = layer.type + " " + layer.id;
  if (!layer.layout_id.empty()) text += " -> " + layer.layout_type + " " + layer.layout_id;
  if (layer.prez) text += " prez";
  if (layer.depth) text += " depth";
  if (!layer.ref_id.empty()) text += " ref " + layer.ref_id;
  for (const maco::MapConfigFilterUse& f : layer.filters) text += " filter " + f.id;
  if (!layer.style.empty()) {
    // The leading " |" is also the start of the style constants below, so an expected line is the
    // layer's text with a constant appended. A layer without style pairs gets no bar at all.
    text += " |";
    for (const maco::MapConfigAttribute& p : layer.style) text += " " + p.name + "=" + p.value;
  }
  return text;
}

// The light-shadow styles the layers use.
const std::string kS1 = " | environment=true lightIds=0,1,3";
// The pairs are compared as text in the order the dump lists them, names and values letter by
// letter. Moving or respelling one of them in the document therefore needs the same change here,
// even when the style would mean the same.
const std::string kS2 =
    " | environment=true lightIds=0,9 shadowProduce=false shadowRecive=true reflectionProduce=false "
    "reflectionRecive=true reflectionIntensity=0.25 metallic=0 roughness=1";
const std::string kS3 = " | environment=true lightIds=0,2,4 shadowProduce=false shadowRecive=true";
const std::string kS4 =
    " | environment=true lightIds=0,1,3,8,9 shadowProduce=true shadowRecive=false reflectionProduce=true "
    "reflectionRecive=false reflectionIntensity=0";
const std::string kS5 = " | environment=true lightIds=0,5,6,8,9 shadowProduce=false shadowRecive=true";

// One row of the expected scene table, with an empty text meaning "none" in refs, source and
// component. The component must not be null, because the test reads its first character to see
// whether it is empty.
struct ExpectedScene {
  const char* type;
  const char* id;
  std::string refs;
  std::string source;
  std::vector<std::string> layers;
  const char* component;
};

// The rows stand in document order, because the test compares them with the dumped scenes by
// index. The refs are plain ids and need no matching scene: the label scene lists 4, 6 and 14,
// which no row of this table has. Two rows have the type "lane" and differ by id, 15 and 31, so a
// type alone does not identify a row. The table is built on the first call and kept, so the
// returned reference stays valid.
const std::vector<ExpectedScene>& ExpectedScenes() {
  static const std::vector<ExpectedScene> scenes = {
      {"common",
       "0",
       "",
       "screen filter 1",
       {"mask 1 -> mask 420", "back 2 -> back 100", "dynamic_mask 3 -> mask 167"},
       "com"},
      {"custom", "22", "", "", {"skeletonLayer 1" + kS1, "modelLayer 2 prez" + kS1}, "custom"},
      {"standard",
       "1",
       "",
       "standard filter 6 loader standard 2 attrib standard_source_attr host=/ws/mps/vmap",
       {"background 1 -> layout_background 120" + kS2, "polygon 2 -> polygon 160" + kS2,
        "stencil 3 -> layout_stencil 159", "sprstandardLayer 7 -> polygon 163", "otherLineLayer 9 -> otherline 168",
        "otherLineLayer 10 -> otherline_boundary 241"},
       "com"},
      {"road",
       "2",
       "",
       "road filter 6 loader loader 1 attrib road_source_attr host=/ws/mps/rtt",
       {"stencil 1 -> layout_stencil 169",
        "normal 2 -> normal 190" + kS3,
        "zlevel 3 -> zlevel 200" + kS3,
        "all_after 6 -> after_line 240" + kS3,
        "tmc_no 7 -> normal 171 filter 7" + kS3,
        "tmc_base 8 -> normal 172 ref 7" + kS3,
        "tmc_GGHSuiDao 9 -> normal 176 ref 7" + kS3,
        "tmc_shengDao 10 -> normal 175 ref 7" + kS3,
        "tmc_erJiLu 11 -> normal 174 ref 7" + kS3,
        "tmc_GGHOther 12 -> normal 173 ref 7" + kS3,
        "tmc_huanXian 13 -> normal 178 ref 7" + kS3,
        "tmc_gaoSu 14 -> normal 179 ref 7" + kS3,
        "tmc_guoDao 15 -> normal 177 ref 7" + kS3,
        "tmc_last 16 -> normal 180 ref 7" + kS3,
        "tmc_zlevel 17 -> tmc_zlevel 181 ref 7" + kS3,
        "arrow 18 -> arrow 262" + kS3,
        "spr_road 19 -> normal 191" + kS3,
        "spr_tmc_no 20 -> normal 192 filter 7" + kS3,
        "spr_tmc_base 21 -> normal 193 ref 20" + kS3,
        "spr_tmc_shengDao 22 -> normal 194 ref 20" + kS3,
        "spr_tmc_huanXian 23 -> normal 195 ref 20" + kS3,
        "spr_tmc_gaoSu 24 -> normal 196 ref 20" + kS3,
        "spr_tmc_guoDao 25 -> normal 197 ref 20" + kS3,
        "spr_tmc_last 26 -> normal 198 ref 20" + kS3,
        "spr_tmc_zlevel 27 -> tmc_zlevel 199 ref 20" + kS3},
       "com"},
      {"poi", "3", "1", "poi filter 13 loader poi 3 attrib poi_source_attr host=/ws/mps/vmap", {"poi 1"}, "com"},
      {"subway",
       "30",
       "",
       "subway levels 10,12,14 indexInfo 1 filter 14 loader loader 1 attrib subway_source_attr host=/ws/mps/rtt",
       {"stencil 1 -> layout_stencil 250", "no_highlight 2 -> subwayLine 251" + kS3,
        "highlight 3 -> subwayLine 252" + kS3, "subwayPolygon 4 -> subwayPolygon 253"},
       "com"},
      {"building",
       "21",
       "",
       "building levels 15 indexInfo 1 filter 15 loader loader 14 attrib tile_source_attr",
       {"BuildingStyleLayerDepth 1 -> BuildingTileLayoutNode 323 prez depth",
        "BuildingStyleLayer 2 -> BuildingTileLayoutNode 324 prez" + kS4,
        "BuildingStyleLayer 3 -> BuildingColorPickLayoutNode 325 prez"},
       "building"},
      {"lane",
       "15",
       "",
       "lane_source levels 15 filter 6 loader lane_loader 115 attrib lane_source_attr",
       {"lane_layer 55 -> lane_layout 520", "lane_layer 56 -> lane_layout 521"},
       ""},
      {"lane",
       "31",
       "",
       "lane_source levels 15 filter 6 loader lane_loader 131 attrib lane_source_attr",
       {"lane_layer 55 -> lane_layout 522", "lane_layer 56 -> lane_layout 523"},
       ""},
      {"indoor_parking",
       "24",
       "",
       "indoor_parking_source indexInfo 1 filter cull 30 loader loader 80",
       {"layer_floor 1 -> layout 305 prez" + kS5, "layer_road 2 -> layout 306 ref 1" + kS5,
        "layer_shop 3 -> layout 307 prez ref 1" + kS5, "layer_side 4 -> layout 308 ref 1" + kS5,
        "layer_roof 5 -> layout 309 prez ref 1" + kS5},
       "com"},
      {"senior_indoor",
       "27",
       "",
       "source indexInfo 1 filter cull 12 loader loader 1",
       {"floor 2 -> layout 310 prez" + kS5, "shop 3 -> layout 311 prez" + kS5, "side 4 -> layout 312 prez" + kS5,
        "roof 5 -> layout 313 prez" + kS5},
       "com"},
      {"dom",
       "8",
       "",
       "dom filter 11 loader loader 4 attrib raster_source_attr host=/ws/mps/smap "
       "param=mapdataver=9&qxtraffic=9&cp=1 batch=15",
       {"raster 1 -> layout_raster 140"},
       "com"},
      {"env",
       "46",
       "",
       "",
       {"MapSkyLayer 1 -> MapSkyLayout 260", "MapTransparentSkyLayer 2 -> MapTransparentSkyLayout 261",
        "MapSkyFogLayer 3 -> MapSkyFogLayout 263", "MapTransparentSkyLayer 4 -> MapTransparentSkyLayout 333"},
       "env"},
      {"vmcross", "10", "", "", {}, "vmcross"},
      {"label", "16", "1,2,3,4,6,24,27,14,30", "", {}, "label"},
      {"overlay", "23", "", "", {}, "overlay"},
      {"dynamic", "34", "", "", {}, "dynamic"},
  };
  return scenes;
}

TEST(DefaultMapConfig, TextIsTheWholeDocument) {
  const char* text = maco::GetDefaultMapConfigDocument();
  const size_t length = maco::GetDefaultMapConfigDocumentLength();
  // Has to end the test on failure, since strlen and the string built below would read through the
  // pointer.
  ASSERT_NE(text, nullptr);
  // No NUL inside, one after the end: the text works as a C string too.
  EXPECT_EQ(strlen(text), length);
  const std::string document(text, length);
  // rfind with position 0 can match nowhere but at the start, which makes this a "begins with"
  // test: a blank or a byte order mark before the declaration fails it.
  EXPECT_EQ(document.rfind("<?xml", 0), 0u);
  // Takes the text from the closing tag to the end and demands exactly one newline after it. In a
  // text of 100 characters that ends so, the last character that is no line break has index 98; 98
  // + 1 - 12, the tag's length, is 87, and the 13 characters from there are the tag and its
  // newline. A missing newline, a second one or a "\r\n" fails.
  EXPECT_EQ(document.substr(document.find_last_not_of("\r\n") + 1 - strlen("</mapconfig>")), "</mapconfig>\n");
}

TEST(DefaultMapConfig, ReadsWithoutSkippingAnything) {
  const MapConfigDump dump = DumpDefault();
  ASSERT_TRUE(dump.ok) << dump.error;
  // The readable form of the built-in document has to fit under the dump's size cap. A document
  // that grows past it fails here first, before searches in the text of the dump miss lines that
  // were cut.
  EXPECT_FALSE(dump.truncated);
  // Every element and attribute is one the builder reads: a misspelt name
  // would be dropped silently when a view is built.
  EXPECT_TRUE(dump.summary.skipped.empty()) << SkipReasons(dump.summary);
  EXPECT_EQ(dump.summary.root, "mapconfig");
  // The value is held as text, so this compares the word in the document and not a parsed boolean.
  EXPECT_EQ(dump.summary.light_config, "false");
}

TEST(DefaultMapConfig, DeclaresTheSeventeenScenesWithPlugins) {
  const MapConfigDump dump = DumpDefault();
  ASSERT_TRUE(dump.ok) << dump.error;
  // The test looks at views[0] alone, so a second view has to fail here instead of passing unseen.
  ASSERT_EQ(dump.summary.views.size(), 1u);
  EXPECT_TRUE(dump.summary.views[0].declared);
  const std::vector<MapConfigSceneSummary>& scenes = dump.summary.views[0].scenes;
  const std::vector<ExpectedScene>& expected = ExpectedScenes();
  // Both sizes are asserted before the loop, because it runs over the dumped scenes and uses the
  // same index in the expected table. A scene added to the document needs a new row and a new
  // count in both lines.
  ASSERT_EQ(scenes.size(), 17u);
  ASSERT_EQ(expected.size(), 17u);
  for (size_t i = 0; i < scenes.size(); ++i) {
    const MapConfigSceneSummary& scene = scenes[i];
    // Names the scene in each failure below; without it a failed comparison of refs or layers
    // would not tell which of the seventeen it belongs to.
    SCOPED_TRACE("scene " + scene.type + " " + scene.id);
    EXPECT_EQ(scene.type, expected[i].type);
    EXPECT_EQ(scene.id, expected[i].id);
    std::string refs;
    // Rebuilds the comma-separated form of the table from the parsed numbers, so spaces or empty
    // items in the document's own list make no difference here.
    for (int32_t id : scene.referenced_scenes) refs += (refs.empty() ? "" : ",") + std::to_string(id);
    EXPECT_EQ(refs, expected[i].refs);
    std::vector<std::string> sources;
    for (const MapConfigSourceSummary& s : scene.sources) sources.push_back(SourceLine(s));
    EXPECT_EQ(Join(sources), expected[i].source);
    std::vector<std::string> layers;
    for (const MapConfigLayerSummary& l : scene.layers) {
      layers.push_back(LayerLine(l));
      // Every layer takes the scene's one source, when there is one.
      EXPECT_EQ(l.source, scene.sources.empty() ? -1 : 0) << l.type << " " << l.id;
      // A layer that names another one must have found it: "tmc_base 8" with ref 7 passes because
      // layer 7 stands before it in the same scene. A reference to a later layer would stay
      // unresolved, as ReadsIdsAsTheBuilderFindsThem shows.
      EXPECT_TRUE(l.ref_id.empty() || l.ref_resolved) << l.type << " " << l.id;
    }
    ExpectSameLines(layers, expected[i].layers);
    // The lane scenes have no component; every other scene has one.
    if (expected[i].component[0] == '\0') {
      EXPECT_TRUE(scene.components.empty());
      // Goes on to the next scene, since the assertion below asks for exactly one component.
      continue;
    }
    ASSERT_EQ(scene.components.size(), 1u);
    EXPECT_EQ(scene.components[0], expected[i].component);
  }
  // The scene types without a plugin in this program are left out.
  for (const char* skipped : {"debug", "IndexModel", "Tree", "Sketch", "LaneModel", "dem", "hd", "topog", "earth",
                              "highlight_model", "click_model"}) {
    // Compares the text, with upper and lower case kept apart, so the scenes of type "lane" do not
    // clash with "LaneModel" in the list.
    for (const MapConfigSceneSummary& scene : scenes) EXPECT_NE(scene.type, skipped);
  }
}

TEST(DefaultMapConfig, SharedFiltersOneToSixteen) {
  const MapConfigDump dump = DumpDefault();
  ASSERT_TRUE(dump.ok) << dump.error;
  // id, type and the ids of the child filters.
  std::vector<std::string> shared;
  std::vector<std::string> own;
  for (const maco::MapConfigFilterDef& def : dump.summary.filters) {
    std::string text = def.id + " " + def.type;
    // Children are indices into the same filter list, not ids, so each is looked up to print its
    // id. Their order is kept: "6 lonlat_cull 4 5 3" means that filter 6 names 4, then 5, then 3,
    // and the same ids in another order would fail.
    for (int child : def.children) text += " " + dump.summary.filters[child].id;
    EXPECT_TRUE(def.unresolved_refs.empty()) << text;
    (def.shared ? shared : own).push_back(text);
  }
  // The ids need not be consecutive: 8, 9 and 10 are used by no filter, and 12 belongs to a filter
  // that a source makes for itself, so it is found in the second list.
  const std::vector<std::string> expected_shared = {"1 screen_cull",
                                                    "2 world_cull",
                                                    "3 sort_cull",
                                                    "4 quad_cull",
                                                    "5 preload_cull",
                                                    "6 lonlat_cull 4 5 3",
                                                    "7 fill_cull",
                                                    "11 world_cull 4 5 3",
                                                    "13 lonlat_cull 3",
                                                    "14 index_lonlat_cull 4 3",
                                                    "15 index_lonlat_cull 3",
                                                    "16 lanemodel_cull"};
  EXPECT_EQ(shared, expected_shared);
  // The filters that sources make for themselves.
  EXPECT_EQ(own, (std::vector<std::string>{"30 cull", "12 cull"}));
  // Every filter a source or layer names is one defined before it.
  for (const MapConfigSceneSummary& scene : dump.summary.views[0].scenes) {
    for (const MapConfigSourceSummary& source : scene.sources) {
      // The index is -1 when the id was not found, so 0 or more means that the filter exists.
      // Index 0 is a valid answer: it is filter 1, the first in the list and the one the common
      // scene's source names.
      for (const maco::MapConfigFilterUse& use : source.filters) EXPECT_GE(use.filter, 0) << scene.type;
      for (const maco::MapConfigLoaderUse& use : source.loaders) EXPECT_TRUE(use.resolved) << scene.type;
    }
    for (const MapConfigLayerSummary& layer : scene.layers) {
      for (const maco::MapConfigFilterUse& use : layer.filters) {
        // Asserted instead of expected, because the next line uses the index: with -1 it would
        // read outside the filter list.
        ASSERT_GE(use.filter, 0) << scene.type << " " << layer.id;
        // In this document these are road layers 7 and 20, which both name filter 7. The layers
        // that point to them with "ref" list no filter of their own.
        EXPECT_EQ(dump.summary.filters[use.filter].type, "fill_cull");
      }
    }
  }
}

// A node as "id <parent id or root> type order", with dispatch (d) and
// execution group (g) when set; "-" for a node without type.
std::string NodeLine(const MapConfigSummary& summary, const MapConfigNodeSummary& node) {
  // The parent is an index into the node list, negative at the root, and is turned into an id for
  // printing. The line "100 <40> - 30" reads as node 100 under node 40, without a type, with order
  // 30; id and order are separate numbers.
  std::string text = std::to_string(node.id) + " <" +
                     (node.parent < 0 ? std::string("root") : std::to_string(summary.nodes[node.parent].id)) + "> " +
                     (node.type.empty() ? "-" : node.type) + " " + node.order;
  // The value is kept as text, so an explicit dispatch of 0 still prints, as in "10 <root>
  // render2d_begin 5 d0", and differs from a node that has no dispatch attribute.
  if (!node.dispatch.empty()) text += " d" + node.dispatch;
  if (!node.execute_group.empty()) text += " g" + node.execute_group;
  return text;
}

TEST(DefaultMapConfig, LayoutTreeKeepsTheRegisteredNodes) {
  const MapConfigDump dump = DumpDefault();
  ASSERT_TRUE(dump.ok) << dump.error;
  std::vector<std::string> nodes;
  for (const MapConfigNodeSummary& node : dump.summary.nodes) {
    // duplicate_of holds the index of the first node with the same id and is negative for that
    // first node. Repeated ids would also make the parent ids in the lines below ambiguous.
    EXPECT_LT(node.duplicate_of, 0) << node.id;
    nodes.push_back(NodeLine(dump.summary, node));
  }
  // The lines stand in the order the dump lists the nodes and are not sorted by their order value:
  // node 253 with order 160 follows node 252 with order 252. Siblings may share a value, as nodes
  // 520 and 522 do with 281. A node moved within the document therefore has to be moved here too,
  // even when its order value stays the same.
  const std::vector<std::string> expected = {"490 <root> - 490",
                                             "489 <root> - 489",
                                             "10 <root> render2d_begin 5 d0",
                                             "20 <root> render2d 10 d0",
                                             "40 <20> layout_node 20 g1",
                                             "100 <40> - 30",
                                             "700 <40> overlay_background_begin 40",
                                             "120 <40> - 50",
                                             "710 <40> overlay_background_end 51",
                                             "140 <40> - 140",
                                             "143 <40> - 143",
                                             "144 <40> - 144",
                                             "159 <40> - 159",
                                             "160 <40> - 160",
                                             "161 <40> - 161",
                                             "162 <40> - 162",
                                             "163 <40> - 163",
                                             "165 <40> - 165",
                                             "709 <40> overlay_polygon_end 166",
                                             "167 <40> - 167",
                                             "168 <40> - 168",
                                             "169 <40> - 169",
                                             "170 <40> layout_node 170 g2",
                                             "171 <170> - 171",
                                             "172 <170> - 172",
                                             "173 <170> - 173",
                                             "174 <170> - 174",
                                             "175 <170> - 175",
                                             "176 <170> - 176",
                                             "177 <170> - 177",
                                             "178 <170> - 178",
                                             "179 <170> - 179",
                                             "180 <170> - 180",
                                             "181 <170> - 181",
                                             "190 <170> - 182",
                                             "191 <170> - 191",
                                             "192 <170> - 192",
                                             "193 <170> - 193",
                                             "194 <170> - 194",
                                             "195 <170> - 195",
                                             "196 <170> - 196",
                                             "197 <170> - 197",
                                             "198 <170> - 198",
                                             "199 <170> - 199",
                                             "200 <170> - 200",
                                             "240 <170> - 240",
                                             "262 <170> - 262",
                                             "241 <40> - 241",
                                             "248 <40> - 248",
                                             "708 <40> overlay_road_end 249",
                                             "250 <40> - 250",
                                             "251 <40> - 251",
                                             "252 <40> - 252",
                                             "253 <40> - 160",
                                             "702 <40> overlay_sky_begin 202",
                                             "260 <40> - 204",
                                             "261 <40> - 205",
                                             "263 <40> - 327",
                                             "390 <40> label_roadname 290",
                                             "500 <40> layout_node 280",
                                             "520 <500> - 281",
                                             "522 <500> - 281",
                                             "521 <500> - 282",
                                             "523 <500> - 282",
                                             "556 <500> - 283",
                                             "557 <500> - 283",
                                             "511 <500> overlay_before_transparent_lrhd_road 283",
                                             "305 <40> - 305",
                                             "306 <40> - 306",
                                             "307 <40> - 307",
                                             "308 <40> - 308",
                                             "309 <40> - 309",
                                             "310 <40> - 310",
                                             "311 <40> - 311",
                                             "312 <40> - 312",
                                             "313 <40> - 313",
                                             "314 <40> - 330",
                                             "316 <40> road_label_before_building 316",
                                             "703 <40> overlay_build_begin 310",
                                             "323 <40> - 318",
                                             "324 <40> - 320",
                                             "331 <40> - 331",
                                             "332 <40> - 332",
                                             "335 <40> - 335",
                                             "337 <40> - 337",
                                             "550 <40> - 326",
                                             "551 <40> - 319",
                                             "552 <40> - 327",
                                             "553 <40> - 317",
                                             "554 <40> - 321",
                                             "333 <40> - 338",
                                             "704 <40> overlay_build_end 339",
                                             "52 <40> color_pick_node 342",
                                             "325 <52> - 343",
                                             "558 <52> - 344",
                                             "50 <20> fbo_capture 340 d0",
                                             "51 <20> fbo_render 341 d0",
                                             "60 <20> layout_node 350",
                                             "360 <60> - 360",
                                             "381 <60> layout_3dheat 381",
                                             "705 <60> overlay_label_begin 391",
                                             "400 <60> label 400",
                                             "405 <60> label_batch 405",
                                             "706 <60> overlay_label_end 410",
                                             "420 <60> - 420",
                                             "401 <60> label_click 900",
                                             "599 <root> render2d_end 599",
                                             "601 <root> - 601",
                                             "602 <root> - 602",
                                             "605 <root> - 605",
                                             "609 <root> overlay_earth_label_begin 629",
                                             "610 <root> overlay_earth_label_end 632",
                                             "608 <root> - 608",
                                             "707 <root> overlay_top 899",
                                             "808 <root> immersive_gaussain_label 808",
                                             "890 <root> overlay_immersive_gaussian_end 890"};
  ExpectSameLines(nodes, expected);
  // Nodes of classes nothing registers are not in the tree.
  for (const MapConfigNodeSummary& node : dump.summary.nodes) {
    // These ids are named one by one so that a node coming back is reported by its id, and not
    // just as a shifted line in the long comparison above.
    for (int32_t absent : {600, 334, 336, 998, 999}) EXPECT_NE(node.id, absent);
  }
  // Every layer layout is placed in the tree.
  for (const MapConfigSceneSummary& scene : dump.summary.views[0].scenes) {
    for (const MapConfigLayerSummary& layer : scene.layers) {
      // A layer without a layout, such as the poi layer, needs no place in the tree.
      if (layer.layout_id.empty()) continue;
      bool placed = false;
      for (const MapConfigNodeSummary& node : dump.summary.nodes) {
        // A node takes a layer's layout when it has the layout's id, has no type of its own and
        // the dump has tied a layer to it. Road layer 2 has layout 190, and the tree has the
        // untyped node 190 under node 170, so it counts as placed. A node that has a type does not
        // count, even with the right id.
        placed = placed || (std::to_string(node.id) == layer.layout_id && node.type.empty() && !node.layout_of.empty());
      }
      EXPECT_TRUE(placed) << scene.type << " layout " << layer.layout_id;
    }
  }
  // The readable form shows the earth label nodes at the root's level.
  EXPECT_NE(dump.text.find("\n  609 overlay_earth_label_begin order 629\n"), std::string::npos);
  // The line break and the two spaces are part of the search, so a node printed with a deeper
  // indent would not match.
  EXPECT_NE(dump.text.find("\n  610 overlay_earth_label_end order 632\n"), std::string::npos);
}

TEST(DefaultMapConfig, SettingsAreListed) {
  const MapConfigDump dump = DumpDefault();
  ASSERT_TRUE(dump.ok) << dump.error;
  std::vector<std::string> elements;
  // Just the element names are collected, so this list fixes which settings there are and in what
  // order, but not their values.
  for (const maco::MapConfigSetting& s : dump.summary.settings) elements.push_back(s.element);
  // An element inside a group is written with the group's name before a slash. "environment/light"
  // is thus a different setting from the nine plain "light" entries at the end, which stand
  // outside the environment group.
  const std::vector<std::string> expected = {"effect",
                                             "environment/ambient",
                                             "environment/bg",
                                             "environment/reflection",
                                             "environment/shadow",
                                             "environment/ibl",
                                             "environment/sky",
                                             "environment/light",
                                             "fog/color",
                                             "fog/depth",
                                             "fog/transmit",
                                             "fog/height",
                                             "light",
                                             "light",
                                             "light",
                                             "light",
                                             "light",
                                             "light",
                                             "light",
                                             "light",
                                             "light"};
  EXPECT_EQ(elements, expected);
  // The effect is off: the built-in document applies no effect.
  ASSERT_FALSE(dump.summary.settings.empty());
  // Index 0 is the "effect" element, the first entry of the list compared above. Looking at
  // attributes[0] also fixes "enable" as its first attribute, so an attribute put before it fails
  // here.
  EXPECT_EQ(dump.summary.settings[0].attributes[0].name, "enable");
  EXPECT_EQ(dump.summary.settings[0].attributes[0].value, "false");
}

// ---------------------------------------------------------------------------
// Outside documents: malformed or partial text never crashes and leaves out
// exactly the elements that cannot be read.

struct BadDocumentCase {
  const char* name;
  std::string text;
  // Whether the text can be read as a document at all. When it is false, the loop checks just the
  // error and the empty text, and the counts and reasons of the case are not looked at.
  bool ok;
  size_t scenes;  // scenes of all views
  size_t nodes;
  // An empty list has a meaning of its own when ok is true: the reader must then have skipped
  // nothing.
  std::vector<std::string> reasons;  // each must appear among the skip reasons
};

// Serves the nesting case, which needs as many closing as opening tags to be well formed: 300 of
// each, so that its depth is the reason for the refusal. A count of zero gives an empty text.
std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Adds up over the views because scenes may end up in several of them, or outside a declared one.
// The case with a "view" as its root and a "mapconfig" inside it expects 2, one scene from each
// place.
size_t SceneCount(const MapConfigSummary& summary) {
  size_t count = 0;
  for (const maco::MapConfigViewSummary& view : summary.views) count += view.scenes.size();
  return count;
}

TEST(MapConfigDump, MalformedAndPartialDocuments) {
  // Six cases cannot be read as a document and are refused whole: the first five and the last. The
  // others are well formed but incomplete, and their counts tell what has to survive. In "scene
  // without type" the first of two scenes is dropped with its layer, which leaves 1. In "node
  // without id" the outer node is dropped and its child stays, which leaves 1 node. In "numbers
  // out of range" the id 4294967297 is 2^32 + 1, more than 32 bits hold, yet the node still counts
  // and nothing is reported as skipped.
  const std::vector<BadDocumentCase> cases = {
      {"empty text", "", false, 0, 0, {}},
      {"not XML", "engine_render = on", false, 0, 0, {}},
      {"unclosed", "<mapconfig><view><scene type=\"a\">", false, 0, 0, {}},
      {"declaration only", "<?xml version=\"1.0\"?><!-- nothing -->", false, 0, 0, {}},
      {"bad attribute quoting", "<mapconfig><view><scene type=a/></view></mapconfig>", false, 0, 0, {}},
      {"scene without type skips its subtree",
       "<mapconfig><view><scene id=\"1\"><layer type=\"l\" id=\"1\"/></scene><scene type=\"b\"/></view></mapconfig>",
       true,
       1,
       0,
       {"scene without \"type\""}},
      {"source without type",
       "<mapconfig><view><scene type=\"a\"><source levels=\"1\"/><layer type=\"l\" id=\"1\"/>"
       "</scene></view></mapconfig>",
       true,
       1,
       0,
       {"source without \"type\""}},
      {"children without their ids",
       "<mapconfig><view><scene type=\"a\"><source type=\"s\"><filter type=\"f\"/><loader type=\"x\"/>"
       "<attrib/></source><layer type=\"l\"/><layer id=\"2\"/><layer type=\"l\" id=\"3\"><layout type=\"t\"/>"
       "<ref/><filter/></layer><com/></scene></view></mapconfig>",
       true,
       1,
       0,
       {"source/filter without \"id\"", "source/loader without \"id\"", "source/attrib without \"type\"",
        "layer without \"id\"", "layer without \"type\"", "layer/layout without \"id\"", "layer/ref without \"id\"",
        "layer/filter without \"id\"", "com without \"type\""}},
      {"shared filter without type or id",
       "<mapconfig><filter id=\"1\"/><filter type=\"t\"/></mapconfig>",
       true,
       0,
       0,
       {"filter without \"type\"", "filter without \"id\""}},
      {"filter naming itself",
       "<mapconfig><filter type=\"t\" id=\"1\" ref=\"1\"/></mapconfig>",
       true,
       0,
       0,
       {"filter 1 names itself"}},
      {"filter ref that would close a loop",
       "<mapconfig><filter type=\"t\" id=\"1\"/><filter type=\"t\" id=\"2\" ref=\"1\"/><view><scene type=\"a\">"
       "<source type=\"s\"><filter id=\"1\" ref=\"2\"/></source></scene></view></mapconfig>",
       true,
       1,
       0,
       {"filter 2 in \"ref\" is not older than filter 1"}},
      {"layer naming itself",
       "<mapconfig><view><scene type=\"a\"><layer type=\"l\" id=\"1\"><ref id=\"1\"/></layer></scene></view>"
       "</mapconfig>",
       true,
       1,
       0,
       {"layer 1 names itself"}},
      {"style children without required attributes",
       "<mapconfig><view><scene type=\"a\"><layer type=\"l\" id=\"1\"><style><light env=\"true\"/>"
       "<shadow produce=\"1\"/><reflection receive=\"1\"/><material/><refprobes><p produce=\"1\"/></refprobes>"
       "<glow/></style></layer></scene></view></mapconfig>",
       true,
       1,
       0,
       {"style/light without \"id\"", "style/shadow without \"receive\"", "style/reflection without \"produce\"",
        "style/material without \"metallic\"", "refprobes/probe without \"id\"", "\"glow\" is not read in a style"}},
      {"elements outside where they act",
       "<mapconfig><com type=\"c\"/><source type=\"s\"/><layer type=\"l\" id=\"1\"/><style/><view>"
       "<scene type=\"a\"><style/><node id=\"5\"/></scene></view></mapconfig>",
       true,
       1,
       1,
       {"com outside a scene", "source outside a scene", "layer outside a scene", "style outside a layer"}},
      {"node without id hangs its children under the root",
       "<mapconfig><view><layoutTree><node type=\"t\"><node id=\"2\"/></node></layoutTree></view></mapconfig>",
       true,
       0,
       1,
       {"node without \"id\""}},
      {"settings without required attributes",
       "<mapconfig><environment><shadow depthbias=\"1\" normalbias=\"1\"/><sky enable=\"1\"/><glow/></environment>"
       "<fog><depth enable=\"1\"/><transmit curve=\"1\"/><height/></fog><light type=\"area\" id=\"1\"/><light/>"
       "</mapconfig>",
       true,
       0,
       0,
       {"environment/shadow without \"mapsize\"", "environment/sky without \"sky_type\"",
        "\"glow\" is not read in environment", "fog/depth without \"begin\"", "fog/transmit without \"enable\"",
        "fog/height without \"min\"", "light of type \"area\" adds no light", "light of type \"\" adds no light"}},
      {"unknown elements and attributes",
       "<mapconfig colour=\"red\"><scnee type=\"a\"/><view><scene type=\"a\" kind=\"b\"/></view></mapconfig>",
       true,
       1,
       0,
       {"no handler for \"scnee\"", "attribute \"colour\" of mapconfig is not read",
        "attribute \"kind\" of scene is not read"}},
      {"numbers out of range read clamped",
       "<mapconfig><view><scene type=\"a\"><ref id=\"99999999999999999999,-99999999999999999999,x,,7,\"/></scene>"
       "<layoutTree><node id=\"4294967297\"/></layoutTree></view></mapconfig>",
       true,
       1,
       1,
       {}},
      {"root view and scenes outside any view",
       "<view><scene type=\"a\"/><mapconfig><scene type=\"b\"/></mapconfig></view>",
       true,
       2,
       0,
       {}},
      {"nesting beyond the reader's limit", Repeat("<node id=\"1\">", 300) + Repeat("</node>", 300), false, 0, 0, {}},
  };
  for (const BadDocumentCase& c : cases) {
    // The trace carries the case's name, since the cases share the checks below and the line of a
    // failure would not tell them apart.
    SCOPED_TRACE(c.name);
    const MapConfigDump dump = maco::DumpMapConfig(c.text);
    EXPECT_EQ(dump.ok, c.ok) << dump.error;
    if (!dump.ok) {
      // A refused document has to explain itself and must not leave a half-made readable form. The
      // rest of the loop is passed over, as there is no summary worth comparing.
      EXPECT_FALSE(dump.error.empty());
      EXPECT_TRUE(dump.text.empty());
      continue;
    }
    EXPECT_FALSE(dump.text.empty());
    EXPECT_EQ(SceneCount(dump.summary), c.scenes);
    EXPECT_EQ(dump.summary.nodes.size(), c.nodes);
    const std::string reasons = SkipReasons(dump.summary);
    // The reasons are searched in the joined text, so their order does not matter and further
    // skips may stand beside them. The text in a case has to be a literal part of the reader's
    // message, quotes included.
    for (const std::string& reason : c.reasons) EXPECT_NE(reasons.find(reason), std::string::npos) << reason;
    // Without this branch a case with an empty list would pass whatever the reader skipped,
    // because the loop above has nothing to look for.
    if (c.reasons.empty()) {
      EXPECT_TRUE(dump.summary.skipped.empty()) << reasons;
    }
  }
}

TEST(MapConfigDump, ReadsIdsAsTheBuilderFindsThem) {
  // The expected results below follow from reading order: an id is found only if the element that
  // defines it has already been read. The document therefore names ids too early, repeats them and
  // leaves some undefined, for filters, loaders, layers and layout nodes in turn. The filters come
  // out as indices 0, 1 and 2 with the ids 1, 2 and 1.
  const MapConfigDump dump = maco::DumpMapConfig(
      "<mapconfig>"
      "<filter type=\"a\" id=\"1\" ref=\"2\"/>"  // 2 comes later: no child
      "<filter type=\"b\" id=\"2\" ref=\"1,9\"/>"
      "<filter type=\"c\" id=\"1\"/>"  // a second id 1: the first stays recorded
      "<view><scene type=\"s\">"
      "<source type=\"x\"><filter id=\"1\"/><filter id=\"8\"/><loader id=\"3\"/><loader type=\"l\" id=\"3\"/>"
      "<loader id=\"3\"/></source>"
      "<layer type=\"t\" id=\"1\"><ref id=\"2\"/><layout type=\"k\" id=\"70\"/></layer>"
      "<layer type=\"t\" id=\"2\"><ref id=\"1\"/><source type=\"y\"/></layer>"
      "<layer type=\"t\" id=\"3\"/>"
      "</scene><scene type=\"s\"><layer type=\"t\" id=\"4\"><ref id=\"1\"/></layer></scene>"
      "<layoutTree><node id=\"70\"><node id=\"71\" type=\"q\"/></node><node id=\"70\" order=\"5\">"
      "<node id=\"72\" type=\"q\"/></node><node id=\"73\"/></layoutTree>"
      "</view></mapconfig>");
  ASSERT_TRUE(dump.ok) << dump.error;
  const MapConfigSummary& s = dump.summary;
  ASSERT_EQ(s.filters.size(), 3u);
  // Filter 1 names filter 2, which has not been read by then, so the name goes to the unresolved
  // list and no child is added later.
  EXPECT_TRUE(s.filters[0].children.empty());
  EXPECT_EQ(s.filters[0].unresolved_refs, std::vector<std::string>{"2"});
  // Of the ref "1,9", id 1 is found and recorded as index 0, while 9 is defined nowhere. One bad
  // id in the list does not discard the others.
  EXPECT_EQ(s.filters[1].children, std::vector<int>{0});
  EXPECT_EQ(s.filters[1].unresolved_refs, std::vector<std::string>{"9"});

  ASSERT_EQ(s.views.size(), 1u);
  ASSERT_EQ(s.views[0].scenes.size(), 2u);
  const MapConfigSceneSummary& first = s.views[0].scenes[0];
  // One source is the scene's own, and the second is the one written inside layer 2.
  ASSERT_EQ(first.sources.size(), 2u);
  const MapConfigSourceSummary& source = first.sources[0];
  ASSERT_EQ(source.filters.size(), 2u);
  // Index 2 has the id 1 as well, so 0 shows that a repeated id does not replace the first
  // definition.
  EXPECT_EQ(source.filters[0].filter, 0);   // the first filter 1
  EXPECT_EQ(source.filters[1].filter, -1);  // no filter 8
  ASSERT_EQ(source.loaders.size(), 3u);
  EXPECT_FALSE(source.loaders[0].resolved);  // loader 3 is made only after it
  // The second element has a type and so makes loader 3, after which the third, with nothing but
  // the id, finds it. The first is the same element as the third and fails because of its place
  // alone.
  EXPECT_TRUE(source.loaders[1].resolved);
  EXPECT_TRUE(source.loaders[2].resolved);

  ASSERT_EQ(first.layers.size(), 3u);
  EXPECT_FALSE(first.layers[0].ref_resolved);  // layer 2 comes later
  EXPECT_TRUE(first.layers[1].ref_resolved);
  EXPECT_EQ(first.layers[0].source, 0);
  // A source inside a layer replaces the scene's current source from that layer on. Layer 1 was
  // read earlier and keeps index 0, so the three layers end with 0, 1 and 1.
  EXPECT_EQ(first.layers[1].source, 1);  // its own source becomes the scene's
  EXPECT_EQ(first.layers[2].source, 1);  // and the following layers' too
  // Layer ids do not cross scenes.
  ASSERT_EQ(s.views[0].scenes[1].layers.size(), 1u);
  // The first scene has a layer 1, but the look-up starts empty in the second scene, so the ref
  // finds nothing.
  EXPECT_FALSE(s.views[0].scenes[1].layers[0].ref_resolved);

  // A repeated node id: the children hang under the first node.
  ASSERT_EQ(s.nodes.size(), 5u);
  // The tree comes after the scenes, and node 70 has no type, so it takes the layout 70 of a layer
  // read before. The text is the scene's type, the layer's type and the layer's id.
  EXPECT_EQ(s.nodes[0].layout_of, "s/t 1");
  EXPECT_EQ(s.nodes[1].parent, 0);
  // The repeated node 70 keeps an entry of its own at index 2, marked with the index of the first
  // one. This is why the list has five entries for four different ids.
  EXPECT_EQ(s.nodes[2].duplicate_of, 0);
  EXPECT_EQ(s.nodes[3].id, 72);
  // Node 72 is written inside the second node 70, at index 2, yet its parent is index 0. Hanging
  // it under the repeated entry would tie it to a node that is not the one found by that id.
  EXPECT_EQ(s.nodes[3].parent, 0);
  // Node 73 stands directly in the layout tree, so its parent is the root, and as no layer has a
  // layout 73 it belongs to none.
  EXPECT_EQ(s.nodes[4].parent, -1);
  EXPECT_TRUE(s.nodes[4].layout_of.empty());
}

TEST(MapConfigDump, ReadableFormStaysWithinItsCap) {
  // Each filter names the one before it many times: nested, the children
  // would repeat far beyond any useful size.
  std::string text = "<mapconfig><filter type=\"t\" id=\"0\"/>";
  std::string refs;
  // Makes a pattern of 64 placeholders, "P,P,...,P", which is filled in once per filter below.
  for (int i = 0; i < 64; ++i) refs += (i ? "," : "") + std::string("P");
  for (int i = 1; i <= 12; ++i) {
    // Works on a copy, because the pattern is needed again for the next filter.
    std::string r = refs;
    // Filter i names filter i - 1 in all 64 places: filter 1 gets "0,0,...,0" and filter 12 gets
    // "11,11,...,11". The search ends because the digits put in never contain a "P". Written out
    // in full, filter 12 would have 64 children, 4096 grandchildren and 64^12, which is 2^72,
    // entries at the bottom, although the document itself has just 13 filters.
    for (size_t p = r.find('P'); p != std::string::npos; p = r.find('P')) r.replace(p, 1, std::to_string(i - 1));
    text += "<filter type=\"t\" id=\"" + std::to_string(i) + "\" ref=\"" + r + "\"/>";
  }
  text += "</mapconfig>";
  const MapConfigDump dump = maco::DumpMapConfig(text);
  // Reaching the cap is no failure: the document was read, and just its readable form is cut.
  ASSERT_TRUE(dump.ok) << dump.error;
  EXPECT_TRUE(dump.truncated);
  // The whole text is measured, so the notice searched for in the next line has to fit under the
  // cap as well and may not be added on top of a full text.
  EXPECT_LE(dump.text.size(), maco::kMapConfigDumpMaxTextBytes);
  EXPECT_NE(dump.text.find("cut at the size limit"), std::string::npos);
}

}  // namespace
